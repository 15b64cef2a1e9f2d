/*
 * Checks how archives are opened, searched and read, using files that each test writes to a
 * temporary folder set as the program folder. Most images come from the archive writer, so writer
 * and reader are tested against each other; one written by hand ties both to the byte layout. A
 * test puts an image on disk, then goes through the archive functions by name, and those functions
 * share a set of open archives between calls. The later tests damage an image at known offsets and
 * expect a plain failure, or a question to the file error handler when prompting is on.
 */
#include "foundation/archive.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "tools/little_endian.h"
#include "tools/pk_writer.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::optional<TFileBuffer>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

using tools::SetU32;

// Gives each test its own folder and a reset file system. The tests reuse names such as
// misc/grp.pk and a.pk with different contents, so nothing left open by one may reach the next.
// Handlers set in a test body refer to its local variables and must not be called once that body
// has ended.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
  }
  void TearDown() override { ResetFileSystem(); }

  // Writes just the bytes of the image; its chunk offsets stay with the test, which uses them to
  // aim its damage. Error handlers also call this to put a good file back in the middle of a read.
  void Put(const std::string& name, const tools::PkImage& image) {
    folder.Write(name, image.bytes);
  }

  TempFolder folder;
  // Not in name order: "bg01.sg" stands second here but is entry 0 of the written index. It is
  // also the last part of "title/bg01.sg", so a lookup has to compare whole names, folder
  // included.
  const std::vector<tools::PkEntry> entries = {
      {"title/bg01.sg", Bytes("background")}, {"bg01.sg", Bytes("first")}, {"z.px", Bytes("zz")}};
};

// The smallest archive with one entry, written out by hand with seeds 0 (no scrambling):
// entry "a" of 2 bytes "hi".
const std::vector<uint8_t> kHandMade = {
    'f', 'P', 'K', ' ', 80, 0, 0, 0,                           // magic, total size 80
    'c', 'L', 'S', 'T', 36, 0, 0, 0, 24,  0, 0, 0,             // cLST, size 36, header 24
    0,   0,   0,   0,   1,  0, 0, 0, 0,   0, 0, 0,             // flags 0, count 1, seed 0
    0,   0,   0,   0,   0,  0, 0, 0, 2,   0, 0, 0,             // name 0, data 0, size 2
    'c', 'N', 'A', 'M', 22, 0, 0, 0, 20,  0, 0, 0,             // cNAM, size 22, header 20
    0,   0,   0,   0,   0,  0, 0, 0, 'a', 0,                   // reserved, seed 0, "a"
    'c', 'D', 'A', 'T', 14, 0, 0, 0, 12,  0, 0, 0, 'h', 'i'};  // cDAT, header 12, "hi"

TEST_F(ArchiveTest, ReadsAnArchiveWrittenByHand) {
  // The length must match the total size stored in the header. A miscounted byte in the table
  // stops the test here instead of showing up as a puzzling read failure.
  ASSERT_EQ(kHandMade.size(), 80u);
  folder.Write("hand.pk", kHandMade);
  EXPECT_EQ(Text(ReadArchiveEntry("hand.pk", "a", false)), "hi");
  // The offset counts from the start of the archive to the entry's own bytes: 8 for the head, 36
  // for cLST and 22 for cNAM make 66, and the 12-byte cDAT header brings it to 78.
  EXPECT_EQ(FindArchiveEntry("hand.pk", "a", false)->offset, 78);
  EXPECT_EQ(GetArchiveEntryName("hand.pk", 0).value_or(""), "a");
}

TEST_F(ArchiveTest, WriterAndReaderAgreeOnEveryEntry) {
  Put("misc/grp.pk", tools::WritePk(entries));
  for (const auto& entry : entries) {
    EXPECT_EQ(Text(ReadArchiveEntry("misc/grp.pk", entry.name, false)),
              std::string(entry.bytes.begin(), entry.bytes.end()));
  }
  EXPECT_EQ(GetArchiveEntryCount("misc/grp.pk"), 3);
  EXPECT_EQ(GetArchiveEntryName("misc/grp.pk", 0).value_or(""), "bg01.sg");
  // With three entries the valid indices are 0 to 2. One past the end and a negative index both
  // give no name.
  EXPECT_FALSE(GetArchiveEntryName("misc/grp.pk", 3).has_value());
  EXPECT_FALSE(GetArchiveEntryName("misc/grp.pk", -1).has_value());
}

// An archive without entries is valid: opening it succeeds, which tells it apart from a damaged
// one, and a search in it simply finds nothing.
TEST_F(ArchiveTest, EmptyArchiveOpensWithNoEntries) {
  Put("empty.pk", tools::WritePk({}));
  EXPECT_TRUE(OpenArchive("empty.pk", false));
  EXPECT_EQ(GetArchiveEntryCount("empty.pk"), 0);
  EXPECT_FALSE(FindArchiveEntry("empty.pk", "a", false).has_value());
}

// The flag belongs to the archive, not to the call. With it set, the key "bg01.sg" is raised
// before the search and meets the stored "BG01.SG"; without it the key is compared as given, so
// only the exact spelling is found.
TEST_F(ArchiveTest, UpperCaseFlagDecidesWhetherKeysAreRaised) {
  tools::PkOptions upper;
  upper.upperCaseNames = true;
  Put("upper.pk", tools::WritePk({{"BG01.SG", Bytes("u")}}, upper));
  Put("plain.pk", tools::WritePk({{"BG01.SG", Bytes("p")}}));
  EXPECT_EQ(Text(ReadArchiveEntry("upper.pk", "bg01.sg", false)), "u");
  EXPECT_FALSE(ReadArchiveEntry("plain.pk", "bg01.sg", false).has_value());
  EXPECT_EQ(Text(ReadArchiveEntry("plain.pk", "BG01.SG", false)), "p");
}

// A match needs equal length as well as equal characters: "bg" is shorter than the stored
// "bg01.sg" and "bg01.sgx" is one character longer.
TEST_F(ArchiveTest, KeyThatIsAPrefixOfANameIsNotFound) {
  Put("a.pk", tools::WritePk(entries));
  EXPECT_FALSE(FindArchiveEntry("a.pk", "bg", false).has_value());
  EXPECT_FALSE(FindArchiveEntry("a.pk", "bg01.sgx", false).has_value());
}

// The reader must find each payload through the header size stored in the chunk and step over a
// chunk with an unknown tag by its size. Fixed offsets such as the 24, 20 and 12 of the hand-made
// archive would read the wrong bytes here.
TEST_F(ArchiveTest, UnknownChunkAndLargerHeadersAreSkipped) {
  tools::PkOptions options;
  options.foreignChunk = true;
  options.indexHeaderSize = 32;
  options.namesHeaderSize = 28;
  options.dataHeaderSize = 16;
  Put("a.pk", tools::WritePk(entries, options));
  EXPECT_EQ(Text(ReadArchiveEntry("a.pk", "z.px", false)), "zz");
}

TEST_F(ArchiveTest, SameArchiveUnderTwoSpellingsIsOpenedOnce) {
  Put("misc/grp.pk", tools::WritePk(entries));
  ASSERT_TRUE(OpenArchive("misc/grp.pk", false));
  // The pointer serves as the identity of the open archive: getting the same one back after the
  // second open shows that no second copy was made.
  const TArchive* first = FindOpenArchive("misc/grp.pk");
  ASSERT_TRUE(OpenArchive("MISC/GRP.PK", false));
  EXPECT_EQ(FindOpenArchive("MISC/GRP.PK"), first);
  // Two opens are undone by one close, so opens are not counted, and the close accepts a third
  // spelling of the name.
  CloseArchive("Misc/Grp.pk");
  EXPECT_EQ(FindOpenArchive("misc/grp.pk"), nullptr);
}

// The loose file's path is "patch/", the archive name without ".pk", then the entry name. It
// replaces an entry of the archive, adds one the archive lacks, and is found even when there is no
// such archive.
TEST_F(ArchiveTest, LooseFileInThePatchFolderWins) {
  Put("misc/grp.pk", tools::WritePk(entries));
  folder.Write("patch/misc/grp/bg01.sg", "patched");
  folder.Write("patch/misc/grp/new.sg", "added");
  folder.Write("patch/misc/gone/x.sg", "no archive");
  EXPECT_EQ(Text(ReadArchiveEntry("misc/grp.pk", "bg01.sg", false)), "patched");
  EXPECT_EQ(Text(ReadArchiveEntry("misc/grp.pk", "new.sg", false)), "added");
  EXPECT_EQ(Text(ReadArchiveEntry("misc/gone.pk", "x.sg", false)), "no archive");
  // Entry names come from data: they may not climb out of the patch folder.
  folder.Write("secret.sg", "outside");
  EXPECT_FALSE(ReadArchiveEntry("misc/grp.pk", "../../secret.sg", false).has_value());
}

TEST_F(ArchiveTest, MissingEntryAsksTheHandlerWithItsName) {
  Put("a.pk", tools::WritePk(entries));
  std::vector<std::string> asked;
  // The answer decides whether the read is tried again. The first call returns true, the entry is
  // still missing, and the second call returns false, which ends the loop. The name given is the
  // entry's, because the archive itself is sound.
  SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
    asked.emplace_back(name);
    return asked.size() < 2;
  });
  EXPECT_FALSE(ReadArchiveEntry("a.pk", "nothing.sg", true).has_value());
  EXPECT_EQ(asked, (std::vector<std::string>{"nothing.sg", "nothing.sg"}));
}

// The rows cover an archive named before a colon inside the entry, backslashes turned into
// slashes, an extension given with or without its dot, and an empty extension that leaves the
// entry alone. In "dir.v/name" the dot belongs to the folder, so ".sg" is appended and the folder
// name stays whole.
TEST_F(ArchiveTest, NormalisesArchiveAndEntryNames) {
  const struct {
    const char* archive;
    const char* entry;
    const char* extension;
    const char* wantArchive;
    const char* wantEntry;
  } cases[] = {
      {"", "misc/grp:title/bg01", "sg", "misc/grp.pk", "title/bg01.sg"},
      {"misc\\se.pk", "a\\b.wav", ".px", "misc/se.pk", "a/b.px"},
      {"voice/voice", "v001", "", "voice/voice.pk", "v001"},
      {"x.pk", "dir.v/name", "sg", "x.pk", "dir.v/name.sg"},
  };
  for (const auto& c : cases) {
    std::string archive = c.archive;
    std::string entry = c.entry;
    // Both strings are changed in place, so each row works on its own copies.
    NormaliseArchiveName(archive, entry, c.extension);
    EXPECT_EQ(archive, c.wantArchive) << c.entry;
    EXPECT_EQ(entry, c.wantEntry) << c.entry;
  }
}

// Each row breaks one field of a good archive; every one must fail to open cleanly.
TEST_F(ArchiveTest, DamagedArchivesFailToOpen) {
  const tools::PkImage good = tools::WritePk(entries);
  // Within a chunk the size stands at +4 and the header size at +8; in the index chunk the entry
  // count stands at +16. The rows below aim at these offsets.
  const uint32_t lst = good.indexChunk;
  const uint32_t nam = good.namesChunk;
  const uint32_t dat = good.dataChunk;
  const uint32_t total = static_cast<uint32_t>(good.bytes.size());
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  // Several values sit on an edge. Four entries of 12 bytes need 48 where three fill 36. A count
  // of 0x40000000 times 12 is 0x300000000, whose low 32 bits are 0, so a 32-bit product would let
  // it through. A header size of 0xFFFFFFF0 can wrap when added to an offset. Changing a letter of
  // a tag makes the chunk an unknown one, which is skipped, so the archive then lacks its names or
  // its data.
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"magic", [](auto& b) { b[1] = 'X'; }},
      {"total below 8", [](auto& b) { SetU32(b, 4, 4); }},
      {"total past the file", [=](auto& b) { SetU32(b, 4, total + 1); }},
      {"chunk size 0", [=](auto& b) { SetU32(b, lst + 4, 0); }},
      {"chunk size 7", [=](auto& b) { SetU32(b, lst + 4, 7); }},
      {"chunk past total", [=](auto& b) { SetU32(b, dat + 4, total); }},
      {"index header past chunk", [=](auto& b) { SetU32(b, lst + 8, nam - lst + 1); }},
      {"index header too small", [=](auto& b) { SetU32(b, lst + 8, 8); }},
      {"count past payload", [=](auto& b) { SetU32(b, lst + 16, 4); }},
      {"huge count", [=](auto& b) { SetU32(b, lst + 16, 0x40000000); }},
      {"names header past chunk", [=](auto& b) { SetU32(b, nam + 8, 0xFFFFFFF0u); }},
      {"data header past chunk", [=](auto& b) { SetU32(b, dat + 8, 0x7FFFFFFF); }},
      {"no names chunk", [=](auto& b) { b[nam + 1] = 'X'; }},
      {"no data chunk", [=](auto& b) { b[dat + 1] = 'X'; }},
      {"truncated", [=](auto& b) { b.resize(total - 1); }},
      {"only the head", [](auto& b) { b.resize(6); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    c.damage(bytes);
    // All rows use one file name, so each relies on the row before having left no open archive
    // behind; otherwise the old index would answer for the new file.
    folder.Write("bad.pk", bytes);
    EXPECT_FALSE(OpenArchive("bad.pk", false)) << c.what;
    EXPECT_FALSE(ReadArchiveEntry("bad.pk", "bg01.sg", false).has_value()) << c.what;
  }
}

// Damage inside the scrambled blocks: written with seed 0 so single fields can be set.
TEST_F(ArchiveTest, IndexEntriesPointingOutsideFail) {
  tools::PkOptions clear;
  clear.indexSeed = 0;
  clear.namesSeed = 0;
  const tools::PkImage good = tools::WritePk(entries, clear);
  // The index header takes 24 bytes and the first entry follows it: name offset at +0, data offset
  // at +4 and size at +8.
  const uint32_t firstEntry = good.indexChunk + 24;
  // The names chunk ends where the data chunk begins, so the byte before this offset is the NUL of
  // the last name.
  const uint32_t namesEnd = good.dataChunk;
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  // The size 0xFFFFFFF0 would wrap a 32-bit sum of offset and size to a small number, and is -16
  // if read as signed, so the range check must hold out against both.
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"name offset past the names", [=](auto& b) { SetU32(b, firstEntry, 0x1000); }},
      {"name without its NUL", [=](auto& b) { b[namesEnd - 1] = 'x'; }},
      {"data past the file", [=](auto& b) { SetU32(b, firstEntry + 8, 0xFFFFFFF0u); }},
      {"data offset past the file", [=](auto& b) { SetU32(b, firstEntry + 4, 0x7FFFFFFF); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    c.damage(bytes);
    folder.Write("bad.pk", bytes);
    // The failure is expected from opening, not from a later read: the entries are checked while
    // the index is being loaded.
    EXPECT_FALSE(OpenArchive("bad.pk", false)) << c.what;
  }
}

// The forms a damaged archive comes in: each, read with the prompt, asks the handler once
// with the archive's name; the file put back and OK read the entry. Read without the prompt,
// it is passed over in silence.
TEST_F(ArchiveTest, ADamagedArchiveReadWithThePromptAsksUnderItsName) {
  tools::PkOptions clear;
  // Only the index is left unscrambled, since the one field set by hand below is the data offset
  // of its first entry.
  clear.indexSeed = 0;
  const tools::PkImage good = tools::WritePk(entries, clear);
  const uint32_t firstEntry = good.indexChunk + 24;
  const std::string garbage = "this is not an archive at all";
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut at 8 bytes", [](auto& b) { b.resize(8); }},
      {"cut short", [](auto& b) { b.resize(b.size() / 2); }},
      {"garbage", [&](auto& b) { b.assign(garbage.begin(), garbage.end()); }},
      {"an entry past the end", [=](auto& b) { SetU32(b, firstEntry + 4, 0x10000); }},
  };
  using Read = std::function<bool(bool prompt)>;
  // Both ways into an archive have to prompt alike, so each of the two is run against each of the
  // five kinds of damage.
  const struct {
    const char* what;
    Read read;
  } reads[] = {
      {"ReadArchiveEntry",
       [](bool prompt) {
         return Text(ReadArchiveEntry("misc/bg.pk", "bg01.sg", prompt)) == "first";
       }},
      {"FindArchiveEntry",
       [](bool prompt) { return FindArchiveEntry("misc/bg.pk", "bg01.sg", prompt).has_value(); }},
  };
  for (const auto& r : reads) {
    for (const auto& c : cases) {
      const std::string what = std::string(r.what) + ", " + c.what;
      // The round before ended with a good misc/bg.pk read and open. Without closing it, its index
      // would still be in use and the damaged file would go unnoticed.
      CloseAllArchives();
      std::vector<uint8_t> bytes = good.bytes;
      c.damage(bytes);
      folder.Write("misc/bg.pk", bytes);
      std::vector<std::string> asked;
      // Set before the first read of the round, because the handler from the last round refers to
      // a vector that no longer exists. Returning false declines another try, so one question is
      // expected.
      SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
        asked.emplace_back(name);
        return false;
      });
      EXPECT_FALSE(r.read(false)) << what;
      EXPECT_TRUE(asked.empty()) << what;
      EXPECT_FALSE(r.read(true)) << what;
      EXPECT_EQ(asked, std::vector<std::string>{"misc/bg.pk"}) << what;
      asked.clear();
      // Repairs the file before returning true. The retry then succeeds, and the single name in
      // the list shows that the good file raised no second question.
      SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
        asked.emplace_back(name);
        Put("misc/bg.pk", good);
        return true;
      });
      EXPECT_TRUE(r.read(true)) << what;
      EXPECT_EQ(asked, std::vector<std::string>{"misc/bg.pk"}) << what;
    }
  }
}

// An archive cut short after its index was read fails the entry's read: the player is asked
// under the archive's name, and OK reads the index again from the file put back.
TEST_F(ArchiveTest, AnArchiveCutShortAfterItOpenedAsksUnderItsName) {
  const tools::PkImage good = tools::WritePk(entries);
  Put("misc/bg.pk", good);
  ASSERT_TRUE(OpenArchive("misc/bg.pk", true));
  std::vector<uint8_t> cut = good.bytes;
  // Keeps the index and names whole with the first 14 bytes of the data chunk. The bytes of "z.px"
  // lie further on and are gone.
  cut.resize(good.dataChunk + 14);
  folder.Write("misc/bg.pk", cut);
  std::vector<std::string> asked;
  SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
    asked.emplace_back(name);
    Put("misc/bg.pk", good);
    return true;
  });
  // The silent read has to come first, while the file is still cut: the prompting read below makes
  // the handler restore it.
  EXPECT_FALSE(ReadArchiveEntry("misc/bg.pk", "z.px", false).has_value());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Text(ReadArchiveEntry("misc/bg.pk", "z.px", true)), "zz");
  EXPECT_EQ(asked, std::vector<std::string>{"misc/bg.pk"});
}

}  // namespace
