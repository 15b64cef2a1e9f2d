/*
 * Writes modules into an archive, a patch folder and a loose folder under a temporary program
 * folder, loads the catalogue from them and compares names and unique ids in the order found. Load
 * gathers that list, while the script system's message sink collects the error texts. The later
 * tests install a file-error handler that records the name asked about and either gives the file
 * up or puts a good one back. The files and the handler must be in place before the load that is
 * to meet them.
 */
#include "script/module_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "script/module_fixture.h"
#include "script/script_system.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace {

// One return instruction and an id, so a loaded module can be told by its id alone, even where two
// files share a name.
std::vector<uint8_t> ModuleWithId(uint32_t id) {
  tools::ModuleParts parts;
  parts.code = script_test::Instruction(0x0C);
  parts.uniqueId = id;
  return tools::WriteModule(parts).bytes;
}

class ModuleCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    messages.SetMessageSink(
        [this](TScriptMessageKind, std::string_view text) { errors.emplace_back(text); });
  }
  void TearDown() override { ResetFileSystem(); }

  std::vector<std::pair<std::string, uint32_t>> Load() {
    std::vector<std::pair<std::string, uint32_t>> loaded;
    for (const TScriptFile& module :
         LoadModuleCatalogue(messages, "misc/script.pk", "misc/script", "ocb")) {
      loaded.emplace_back(module.Name(), module.UniqueId());
    }
    return loaded;
  }

  TempFolder folder;
  TScriptSystem messages;
  std::vector<std::string> errors;
};

using Loaded = std::vector<std::pair<std::string, uint32_t>>;

TEST_F(ModuleCatalogueTest, ArchiveModulesFirstThenLooseOnesInNameOrder) {
  // The entries are given out of name order and come back sorted. The damaged one declares a total
  // size of 9 but holds 8 bytes.
  folder.Write("misc/script.pk", tools::WritePk({{"b.ocb", ModuleWithId(2)},
                                                 {"a.x.ocb", ModuleWithId(1)},
                                                 {"damaged.ocb", {'f', 'O', 'R', 'V', 9, 0, 0, 0}}})
                                     .bytes);
  // A patch file stands in for the archive's entry at that entry's place: b keeps its position and
  // gets id 20 instead of 2.
  folder.Write("patch/misc/script/b.ocb", ModuleWithId(20));
  // The extension matches in either case. A loose name ends at its first dot, so alpha.v2.ocb
  // becomes "alpha", while the archive's a.x.ocb keeps "a.x".
  folder.Write("misc/script/zeta.OCB", ModuleWithId(5));
  folder.Write("misc/script/alpha.v2.ocb", ModuleWithId(4));
  // None of these four is taken: a name that begins with a dot, another extension, no dot at all,
  // and a directory whose own name has the extension.
  folder.Write("misc/script/.hidden.ocb", ModuleWithId(6));
  folder.Write("misc/script/notes.txt", ModuleWithId(7));
  folder.Write("misc/script/ocb", ModuleWithId(8));
  folder.Write("misc/script/folder.ocb/inner.ocb", ModuleWithId(9));
  EXPECT_EQ(Load(), (Loaded{{"a.x", 1}, {"b", 20}, {"alpha", 4}, {"zeta", 5}}));
  // Only the damaged entry reports; the skipped loose files are passed over without a message.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"damaged\""), std::string::npos);
}

TEST_F(ModuleCatalogueTest, NothingToLoad) {
  EXPECT_TRUE(Load().empty());
  std::filesystem::create_directories(folder.Path() / "misc/script");
  EXPECT_TRUE(Load().empty());
}

// A module that does not parse is damaged game data: the catalogue and the script system,
// whichever reads it first, ask the file-error handler under the archive and entry (or the
// loose file's path). Given up, the module is left out; with the file put back, OK reads
// it again, the archive's index too.
TEST_F(ModuleCatalogueTest, ADamagedModuleAsksUnderItsArchiveAndEntryName) {
  const std::vector<uint8_t> good = ModuleWithId(7);
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  // Byte 1 lies in the magic; the cut leaves the total size one byte past the file; offset 12 is
  // the first chunk's size field, after the 8-byte head and the 4-byte tag.
  const struct {
    const char* what;
    Damage damage;
  } damages[] = {
      {"not a module", [](auto& b) { b[1] = 'X'; }},
      {"cut short", [](auto& b) { b.resize(b.size() - 1); }},
      {"a chunk past its end", [](auto& b) { script_test::PatchU32(b, 12, 0x10000); }},
  };
  // The unique ids of the modules read.
  using Ids = std::function<std::vector<uint32_t>()>;
  const Ids catalogue = [this] {
    std::vector<uint32_t> ids;
    for (const auto& [name, id] : Load()) ids.push_back(id);
    return ids;
  };
  const Ids scriptSystem = [this] {
    const bool started =
        messages.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false);
    return started ? std::vector<uint32_t>{messages.UniqueId()} : std::vector<uint32_t>{};
  };
  const struct {
    const char* what;
    std::string file;
    std::string asked;
    Ids load;
  } readers[] = {
      {"the catalogue", "misc/script.pk", "misc/script.pk:start.ocb", catalogue},
      {"the catalogue, a loose file", "misc/script/start.ocb", "misc/script/start.ocb", catalogue},
      {"the script system", "misc/script.pk", "misc/script.pk:start.ocb", scriptSystem},
  };
  for (const auto& reader : readers) {
    const auto write = [&](const std::vector<uint8_t>& module) {
      if (reader.file.ends_with(".pk")) {
        folder.Write(reader.file, tools::WritePk({{"start.ocb", module}}).bytes);
      } else {
        folder.Write(reader.file, module);
      }
    };
    for (const auto& damage : damages) {
      const std::string what = std::string(reader.what) + ", " + damage.what;
      // Damage edits in place, so each round begins with a new copy of the good module.
      std::vector<uint8_t> damaged = good;
      damage.damage(damaged);
      write(damaged);
      std::vector<std::string> asked;
      // False gives the file up, so the handler is asked once and nothing is loaded.
      SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
        asked.emplace_back(name);
        return false;
      });
      EXPECT_TRUE(reader.load().empty()) << what;
      EXPECT_EQ(asked, std::vector<std::string>{reader.asked}) << what;
      asked.clear();
      // The good module is written before true is returned, because true makes the loader read the
      // file again.
      SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
        asked.emplace_back(name);
        write(good);
        return true;
      });
      EXPECT_EQ(reader.load(), std::vector<uint32_t>{7}) << what;
      EXPECT_EQ(asked, std::vector<std::string>{reader.asked}) << what;
      messages.Clear();
      // Without this the archive mended for the first reader would still be there for the
      // loose-file reader, which would then load id 7 where it expects nothing.
      std::filesystem::remove_all(folder.Path() / "misc");
    }
  }
}

// A damaged module put back and tried again reopens the archive; the file put back may
// hold other entries, and an index sorted by name moves the rest, so the catalogue is read
// again from its first entry.
TEST_F(ModuleCatalogueTest, ADamagedModulePutBackReadsTheNewIndexFromItsFirstEntry) {
  const auto archive = [](std::vector<tools::PkEntry> entries) {
    return tools::WritePk(std::move(entries)).bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> back;
    Loaded loaded;
  } putBack[] = {
      {"with an entry before them",
       archive({{"0.ocb", ModuleWithId(4)},
                {"a.ocb", ModuleWithId(1)},
                {"b.ocb", ModuleWithId(2)},
                {"c.ocb", ModuleWithId(3)}}),
       {{"0", 4}, {"a", 1}, {"b", 2}, {"c", 3}}},
      {"with fewer entries",
       archive({{"b.ocb", ModuleWithId(2)}, {"c.ocb", ModuleWithId(3)}}),
       {{"b", 2}, {"c", 3}}},
      {"mended, the same entries",
       archive(
           {{"a.ocb", ModuleWithId(1)}, {"b.ocb", ModuleWithId(2)}, {"c.ocb", ModuleWithId(3)}}),
       {{"a", 1}, {"b", 2}, {"c", 3}}},
  };
  for (const auto& back : putBack) {
    // a is read before b is found damaged. Going on at b's old place, index 1, would read a twice
    // and miss 0 in the first case, and keep a and miss b in the second.
    folder.Write("misc/script.pk", archive({{"a.ocb", ModuleWithId(1)},
                                            {"b.ocb", {'f', 'O', 'R', 'V', 9, 0, 0, 0}},
                                            {"c.ocb", ModuleWithId(3)}}));
    std::vector<std::string> asked;
    SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
      asked.emplace_back(name);
      folder.Write("misc/script.pk", back.back);
      return true;
    });
    EXPECT_EQ(Load(), back.loaded) << back.what;
    EXPECT_EQ(asked, std::vector<std::string>{"misc/script.pk:b.ocb"}) << back.what;
  }
}

}  // namespace
