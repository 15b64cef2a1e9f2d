#include "foundation/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/file_size_limit.h"
#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"

namespace {

using duzaz::TString;
using Lines = std::vector<std::string>;

// "menu.inf" as the program writes it when the file held only "FullScreenMode=1": that
// line rewritten, then every other key with its default, in the order the file is written.
const Lines kGoldenFullScreenOnly = {
    "FullScreenMode=0x00000001",
    "ScreenResolution=0x00000000",
    "DesktopScreenWidth=0x00000000",
    "DesktopScreenHeight=0x00000000",
    "FrameOpacity=0x00000000",
    "MusicEnable=0x00000001",
    "VoiceEnable=0x00000001",
    "SoundEffectEnable=0x00000001",
    "SoundEnable=0x00000001",
    "MovieSoundEnable=0x00000001",
    "SystemSoundEnable=0x00000001",
    "FontSpeed=0x00000002",
    "TextPageSpeed=0x00000002",
    "TextColorNormal=0xfff0f0f0",
    "TextColorNewText=0xfffffff0",
    "TextColorBackground=0x80000000",
    "FontName=MS Gothic",
    "FontWidth=0x00000000",
    "FontDecoration=0x00000002",
    "SoundVolume=0x00000000",
    "MusicVolume=0x00000001",
    "VoiceVolume=0x00000000",
    "EffectVolume=0x00000000",
    "MovieVolume=0x00000001",
    "SystemVolume=0x00000000",
    "TimerSelect=0x00000000",
    "SkipMode=0x00000002",
    "SkipSpeed=0x00000001",
    "LeftClick=0x00000000",
    "RightClick=0x00000000",
    "MiddleClick=0x00000000",
    "WheelDown=0x00000001",
    "TextWindow=0x00000001",
    "AutoSave=0x00000001",
    "AutoSaveIntoZap=0x00000001",
    "SASave=0x00000001",
    "AutoMode=0x00000000",
    "Skip=0x00000000",
    "LogMode=0x00000000",
    "SystemMenu=0x00000000",
    "NoWipe=0x00000000",
    "NoEffect=0x00000000",
    "OLSync=0x00000000",
    "NoFadein=0x00000000",
    "NoVoiceStop=0x00000000",
    "SoundBuffer=0x00000002",
    "UseOverlappedRead=0x00000000",
    "CursorInvisibleInMovie=0x00000001",
    "UseDirectDraw=0x00000001",
    "UseCursor1=0x00000001",
    "UseCursor2=0x00000001",
    "AutoCursor=0x00000001",
    "CtrlSkip=0x00000001",
    "CursorMode=0x00000000",
    "NoConfirmDialog=0x00000000",
    "CVList=0xffffffff",
    "PlaySubVoice=0x00000001",
    "PlaySubEnv=0x00000001",
    "CGMode=0x00000000",
};

std::string KeyOf(const std::string& line) { return line.substr(0, line.find('=')); }

std::string Join(const Lines& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + std::string(end);
  }
  return text;
}

std::string JoinCrLf(const Lines& lines) { return Join(lines, "\r\n"); }

// The file the program writes after reading one whose lines were rewritten as `head`: those
// lines, then every key that none of them names, with its default; each line ends as the
// file's lines do (CR LF in a new file).
std::string WrittenAfter(const Lines& head, std::string_view end = "\r\n") {
  std::set<std::string> named;
  for (const std::string& line : head) {
    named.insert(KeyOf(line));
  }
  Lines lines = head;
  for (size_t i = 0; i < kGoldenFullScreenOnly.size(); ++i) {
    const std::string& line = i == 0 ? "FullScreenMode=0x00000000" : kGoldenFullScreenOnly[i];
    if (!named.contains(KeyOf(line))) {
      lines.push_back(line);
    }
  }
  return Join(lines, end);
}

// The file's inode: a store that writes puts a new file in its place.
ino_t Inode(const std::filesystem::path& file) {
  struct stat status {};
  return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::string Bytes(const TString& text) { return std::string(text.NarrowView()); }

// "ＭＳ ゴシック" with the last character replaced by one of the doubly-coded extension
// kanji (ED 40), whose bytes do not survive a trip through UTF-16.
const std::string kShiftJisFace = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\xed\x40";

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
  }
  void TearDown() override { ResetFileSystem(); }

  void WriteMenu(const std::string& text) const { folder.Write("savedata/menu.inf", text); }
  std::string ReadMenu() const { return folder.Read("savedata/menu.inf"); }
  bool MenuExists() const { return std::filesystem::exists(folder.Path() / "savedata/menu.inf"); }

  TempFolder folder;
};

struct RoundTrip {
  const char* name;
  std::string file;
  std::function<void(const TSettings&)> check;
  Lines written;                // the rewritten lines before the appended defaults
  std::string_view end = "\n";  // the file's line end, which every line it gets takes
};

TEST_F(SettingsTest, FileReadsIntoFieldsAndIsRewrittenKeepingWhatIsNotOurs) {
  const std::vector<RoundTrip> cases = {
      {"unknown lines stay in place",
       "Foo=bar\nMusicVolume=3\nBar=baz\n",
       [](const TSettings& s) { EXPECT_EQ(s.MusicVolume, 3); },
       {"Foo=bar", "MusicVolume=0x00000003", "Bar=baz"}},
      {"an unknown line keeps every '=' and its blanks",
       "Foo=a=b\n Baz = x = y \n",
       [](const TSettings&) {},
       {"Foo=a=b", " Baz = x = y "}},
      {"CVList -1 is written as 0xffffffff",
       "CVList=-1\n",
       [](const TSettings& s) { EXPECT_EQ(s.CVList, -1); },
       {"CVList=0xffffffff"}},
      {"hexadecimal above the sign bit wraps to negative",
       "CVList=0xFFFFFFFE\nTextColorNormal=0x12345678\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.CVList, -2);
         EXPECT_EQ(s.TextColorNormal, 0x12345678);
       },
       {"CVList=0xfffffffe", "TextColorNormal=0x12345678"}},
      {"a Shift-JIS face name keeps its bytes",
       "FontName=" + kShiftJisFace + "\n",
       [](const TSettings& s) { EXPECT_EQ(Bytes(s.FontName), kShiftJisFace); },
       {"FontName=" + kShiftJisFace}},
      {"a key without a value takes the default and is rewritten in place",
       "Foo=1\nFontName=\nMusicVolume\nBar=2\n",
       [](const TSettings& s) {
         EXPECT_EQ(Bytes(s.FontName), "MS Gothic");
         EXPECT_EQ(s.MusicVolume, 1);
       },
       {"Foo=1", "FontName=MS Gothic", "MusicVolume=0x00000001", "Bar=2"}},
      {"the first of two lines with one key counts; the second stays",
       "MusicVolume=3\nMusicVolume=4\n",
       [](const TSettings& s) { EXPECT_EQ(s.MusicVolume, 3); },
       {"MusicVolume=0x00000003", "MusicVolume=4"}},
      {"blanks only read as 0, not as the default",
       "MusicVolume=   \nSoundEnable= \t\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MusicVolume, 0);
         EXPECT_EQ(s.SoundEnable, 0);
       },
       {"MusicVolume=0x00000000", "SoundEnable=0x00000000"}},
      {"a malformed value reads as 0",
       "MusicVolume=abc\nVoiceEnable=x1\nSkipMode=-\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MusicVolume, 0);
         EXPECT_EQ(s.VoiceEnable, 0);
         EXPECT_EQ(s.SkipMode, 0);
       },
       {"MusicVolume=0x00000000", "VoiceEnable=0x00000000", "SkipMode=0x00000000"}},
      {"decimal values, signs, blanks round the key and any non-zero flag",
       " MusicVolume = 3 \nSkip=5\nTextPageSpeed=+1\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MusicVolume, 3);
         EXPECT_EQ(s.Skip, 1);
         EXPECT_EQ(s.TextPageSpeed, 1);
       },
       {"MusicVolume=0x00000003", "Skip=0x00000001", "TextPageSpeed=0x00000001"}},
      {"keys are case-sensitive",
       "musicvolume=3\n",
       [](const TSettings& s) { EXPECT_EQ(s.MusicVolume, 1); },
       {"musicvolume=3"}},
      {"CR LF lines read as LF lines",
       "Foo=x\r\nMusicVolume=3\r\nFontName=\r\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MusicVolume, 3);
         EXPECT_EQ(Bytes(s.FontName), "MS Gothic");
       },
       {"Foo=x", "MusicVolume=0x00000003", "FontName=MS Gothic"},
       "\r\n"},
      {"no final line end",
       "Foo=bar\nMusicVolume=3",
       [](const TSettings& s) { EXPECT_EQ(s.MusicVolume, 3); },
       {"Foo=bar", "MusicVolume=0x00000003"}},
      {"a last line that ends in a lone CR ends in CR LF when keys follow",
       "Foo=bar\r\nMusicVolume=3\r",
       [](const TSettings& s) { EXPECT_EQ(s.MusicVolume, 3); },
       {"Foo=bar", "MusicVolume=0x00000003"},
       "\r\n"},
      {"a byte that is not Shift-JIS spoils only its own field",
       "Foo=\x80\xff\x82\nBad\xff=1\nMusicVolume=3\nVoiceVolume=\xff"
       "2\nFontName=\x82\n",
       [](const TSettings& s) {
         EXPECT_EQ(s.MusicVolume, 3);
         EXPECT_EQ(s.VoiceVolume, 0);
         EXPECT_EQ(Bytes(s.FontName), "\x82");
       },
       {"Foo=\x80\xff\x82", "Bad\xff=1", "MusicVolume=0x00000003", "VoiceVolume=0x00000000",
        "FontName=\x82"}},
      {"comments and blank lines hold nothing and stay in place",
       "# MusicVolume=3\n\n   \nMusicVolume=4\n",
       [](const TSettings& s) { EXPECT_EQ(s.MusicVolume, 4); },
       {"# MusicVolume=3", "", "   ", "MusicVolume=0x00000004"}},
      {"a face name field left empty by a second '=' keeps the default",
       "FontName==0x00000000\n",
       [](const TSettings& s) { EXPECT_EQ(Bytes(s.FontName), "MS Gothic"); },
       {"FontName=MS Gothic"}},
      {"a face name holding a control byte keeps the default",
       "FontName=MS\tGothic\n",
       [](const TSettings& s) { EXPECT_EQ(Bytes(s.FontName), "MS Gothic"); },
       {"FontName=MS Gothic"}},
      {"a value that ends in '=' is cut there",
       "MusicVolume=2=3\n",
       [](const TSettings& s) { EXPECT_EQ(s.MusicVolume, 2); },
       {"MusicVolume=0x00000002"}},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMenu(c.file);
    {
      TSettings settings;
      c.check(settings);
    }
    EXPECT_EQ(ReadMenu(), WrittenAfter(c.written, c.end));
  }
}

TEST_F(SettingsTest, OneKnownLineGivesTheGoldenFile) {
  WriteMenu("FullScreenMode=1\r\n");
  {
    TSettings settings;
    EXPECT_EQ(settings.FullScreenMode, 1);
    EXPECT_EQ(settings.FontDecoration, 2);
    EXPECT_EQ(settings.MusicVolume, 1);
    EXPECT_EQ(settings.CVList, -1);
  }
  EXPECT_EQ(ReadMenu(), JoinCrLf(kGoldenFullScreenOnly));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "savedata/menu.inf.tmp"));
}

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndCreatesTheFile) {
  {
    TSettings settings;
    TSettings fileless(false);
    EXPECT_EQ(settings.FontDecoration, 2);
    EXPECT_EQ(fileless.FontDecoration, 1);
    fileless.FontDecoration = 2;
    EXPECT_TRUE(settings.Equals(fileless));
    EXPECT_EQ(Bytes(settings.FontName), "MS Gothic");
  }
  EXPECT_EQ(ReadMenu(), WrittenAfter({}));
}

TEST_F(SettingsTest, RecordsWithoutTheFileAreEqualAndTouchNothing) {
  {
    TSettings a(false);
    TSettings b(false);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.FontDecoration, 1);
    a.MusicVolume = 3;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "savedata"));
}

TEST_F(SettingsTest, WithoutASaveFolderTheDefaultsServeAndNothingIsWritten) {
  folder.Write("savedata", "not a folder");
  EXPECT_NO_THROW({
    TSettings settings;
    EXPECT_EQ(settings.FontDecoration, 1);
    EXPECT_EQ(settings.MusicVolume, 1);
    settings.Store();
  });
  EXPECT_EQ(folder.Read("savedata"), "not a folder");
}

// A file there that cannot be read (another user's reads as these do) is told of under its
// own name, gives the defaults of no file and is never written over; a missing one is a
// first run, with nothing to tell.
TEST_F(SettingsTest, AFileThatCannotBeReadIsToldOfAndNotReplaced) {
  const std::filesystem::path menu = folder.Path() / "savedata/menu.inf";
  const struct {
    const char* what;
    std::function<void()> place;
    TSettingsFileTrouble trouble;
    int fontDecoration;
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directories(menu / "theirs"); },
       TSettingsFileTrouble::Unreadable, 1},
      {"a FIFO",
       [&] {
         std::filesystem::create_directories(menu.parent_path());
         ASSERT_EQ(mkfifo(menu.c_str(), 0600), 0);
       },
       TSettingsFileTrouble::Unreadable, 1},
      {"nothing", [] {}, TSettingsFileTrouble::None, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.Path() / "savedata");
    c.place();
    const auto type = std::filesystem::symlink_status(menu).type();
    {
      TSettings settings;
      EXPECT_EQ(settings.Trouble(), c.trouble);
      EXPECT_EQ(settings.TroubleFile(), c.trouble == TSettingsFileTrouble::None
                                            ? std::string()
                                            : std::string("savedata/menu.inf"));
      EXPECT_EQ(settings.FontDecoration, c.fontDecoration);
    }
    if (c.trouble == TSettingsFileTrouble::None) {
      EXPECT_EQ(ReadMenu(), WrittenAfter({}));
    } else {
      EXPECT_EQ(std::filesystem::symlink_status(menu).type(), type);
    }
    EXPECT_FALSE(std::filesystem::exists(menu.string() + ".bad"));
  }
}

// A file larger than any the program writes is damaged: nothing of it is read, it is kept
// aside under the first free ".bad" name, and the defaults of a first run go into a new
// file. One at the limit still reads.
TEST_F(SettingsTest, AFileLargerThanTheLimitIsKeptAsideAndTheDefaultsServe) {
  const std::string head = "MusicVolume=3\n#";
  const std::string atLimit = head + std::string(kMaxSettingsFileBytes - head.size(), 'x');
  const std::string tooLarge = atLimit + "x";
  {
    WriteMenu(atLimit);
    TSettings settings;
    EXPECT_EQ(settings.Trouble(), TSettingsFileTrouble::None);
    EXPECT_EQ(settings.MusicVolume, 3);
  }
  const std::vector<std::string> kept = {"savedata/menu.inf.bad", "savedata/menu.inf.1.bad"};
  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(kept[i]);
    WriteMenu(tooLarge + std::to_string(i));
    {
      TSettings settings;
      EXPECT_EQ(settings.Trouble(), TSettingsFileTrouble::KeptAside);
      EXPECT_EQ(settings.TroubleFile(), kept[i]);
      EXPECT_EQ(settings.MusicVolume, 1);
      EXPECT_EQ(settings.FontDecoration, 2);
      EXPECT_FALSE(MenuExists());
    }
    EXPECT_EQ(ReadMenu(), WrittenAfter({}));
    for (size_t j = 0; j <= i; ++j) EXPECT_EQ(folder.Read(kept[j]), tooLarge + std::to_string(j));
  }
}

TEST_F(SettingsTest, ALineAddedAfterLoadSurvivesTheStore) {
  WriteMenu("MusicVolume=3\n");
  TSettings settings;
  settings.SetMusicVolume(4);
  WriteMenu("MusicVolume=3\nAdded=later\n");
  settings.Store();
  EXPECT_EQ(ReadMenu(), WrittenAfter({"MusicVolume=0x00000004", "Added=later"}, "\n"));
}

// A store that cannot be written, because the disk is full or the save folder cannot be made
// again, or that cannot read the file there first, asks the file-error handler with the
// file's name, as a write or as a read, and tries again for as long as it says so; given up,
// the old file stays as it was.
TEST_F(SettingsTest, AStoreThatCannotBeWrittenAsksWithTheFileName) {
  struct Obstacle {
    const char* name;
    std::function<void()> place;
    std::function<void()> clear;
    TFileErrorKind kind = TFileErrorKind::Write;
  };
  std::optional<FileSizeLimit> limit;
  const std::filesystem::path saves = folder.Path() / "savedata";
  const std::filesystem::path aside = folder.Path() / "savedata.aside";
  const std::filesystem::path menu = saves / "menu.inf";
  const std::filesystem::path menuAside = folder.Path() / "menu.inf.aside";
  const std::vector<Obstacle> obstacles = {
      {"a full disk", [&] { limit.emplace(0); }, [&] { limit.reset(); }},
      {"a file where the save folder was",
       [&] {
         std::filesystem::rename(saves, aside);
         folder.Write("savedata", "not a folder");
       },
       [&] {
         if (std::filesystem::is_directory(aside)) {
           std::filesystem::remove(saves);
           std::filesystem::rename(aside, saves);
         }
       }},
      // Another user's file reads as this one does: there, but not to be read. Its lines
      // must not be lost, so it is not written over either.
      {"a menu.inf that cannot be read",
       [&] {
         std::filesystem::rename(menu, menuAside);
         std::filesystem::create_directory(menu);
       },
       [&] {
         if (std::filesystem::exists(menuAside)) {
           std::filesystem::remove(menu);
           std::filesystem::rename(menuAside, menu);
         }
       },
       TFileErrorKind::Unreadable},
      // Grown past the limit since the start: damaged, and asked about as a read.
      {"a menu.inf grown too large",
       [&] {
         std::filesystem::rename(menu, menuAside);
         WriteMenu(std::string(kMaxSettingsFileBytes + 1, '#'));
       },
       [&] {
         if (std::filesystem::exists(menuAside)) std::filesystem::rename(menuAside, menu);
       },
       TFileErrorKind::Unreadable},
  };
  for (const Obstacle& obstacle : obstacles) {
    SCOPED_TRACE(obstacle.name);
    for (const bool retry : {false, true}) {
      SCOPED_TRACE(retry ? "cleared and tried again" : "given up");
      WriteMenu("MusicVolume=3\n");
      std::vector<std::string> reported;
      {
        TSettings settings;
        settings.SetMusicVolume(4);
        obstacle.place();
        SetFileErrorHandler([&](std::string_view name, TFileErrorKind kind) {
          EXPECT_EQ(kind, obstacle.kind);
          reported.emplace_back(name);
          if (retry && reported.size() == 2) obstacle.clear();
          return retry;
        });
        EXPECT_EQ(settings.Store(), retry ? TSettingsStore::Stored : TSettingsStore::GivenUp);
        SetFileErrorHandler({});
        limit.reset();
        obstacle.clear();
        EXPECT_EQ(ReadMenu(),
                  retry ? WrittenAfter({"MusicVolume=0x00000004"}, "\n") : "MusicVolume=3\n");
      }
      EXPECT_EQ(reported, std::vector<std::string>(retry ? 2 : 1, "savedata/menu.inf"));
    }
  }
}

// A run that could not read the file plays on defaults the player never chose: when the file
// reads at the exit, only what the player changed goes over its values, and its own lines,
// comments and values stay as they were. Nothing changed, nothing is written.
TEST_F(SettingsTest, ARunThatDidNotReadTheFileWritesOnlyWhatThePlayerChanged) {
  const std::string theirs =
      "# mine\r\nMusicVolume=0x00000004\r\nFontSpeed=0x00000000\r\nFoo=bar\r\n"
      "ScreenResolution=0x00000002\r\n";
  const struct {
    const char* what;
    std::function<void(TSettings&)> play;
    std::string stored;
  } cases[] = {
      {"nothing changed", [](TSettings&) {}, theirs},
      {"a value the file holds", [](TSettings& s) { s.SetFontSpeed(3); },
       "# mine\r\nMusicVolume=0x00000004\r\nFontSpeed=0x00000003\r\nFoo=bar\r\n"
       "ScreenResolution=0x00000002\r\n"},
      {"a value the file lacks", [](TSettings& s) { s.SetSoundVolume(3); },
       theirs + "SoundVolume=0x00000003\r\n"},
      {"changed and changed back",
       [](TSettings& s) {
         s.SetMusicVolume(3);
         s.SetMusicVolume(1);
       },
       theirs},
  };
  const std::filesystem::path menu = folder.Path() / "savedata/menu.inf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.Path() / "savedata");
    std::filesystem::create_directories(menu / "theirs");
    {
      TSettings settings;
      EXPECT_EQ(settings.Trouble(), TSettingsFileTrouble::Unreadable);
      // What the start-up fits to the screen is no choice of the player's.
      settings.SetDesktopScreenWidth(1600);
      settings.KeepStartValues();
      c.play(settings);
      std::filesystem::remove_all(menu);
      WriteMenu(theirs);
      EXPECT_EQ(settings.Store(), TSettingsStore::Stored);
    }
    EXPECT_EQ(ReadMenu(), c.stored);
  }
}

// A file that could not be read at the start and is not there at the exit holds nothing of
// the player's to keep: the whole record is written, as for a new file.
TEST_F(SettingsTest, AFileThatCouldNotBeReadAndIsGoneAtTheExitIsWrittenWhole) {
  const std::filesystem::path menu = folder.Path() / "savedata/menu.inf";
  std::filesystem::create_directories(menu / "theirs");
  {
    TSettings settings;
    ASSERT_EQ(settings.Trouble(), TSettingsFileTrouble::Unreadable);
    settings.SetMusicVolume(3);
    std::filesystem::remove_all(menu);
    EXPECT_EQ(settings.Store(), TSettingsStore::Stored);
  }
  // Every key in the table's order: this run's values, the defaults of a run without a file.
  Lines whole = kGoldenFullScreenOnly;
  whole[0] = "FullScreenMode=0x00000000";
  for (std::string& line : whole) {
    if (KeyOf(line) == "MusicVolume") line = "MusicVolume=0x00000003";
    if (KeyOf(line) == "FontDecoration") line = "FontDecoration=0x00000001";
  }
  EXPECT_EQ(ReadMenu(), JoinCrLf(whole));
}

// The owner's store is the one write: what it wrote stays when the record goes, and what it
// gave up on is not tried again then, though the write would go through by that time.
TEST_F(SettingsTest, AfterItsOwnersStoreTheRecordsEndWritesNothing) {
  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "the store given up" : "the store written");
    WriteMenu("MusicVolume=3\r\n");
    std::string expected;
    {
      TSettings settings;
      settings.SetMusicVolume(4);
      std::optional<FileSizeLimit> limit;
      if (fullDisk) limit.emplace(0);
      SetFileErrorHandler([](std::string_view, TFileErrorKind) { return false; });
      EXPECT_EQ(settings.Store(), fullDisk ? TSettingsStore::GivenUp : TSettingsStore::Stored);
      SetFileErrorHandler({});
      limit.reset();
      settings.SetMusicVolume(2);
      expected = fullDisk ? "MusicVolume=3\r\n" : "Replaced=by hand\r\n";
      if (!fullDisk) WriteMenu(expected);
    }
    EXPECT_EQ(ReadMenu(), expected);
  }
}

// A store where no value differs from the file's writes nothing, however the file lays out
// its lines: the file stays, the very same one; a key set to the value it holds is no change.
TEST_F(SettingsTest, AStoreThatChangesNoValueWritesNothing) {
  const std::filesystem::path menu = folder.Path() / "savedata/menu.inf";
  Lines spaced = kGoldenFullScreenOnly;
  spaced[1] = " ScreenResolution = 0x00000000 ";
  for (const std::string& file : {JoinCrLf(kGoldenFullScreenOnly), Join(spaced, "\n")}) {
    WriteMenu(file);
    const ino_t before = Inode(menu);
    {
      TSettings settings;
      settings.SetString("FontName", TString("MS Gothic"));
      settings.SetMusicVolume(settings.MusicVolume);
      EXPECT_EQ(settings.Store(), TSettingsStore::Stored);
    }
    EXPECT_EQ(Inode(menu), before);
    EXPECT_EQ(ReadMenu(), file);
  }
}

// A file too large to be settings that cannot be kept aside (every ".bad" name taken) is
// damaged all the same: told as such, the defaults serve, and no store writes over it or
// asks about it; the store says why it left the file.
TEST_F(SettingsTest, ATooLargeFileThatCannotBeKeptAsideIsHeldAndNeverWritten) {
  for (int n = 0; n < 1000; ++n) {
    folder.Write("savedata/menu.inf" + (n == 0 ? std::string() : "." + std::to_string(n)) + ".bad",
                 std::string("taken"));
  }
  const std::string tooLarge = "MusicVolume=3\n#" + std::string(kMaxSettingsFileBytes, 'x');
  WriteMenu(tooLarge);
  int asked = 0;
  SetFileErrorHandler([&](std::string_view, TFileErrorKind) { return ++asked < 3; });
  {
    TSettings settings;
    EXPECT_EQ(settings.Trouble(), TSettingsFileTrouble::LeftInPlace);
    EXPECT_EQ(settings.TroubleFile(), "savedata/menu.inf");
    EXPECT_EQ(settings.MusicVolume, 1);
    settings.SetMusicVolume(4);
    EXPECT_EQ(settings.Store(), TSettingsStore::DamagedFileHeld);
  }
  SetFileErrorHandler({});
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(ReadMenu(), tooLarge);
}

// What one run stores, the next start reads: a file at the limit whose last line has no line
// end comes back at its size, and a store that would pass the limit leaves the old file,
// which still reads, and says so.
TEST_F(SettingsTest, WhatAStoreWritesTheNextStartReads) {
  std::string keys = WrittenAfter({});
  keys.resize(keys.size() - 2);  // the last line without its line end
  const std::string filler =
      "#" + std::string(kMaxSettingsFileBytes - keys.size() - 3, 'x') + "\r\n";
  const std::string atLimit = filler + keys;
  ASSERT_EQ(atLimit.size(), kMaxSettingsFileBytes);
  WriteMenu(atLimit);
  {
    TSettings settings;
    EXPECT_EQ(settings.Trouble(), TSettingsFileTrouble::None);
    settings.SetMusicVolume(4);
    EXPECT_EQ(settings.Store(), TSettingsStore::Stored);
  }
  EXPECT_EQ(ReadMenu().size(), kMaxSettingsFileBytes);
  {
    TSettings settings;
    EXPECT_EQ(settings.Trouble(), TSettingsFileTrouble::None);
    EXPECT_EQ(settings.MusicVolume, 4);
  }

  // Every key missing: their lines would not fit beside the player's own.
  const std::string full = "#" + std::string(kMaxSettingsFileBytes - 3, 'x') + "\r\n";
  WriteMenu(full);
  {
    TSettings settings;
    EXPECT_EQ(settings.Trouble(), TSettingsFileTrouble::None);
    EXPECT_EQ(settings.Store(), TSettingsStore::WouldBeTooLarge);
  }
  EXPECT_EQ(ReadMenu(), full);
}

// Every line keeps its own line end and a line added takes that of the file's last ended
// line, so an LF file comes back with LF: one near the limit is stored at its size, where
// CR LF on every line would take it past the limit.
TEST_F(SettingsTest, EachLineKeepsItsLineEndAndAnLfFileNearTheLimitIsStored) {
  const std::string keys = WrittenAfter({}, "\n");
  const std::string filler = "#" + std::string(kMaxSettingsFileBytes - keys.size() - 2, 'x') + "\n";
  const std::string nearLimit = filler + keys;
  ASSERT_EQ(nearLimit.size(), kMaxSettingsFileBytes);
  WriteMenu(nearLimit);
  {
    TSettings settings;
    settings.SetMusicVolume(4);
    EXPECT_EQ(settings.Store(), TSettingsStore::Stored);
  }
  std::string stored = nearLimit;
  const size_t at = stored.find("MusicVolume=0x00000001\n");
  ASSERT_NE(at, std::string::npos);
  stored.replace(at, 22, "MusicVolume=0x00000004");
  EXPECT_EQ(ReadMenu(), stored);

  // Mixed line ends stay as they are; the last line, without one, takes LF when keys follow.
  WriteMenu("Mine=1\r\nTheirs=2\nMusicVolume=3");
  { TSettings settings; }
  EXPECT_EQ(ReadMenu(), "Mine=1\r\n" + WrittenAfter({"Theirs=2", "MusicVolume=0x00000003"}, "\n"));

  // A lone CR that ends the file stays the last line's end, whether that line is rewritten
  // or goes back as it came.
  const std::string crLfKeys = WrittenAfter({}, "\r\n");
  const std::string musicLine = "MusicVolume=0x00000001\r\n";
  std::string musicLast = crLfKeys;
  musicLast.erase(musicLast.find(musicLine), musicLine.size());
  musicLast += musicLine;
  for (const std::string& crLf : {crLfKeys, musicLast}) {
    const std::string loneCr = crLf.substr(0, crLf.size() - 1);
    WriteMenu(loneCr);
    {
      TSettings settings;
      settings.SetMusicVolume(4);
      EXPECT_EQ(settings.Store(), TSettingsStore::Stored);
    }
    std::string stored = loneCr;
    stored.replace(stored.find("MusicVolume=0x00000001"), 22, "MusicVolume=0x00000004");
    EXPECT_EQ(ReadMenu(), stored);
  }
}

// A value of the field's type other than the one it holds, inside any range it has.
void ChangeField(TSettings& s, const TSettingsKey& entry) {
  std::visit(
      [&](auto field) {
        using Value = std::remove_reference_t<decltype(s.*field)>;
        if constexpr (std::is_same_v<Value, TString>) {
          s.*field = TString(std::string((s.*field).NarrowView()) + "\x83\x53");
        } else if constexpr (std::is_same_v<Value, uint8_t>) {
          s.*field = s.*field ? 0 : 1;
        } else {
          s.*field =
              entry.ranged ? (s.*field == entry.low ? entry.high : entry.low) : s.*field + 12345;
        }
      },
      entry.field);
}

TEST_F(SettingsTest, EveryTableFieldTakesPartInCopyAndComparison) {
  for (const TSettingsKey& entry : SettingsKeys()) {
    SCOPED_TRACE(std::string(entry.key));
    TSettings a(false);
    TSettings b(false);
    ChangeField(b, entry);
    EXPECT_TRUE(a.Differs(b));
    EXPECT_FALSE(a.Equals(b));
    a.CopyFrom(b);
    EXPECT_TRUE(a.Equals(b));
  }
}

TEST_F(SettingsTest, TheKeyTableNamesEveryKeyOnceInFileOrderAndBothRequests) {
  Lines keys;
  std::set<const void*> fields;
  int requests = 0;
  TSettings probe(false);
  for (const TSettingsKey& entry : SettingsKeys()) {
    if (entry.key.empty()) {
      ++requests;
    } else {
      keys.emplace_back(entry.key);
    }
    fields.insert(
        std::visit([&](auto field) -> const void* { return &(probe.*field); }, entry.field));
  }
  Lines golden;
  for (const std::string& line : kGoldenFullScreenOnly) {
    golden.push_back(KeyOf(line));
  }
  EXPECT_EQ(keys, golden);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(fields.size(), SettingsKeys().size());
  EXPECT_TRUE(fields.contains(&probe.SaveScreenRequest));
  EXPECT_TRUE(fields.contains(&probe.LoadScreenRequest));
}

TEST_F(SettingsTest, WhatAFaceNameLineReadsIntoStoresAndReadsBackToItself) {
  const Lines lines = {
      "FontName==0x00000000",
      "FontName= = MS Mincho",
      "FontName=\x82",
      "FontName=a\x01"
      "b",
      "FontName=\x7f",
      "FontName=" + kShiftJisFace,
      "FontName=  Gothic  =",
      "FontName",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    WriteMenu(line + "\n");
    TSettings first;
    first.Store();
    const std::string written = ReadMenu();
    TSettings second;
    EXPECT_TRUE(second.Equals(first));
    EXPECT_EQ(Bytes(second.FontName), Bytes(first.FontName));
    second.Store();
    EXPECT_EQ(ReadMenu(), written);
  }
}

TEST_F(SettingsTest, AFileWrittenByTheProgramReadsBackToTheSameRecord) {
  {
    TSettings written;
    for (const TSettingsKey& entry : SettingsKeys()) {
      if (!entry.key.empty()) {
        ChangeField(written, entry);
      }
    }
    written.FontName = TString(kShiftJisFace);
    written.Store();
    TSettings read;
    EXPECT_TRUE(read.Equals(written));
    EXPECT_EQ(Bytes(read.FontName), kShiftJisFace);
  }
  // Lines of the player's own around ours, with LF line ends: no value changes, so the file
  // stays as it is, byte for byte.
  const std::string ours = ReadMenu();
  const std::string theirs = "Mine=kept\n" + ours + "# also mine\n";
  WriteMenu(theirs);
  { TSettings again; }
  EXPECT_EQ(ReadMenu(), theirs);
}

struct ClampCase {
  const char* key;
  int32_t TSettings::*field;
  void (TSettings::*setter)(int32_t);
  int32_t low;
  int32_t high;
};

const std::vector<ClampCase> kClampCases = {
    {"ScreenResolution", &TSettings::ScreenResolution, &TSettings::SetScreenResolution, 0, 3},
    {"SoundBuffer", &TSettings::SoundBuffer, &TSettings::SetSoundBuffer, 0, 2},
    {"FontDecoration", &TSettings::FontDecoration, &TSettings::SetFontDecoration, 0, 2},
    {"FrameOpacity", &TSettings::FrameOpacity, nullptr, 0, 2},
    {"FontSpeed", &TSettings::FontSpeed, &TSettings::SetFontSpeed, 0, 3},
    {"TextPageSpeed", &TSettings::TextPageSpeed, &TSettings::SetTextPageSpeed, 0, 3},
    {"SoundVolume", &TSettings::SoundVolume, &TSettings::SetSoundVolume, 0, 4},
    {"MusicVolume", &TSettings::MusicVolume, &TSettings::SetMusicVolume, 0, 4},
    {"VoiceVolume", &TSettings::VoiceVolume, &TSettings::SetVoiceVolume, 0, 4},
    {"EffectVolume", &TSettings::EffectVolume, &TSettings::SetEffectVolume, 0, 4},
    {"MovieVolume", &TSettings::MovieVolume, nullptr, 0, 4},
    {"SystemVolume", &TSettings::SystemVolume, nullptr, 0, 4},
    {"FontWidth", &TSettings::FontWidth, &TSettings::SetFontWidth, 0, 1},
    {"SkipMode", &TSettings::SkipMode, &TSettings::SetSkipMode, 0, 2},
    {"SkipSpeed", &TSettings::SkipSpeed, &TSettings::SetSkipSpeed, 0, 2},
    {"RightClick", &TSettings::RightClick, &TSettings::SetRightClick, 0, 5},
    {"MiddleClick", &TSettings::MiddleClick, &TSettings::SetMiddleClick, 0, 1},
    {"WheelDown", &TSettings::WheelDown, &TSettings::SetWheelDown, 0, 2},
    {"CursorMode", &TSettings::CursorMode, nullptr, 0, 2},
    {"CGMode", &TSettings::CGMode, &TSettings::SetCGMode, 0, 1},
};

TEST_F(SettingsTest, RangedValuesAreClampedWhenReadAndWhenSet) {
  for (const ClampCase& c : kClampCases) {
    SCOPED_TRACE(c.key);
    for (const auto& [given, expected] :
         std::vector<std::pair<int32_t, int32_t>>{{c.low - 1, c.low},
                                                  {INT_MIN, c.low},
                                                  {c.high + 1, c.high},
                                                  {INT_MAX, c.high},
                                                  {c.high, c.high},
                                                  {c.low, c.low}}) {
      WriteMenu(std::string(c.key) + "=" + std::to_string(given) + "\n");
      TSettings read;
      EXPECT_EQ(read.*c.field, expected) << given;
      if (c.setter != nullptr) {
        TSettings set(false);
        (set.*c.setter)(given);
        EXPECT_EQ(set.*c.field, expected) << given;
      }
    }
  }
}

TEST_F(SettingsTest, UnrangedSettersStoreTheirArgument) {
  TSettings s(false);
  s.SetDesktopScreenWidth(-7);
  s.SetDesktopScreenHeight(123456);
  s.SetFontName(kShiftJisFace);
  EXPECT_EQ(s.DesktopScreenWidth, -7);
  EXPECT_EQ(s.DesktopScreenHeight, 123456);
  EXPECT_EQ(Bytes(s.FontName), kShiftJisFace);
}

TEST_F(SettingsTest, TogglesFlipOneFlagAndTheRequestsClearEachOther) {
  TSettings s(false);
  EXPECT_TRUE(s.ToggleSkip());
  EXPECT_EQ(s.Skip, 1);
  EXPECT_FALSE(s.ToggleSkip());
  EXPECT_FALSE(s.ToggleTextWindow());
  EXPECT_EQ(s.TextWindow, 0);

  s.LoadScreenRequest = 1;
  EXPECT_TRUE(s.ToggleSaveScreenRequest());
  EXPECT_EQ(s.SaveScreenRequest, 1);
  EXPECT_EQ(s.LoadScreenRequest, 0);
  EXPECT_TRUE(s.ToggleLoadScreenRequest());
  EXPECT_EQ(s.SaveScreenRequest, 0);
  EXPECT_EQ(s.LoadScreenRequest, 1);
  EXPECT_FALSE(s.ToggleLoadScreenRequest());
  EXPECT_EQ(s.LoadScreenRequest, 0);
}

TEST_F(SettingsTest, BitHelpersWorkOnBitsZeroToThirtyOneOnly) {
  TSettings s(false);
  s.CVList = 0;
  s.SetCharacterVoice(31, true);
  s.SetCharacterVoice(0, true);
  EXPECT_EQ(static_cast<uint32_t>(s.GetCVList()), 0x80000001u);
  s.ToggleCharacterVoice(0);
  EXPECT_EQ(static_cast<uint32_t>(s.CVList), 0x80000000u);
  for (int n : {32, 33, 1000, INT_MAX, INT_MIN}) {
    s.SetCharacterVoice(n, true);
    s.ToggleCharacterVoice(n);
    s.ToggleLeftClickOption(n);
    EXPECT_FALSE(s.HasLeftClickOption(n)) << n;
  }
  EXPECT_EQ(static_cast<uint32_t>(s.CVList), 0x80000000u);
  EXPECT_EQ(s.LeftClick, 0);
  EXPECT_TRUE(s.IsCharacterVoiceOn(31));
  EXPECT_FALSE(s.IsCharacterVoiceOn(30));
  EXPECT_FALSE(s.IsCharacterVoiceOn(32));
  EXPECT_TRUE(s.IsCharacterVoiceOn(-1));
  s.CVList = 0;
  EXPECT_TRUE(s.IsCharacterVoiceOn(-1));
  EXPECT_TRUE(s.IsCharacterVoiceOn(INT_MIN));

  s.ToggleLeftClickOption(1);
  EXPECT_TRUE(s.HasLeftClickOption(1));
  EXPECT_FALSE(s.HasLeftClickOption(0));
  EXPECT_EQ(s.LeftClick, 2);
}

TEST_F(SettingsTest, StringAndNumberAccessWorkOnTheRows) {
  WriteMenu("A=1\nB\nC= \nD=0x10\n");
  TSettings s;
  EXPECT_EQ(Bytes(s.GetString("A", TString("x"))), "1");
  EXPECT_EQ(Bytes(s.GetString("B", TString("x"))), "x");
  EXPECT_EQ(Bytes(s.GetString("C", TString("x"))), "");
  EXPECT_EQ(Bytes(s.GetString("Z", TString("x"))), "x");
  EXPECT_EQ(s.GetInt("D", 5), 16);
  EXPECT_EQ(s.GetInt("B", 5), 5);
  s.SetString("B", TString("v"));
  s.SetInt("E", -1);
  EXPECT_EQ(Bytes(s.GetString("B", TString())), "v");
  EXPECT_EQ(Bytes(s.GetString("E", TString())), "0xffffffff");
  EXPECT_TRUE(s.GetNameText(0).IsEmpty());
}

}  // namespace
