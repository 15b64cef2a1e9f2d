/*
 * Resolves program-relative paths against a temporary folder and compares the result with the
 * exact path expected on disk. The tests cover the patch folder, medium prefixes, directory
 * mappings, letter case, the save folder and paths that must be refused. Program folder and
 * mapping are set through free functions and shared by the whole process, so the fixture resets
 * the file system before and after each test. Files are put in place first, because what exists
 * decides where a path leads.
 */
#include "foundation/program_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "foundation/errors.h"
#include "foundation/file_access.h"
#include "foundation/temp_folder.h"

namespace {

class ProgramPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
  }
  void TearDown() override { ResetFileSystem(); }

  // Joins the text as given, so the letter case of an expected path counts.
  std::string Under(const std::string& relative) const { return folder.Native() + "/" + relative; }

  // A fixture member outlives TearDown, so the folder is still there during the last reset.
  TempFolder folder;
};

TEST_F(ProgramPathsTest, ResolvesEachPrefixToItsFolder) {
  folder.Write("patch/misc/grp.pk", "patched");
  folder.Write("misc/grp.pk", "plain");
  // A file under patch wins over the plain one, also after "!". misc/script.pk exists in neither
  // place and gets the plain path. Names under savedata come back in lower case, and 3: falls back
  // to the program folder because there is no cd3 here.
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"savedata/SAVEDATA.001", Under("savedata/savedata.001")},
      {"SaveData/x", Under("savedata/x")},
      {"savedata", Under("savedata")},
      {"misc/grp.pk", Under("patch/misc/grp.pk")},
      {"!misc/grp.pk", Under("patch/misc/grp.pk")},
      {"misc/script.pk", Under("misc/script.pk")},
      {"3:/CDDALIST", Under("CDDALIST")},
      {"misc\\grp.pk", Under("patch/misc/grp.pk")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePath(c.path).value_or("<none>"), c.expected) << c.path;
  }
}

TEST_F(ProgramPathsTest, RemovableMediumIsItsCdFolderWhenPresent) {
  folder.Write("cd3/CDDALIST", "x");
  EXPECT_EQ(ResolvePath("3:/CDDALIST").value_or(""), Under("cd3/CDDALIST"));
  EXPECT_EQ(ResolvePath("2:/CDDALIST").value_or(""), Under("CDDALIST"));
}

TEST_F(ProgramPathsTest, FindsFilesThatDifferOnlyInLetterCase) {
  folder.Write("MISC/Grp.PK", "x");
  EXPECT_EQ(ResolvePath("misc/grp.pk").value_or(""), Under("MISC/Grp.PK"));
  // The rest of a path past a missing folder stays as given, for files about to be made.
  EXPECT_EQ(ResolvePath("misc/new/a.txt").value_or(""), Under("MISC/new/a.txt"));
  // A file added after the folder was listed is still found.
  folder.Write("MISC/Late.Txt", "y");
  EXPECT_EQ(ResolvePath("misc/late.txt").value_or(""), Under("MISC/Late.Txt"));
}

TEST_F(ProgramPathsTest, PathsFromDataNeverLeaveTheProgramFolders) {
  // The length is given because a plain C string would end at the NUL and test only "misc/a".
  const std::string withNul("misc/a\0b", 8);
  // "savedata/../menu.inf" would still end inside the program folder, but a ".." component is
  // refused wherever it leads.
  for (const std::string& path :
       {std::string("/etc/passwd"), std::string("../x"), std::string("misc/../../x"),
        std::string("..\\x"), std::string("C:/windows"), std::string("savedata/../menu.inf"),
        withNul}) {
    EXPECT_FALSE(ResolvePath(path).has_value()) << path;
    EXPECT_FALSE(OpenFileForRead(path, false).IsValid()) << path;
    EXPECT_FALSE(StaysInsideProgramFolder(path)) << path;
  }
  // Two dots inside a name are no parent step, and the 0x5C in the fourth path is the second half
  // of a character.
  for (std::string_view path : {"misc/chr.pk", "bg01.sg", "a..b/c", "\x95\x5C.txt", ""})
    EXPECT_TRUE(StaysInsideProgramFolder(path)) << path;
}

// A medium prefix or a mapping target does not open a way out either.
TEST_F(ProgramPathsTest, MediaAndMappingsNeverLeaveTheProgramFolders) {
  // With cd3 present, 3: leads to a real folder, so "3:../x" would step out of the medium into the
  // program folder.
  folder.Write("cd3/inside", "x");
  SetDirectoryMapping({{"OUT", "../elsewhere"}, {"DISC", "3:../elsewhere"}});
  for (const std::string path :
       {"3:../x", "3:..", "3:/../x", "3:a/../../x", "out/a.txt", "disc/a.txt", "3:C:/x"}) {
    EXPECT_FALSE(ResolvePath(path).has_value()) << path;
    EXPECT_FALSE(LoadFile(path, false).has_value()) << path;
    EXPECT_FALSE(CreateFileForWrite(path, false).IsValid()) << path;
  }
  EXPECT_EQ(ResolvePath("3:inside").value_or(""), Under("cd3/inside"));
  // Skipping the table also skips its bad target, so the same name is an ordinary folder here.
  EXPECT_EQ(ResolvePath("!out/a.txt").value_or(""), Under("out/a.txt"));
}

// A miss is remembered until the folder changes or the program writes into it: files
// appearing with the folder's time as it was are not seen.
TEST_F(ProgramPathsTest, CaseBlindLookupKeepsItsMissesUntilTheFolderChanges) {
  folder.Write("MISC/A.txt", "a");
  const auto misc = folder.Path() / "MISC";
  const auto old = std::filesystem::last_write_time(misc) - std::chrono::hours(1);
  // Set before the first lookup, so the listing is remembered together with this time.
  std::filesystem::last_write_time(misc, old);
  EXPECT_EQ(ResolvePath("misc/b.txt").value_or(""), Under("MISC/b.txt"));
  folder.Write("MISC/B.txt", "b");
  // Writing B.txt moved the folder's time; putting it back hides the new file, and the next lookup
  // repeats the miss with the spelling it was given.
  std::filesystem::last_write_time(misc, old);
  EXPECT_EQ(ResolvePath("misc/b.txt").value_or(""), Under("MISC/b.txt"));
  // The folder's time moves: it is read again.
  std::filesystem::last_write_time(misc, old + std::chrono::seconds(1));
  EXPECT_EQ(ResolvePath("misc/b.txt").value_or(""), Under("MISC/B.txt"));
  // The program writes into it: read again whatever its time.
  std::filesystem::last_write_time(misc, old);
  // Records a miss for c.txt at the old time, which the program's own write must then undo.
  EXPECT_EQ(ResolvePath("misc/c.txt").value_or(""), Under("MISC/c.txt"));
  CreateFileForWrite("misc/C.TXT", false);
  // With the time put back once more, only the write through CreateFileForWrite can make the next
  // lookup read the folder again.
  std::filesystem::last_write_time(misc, old);
  EXPECT_EQ(ResolvePath("misc/c.Txt").value_or(""), Under("MISC/C.TXT"));
}

TEST_F(ProgramPathsTest, ShiftJisTrailBytesAreNotSeparatorsOrLetters) {
  // 表 is 0x95 0x5C in CP932: its trail byte is the code of "\".
  const std::string name = "\x95\x5C.txt";
  // The disk name is the same character in UTF-8, so the lookup has to convert the Shift-JIS path
  // before comparing.
  folder.Write("misc/\xE8\xA1\xA8.txt", "kanji");
  EXPECT_EQ(ResolvePath("misc/" + name).value_or(""), Under("misc/\xE8\xA1\xA8.txt"));
  EXPECT_EQ(LoadFile("misc/" + name, false).value_or(TFileBuffer()).size(), 5u);
}

TEST_F(ProgramPathsTest, SaveFolderThatCannotBeMadeThrows) {
  folder.Write("savedata", "a file where the folder should be");
  EXPECT_THROW(GetSaveDataFolder(), UnableToCreateDirectory);
  // Resolving a path under savedata needs the folder too, so it throws where other paths give an
  // empty result.
  EXPECT_THROW(ResolvePath("savedata/SAVEDATA.G"), UnableToCreateDirectory);
}

TEST_F(ProgramPathsTest, SaveFolderIsCreatedOnDemand) {
  EXPECT_EQ(GetSaveDataFolder(), Under("savedata"));
  EXPECT_TRUE(platform::IsFolder(Under("savedata")));
  EXPECT_EQ(GetSettingsFilePath(), Under("savedata/menu.inf"));
}

TEST_F(ProgramPathsTest, MappedDirectoriesGoToTheirTargets) {
  folder.Write("cd1/BGM/track02.ogg", "x");
  // A target may itself name a medium: music goes to 1:/BGM and from there to cd1/BGM. A mapped
  // name may also span two folders, as VOICE/OLD does.
  SetDirectoryMapping({{"MUSIC", "1:/BGM"}, {"VOICE/OLD", "voice2"}});
  EXPECT_EQ(ResolvePath("music/track02.ogg").value_or(""), Under("cd1/BGM/track02.ogg"));
  EXPECT_EQ(ResolvePath("voice/old/a.px").value_or(""), Under("voice2/a.px"));
  // "!" skips the table.
  EXPECT_EQ(ResolvePath("!music/track02.ogg").value_or(""), Under("music/track02.ogg"));
}

}  // namespace
