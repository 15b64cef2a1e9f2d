// The program on headless services: start-up and shut-down in order, the failure exits,
// full screen at start, the font fallback, a whole run closed through the Exit dialog,
// and a restart.
#include "shell/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "foundation/errors.h"
#include "foundation/library/cp932.h"
#include "foundation/locks.h"
#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/save_files.h"
#include "game/voices.h"
#include "graphics/graphic_object.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/sound_sink.h"
#include "platform/sync.h"
#include "resources/dialog_layouts.h"
#include "script/game_state.h"
#include "shell/menu_commands.h"
#include "shell/program_fixture.h"
#include "tools/module_assembler.h"
#include "tools/pk_writer.h"
#include "tools/px_writer.h"
#include "tools/save_writer.h"
#include "tools/sg_writer.h"
#include "tools/wav.h"

namespace {

using platform::EventKind;
using platform::ShellEvent;
using program_test::GiveUpMissingFiles;
using program_test::HeadlessProgram;
using program_test::Module;
using program_test::ResetForProgramStart;
using program_test::WriteScript;

constexpr const char* kStartModule = R"(
start:
  SetConst variable=GLO[1] op== value=1
  Message text="こんにちは"
loop:
  Wait seconds=1
  Jump target=loop
)";

struct ProgramTest : ::testing::Test, HeadlessProgram {
  ProgramTest() : HeadlessProgram("yomite-test-") {
    ResetForProgramStart(folder.Native());
    services.stepDone =
        GiveUpMissingFiles([this](std::string_view step) { steps.emplace_back(step); });
    services.afterFrame = [this](TProgram& program) {
      ++frames;
      MixToClock();
      if (onFrame) return onFrame(program);
      return frames < 5;
    };
  }

  using HeadlessProgram::Run;
  void WriteGame(std::vector<tools::PkEntry> entries) { WriteScript(folder, std::move(entries)); }
  void WriteStartGame() { WriteGame({{"start.ocb", Module(kStartModule)}}); }

  TempFolder folder;
  std::vector<std::string> steps;
  int frames = 0;
  std::function<bool(TProgram&)> onFrame;
};

TEST_F(ProgramTest, StartsUpRunsAndShutsDownInOrder) {
  WriteStartGame();
  EXPECT_EQ(Run(), ExitDone);
  const std::vector<std::string> expected = {"command line", "window",      "compositor",
                                             "sound",        "full screen", "save folder",
                                             "game data",    "game run",    "shut-down"};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(shell.Caption(), "Yomite");
  EXPECT_TRUE(shell.IsShown());
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "savedata" / "menu.inf"));
}

TEST_F(ProgramTest, TheSystemSoundsAreInBankZero) {
  WriteStartGame();
  std::vector<int> ids;
  onFrame = [&](TProgram& program) {
    for (const auto& track : program.Sound.Bank(0)->Tracks()) ids.push_back(track.Id);
    return false;
  };
  Run();
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ProgramTest, ASecondCopyEndsAtOnceSayingWhy) {
  WriteStartGame();
  TMutex first;
  ASSERT_TRUE(first.Create(false, services.instanceName));
  EXPECT_EQ(Run(), ExitAnotherCopy);
  EXPECT_NE(errors.str().find("another copy"), std::string::npos);
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(shell.IsShown());
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "savedata" / "menu.inf"));
}

// At start, with the instance lock held, the temporaries that saves cut short (a crash, a
// kill) left in the save folder go and a quick save cut short before its last rename takes
// its place at 101; every other file stays, and a copy that finds the lock taken touches
// none.
TEST_F(ProgramTest, TheTemporariesOfCutShortSavesGoAtStartAndNothingElse) {
  WriteStartGame();
  const std::vector<std::string> abandoned = {
      "savedata.006.0123456789.tmp", "SAVEDATA.007.0123456789.tmp", "savedata.g.abcdef0123.tmp",
      "menu.inf.00000000ff.tmp", "savedata.101.new.0a1b2c3d4e.tmp"};
  const std::vector<std::string> others = {"savedata.006",
                                           "savedata.102",
                                           "savedata.g.tmp",
                                           "notes.0123456789.tmp",
                                           "savedata.0006.0123456789.tmp",
                                           "capt0001.png.0123456789.tmp",
                                           "menu.inf.0123456789.tmp.bak"};
  for (const auto* names : {&abandoned, &others}) {
    for (const std::string& name : *names) folder.Write("savedata/" + name, std::string("x"));
  }
  folder.Write("savedata/savedata.101.new", std::string("newest"));
  {
    TMutex first;
    ASSERT_TRUE(first.Create(false, services.instanceName));
    EXPECT_EQ(Run(), ExitAnotherCopy);
  }
  for (const std::string& name : abandoned) EXPECT_TRUE(folder.Exists("savedata/" + name)) << name;
  EXPECT_FALSE(folder.Exists("savedata/savedata.101"));
  onFrame = [](TProgram&) { return false; };
  EXPECT_EQ(Run(), ExitDone);
  for (const std::string& name : abandoned) EXPECT_FALSE(folder.Exists("savedata/" + name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(folder.Exists("savedata/" + name)) << name;
  EXPECT_EQ(folder.Read("savedata/savedata.101"), "newest");
  EXPECT_FALSE(folder.Exists("savedata/savedata.101.new"));
}

// A damaged global file at start is kept aside and the player is told once, with the kept
// copy's name; another damaged file at the next start is kept beside the first.
TEST_F(ProgramTest, ADamagedGlobalFileIsToldOnceNamingItsKeptCopy) {
  WriteStartGame();
  onFrame = [](TProgram&) { return false; };
  const std::vector<std::string> kept = {"savedata/savedata.g.bad", "savedata/savedata.g.1.bad"};
  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(kept[i]);
    folder.Write("savedata/savedata.g", "damaged " + std::to_string(i));
    const size_t before = shell.ShownDialogs().size();
    EXPECT_EQ(Run(), ExitDone);
    std::vector<std::string> told;
    for (size_t d = before; d < shell.ShownDialogs().size(); ++d) {
      const platform::ShownDialog& dialog = shell.ShownDialogs()[d];
      EXPECT_EQ(dialog.id, platform::kDialogDamagedFile);
      for (const auto& [id, text] : dialog.texts) {
        if (id == platform::kControlFileName) told.push_back(text);
      }
    }
    EXPECT_EQ(told, std::vector<std::string>{kept[i]});
    for (size_t j = 0; j <= i; ++j) EXPECT_EQ(folder.Read(kept[j]), "damaged " + std::to_string(j));
  }
}

// "menu.inf" is read before any dialog can be shown; what went wrong is told once the window
// is there, before the game takes any input: a file that cannot be read under its own name,
// in the words for a read, and one too large to be settings under the name it was kept as.
// A missing file is a first run, with nothing to tell.
TEST_F(ProgramTest, ASettingsFileThatDoesNotReadIsToldAtStartBeforeAnyInput) {
  WriteStartGame();
  const std::filesystem::path menu = folder.Path() / "savedata/menu.inf";
  const std::string readWords =
      "ファイルを読み込めません。\nファイルが壊れていないか、読み取りの許可があるかを確かめて"
      "ください。";
  const struct {
    const char* what;
    std::function<void()> place;
    std::vector<std::pair<int, std::string>> told;  // the notice's texts; none: no notice
    std::function<void()> check;                    // the save folder after the exit
  } cases[] = {
      {"a folder in its place",
       [&] { std::filesystem::create_directories(menu / "theirs"); },
       {{platform::kControlOk, "OK"},
        {platform::kControlFileErrorText, readWords},
        {platform::kControlFileName, "savedata/menu.inf"}},
       [&] { EXPECT_TRUE(folder.Exists("savedata/menu.inf/theirs")); }},
      {"larger than any settings file",
       [&] {
         folder.Write("savedata/menu.inf", std::string("MusicVolume=3\n"));
         std::filesystem::resize_file(menu, kMaxSettingsFileBytes + 1);
       },
       {{platform::kControlOk, "OK"},
        {platform::kControlFileErrorText, std::string(resources::SettingsKeptAsideText())},
        {platform::kControlFileName, "savedata/menu.inf.bad"}},
       [&] {
         EXPECT_EQ(folder.Read("savedata/menu.inf.bad").substr(0, 14), "MusicVolume=3\n");
         EXPECT_EQ(folder.Read("savedata/menu.inf").substr(0, 15), "FullScreenMode=");
       }},
      {"missing",
       [] {},
       {},
       [&] { EXPECT_EQ(folder.Read("savedata/menu.inf").substr(0, 15), "FullScreenMode="); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.Path() / "savedata");
    c.place();
    ResetForProgramStart(folder.Native());
    const size_t before = shell.ShownDialogs().size();
    size_t toldBeforeInput = 0;
    onFrame = [&](TProgram&) {
      toldBeforeInput = shell.ShownDialogs().size() - before;
      return false;
    };
    EXPECT_EQ(Run(), ExitDone);
    const size_t told = c.told.empty() ? 0u : 1u;
    EXPECT_EQ(toldBeforeInput, told);
    ASSERT_EQ(shell.ShownDialogs().size() - before, told);
    if (!c.told.empty()) {
      const platform::ShownDialog& notice = shell.ShownDialogs().back();
      EXPECT_EQ(notice.id, platform::kDialogDamagedFile);
      EXPECT_EQ(notice.title, "ファイルエラー");
      EXPECT_EQ(notice.texts, c.told);
    }
    c.check();
  }
}

// A damaged global file that cannot be kept aside, every name for it taken, is told at
// start under its own name with the words for a file left in place, and the run's end
// leaves it as it was and names it as not written; once a name is free the next start keeps
// it aside.
TEST_F(ProgramTest, ADamagedGlobalFileThatCannotBeKeptAsideIsToldAndLeftInPlace) {
  WriteStartGame();
  onFrame = [](TProgram&) { return false; };
  const auto keptName = [](int n) {
    return "savedata/savedata.g" + (n == 0 ? std::string() : "." + std::to_string(n)) + ".bad";
  };
  for (int n = 0; n < 1000; ++n) folder.Write(keptName(n), std::string("taken"));
  folder.Write("savedata/savedata.g", std::string("damaged"));
  EXPECT_EQ(Run(), ExitDone);
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  const platform::ShownDialog& told = shell.ShownDialogs()[0];
  EXPECT_EQ(told.id, platform::kDialogDamagedFile);
  const auto text = [&told](int id) {
    for (const auto& [control, words] : told.texts) {
      if (control == id) return words;
    }
    return std::string();
  };
  EXPECT_EQ(text(platform::kControlFileName), "savedata/savedata.g");
  EXPECT_EQ(text(platform::kControlFileErrorText), resources::DamagedFileLeftInPlaceText());
  EXPECT_EQ(errors.str(),
            "yomite: not written: \"savedata/savedata.g\" (read marks and unlocks), which is "
            "damaged and could not be kept aside\n");
  EXPECT_EQ(folder.Read("savedata/savedata.g"), "damaged");

  std::filesystem::remove(folder.Path() / keptName(0));
  EXPECT_EQ(Run(), ExitDone);
  EXPECT_EQ(folder.Read(keptName(0)), "damaged");
  EXPECT_NE(folder.Read("savedata/savedata.g"), "damaged");
}

TEST_F(ProgramTest, ASaveFolderThatCannotBeMadeShowsTheInstallErrorAndEnds) {
  WriteStartGame();
  folder.Write("savedata", std::string("not a folder"));
  EXPECT_EQ(Run(), ExitNoSaveFolder);
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  EXPECT_EQ(shell.ShownDialogs()[0].id, platform::kDialogInstallError);
  EXPECT_EQ(steps.back(), "shut-down");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "game data"), 0);
}

TEST_F(ProgramTest, WithoutAStartModuleTheProgramSaysSoAndEnds) {
  WriteGame({{"other.ocb", Module(kStartModule)}});
  EXPECT_EQ(Run(), ExitNoStartModule);
  EXPECT_NE(errors.str().find("\"start\""), std::string::npos);
  EXPECT_EQ(frames, 0);
}

// A script archive that is there but cannot be read is asked about as a missing game file
// is: the file-error dialog names it, OK tries again, End ends the program with one line
// and the game-data exit before anything of the game runs.
TEST_F(ProgramTest, AnUnreadableScriptArchiveShowsTheFileErrorDialogBeforeTheEnd) {
  const std::vector<uint8_t> whole = tools::WritePk({{"start.ocb", Module(kStartModule)}}).bytes;
  const std::string text = "start: Message text=x\n";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut short", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)}},
      {"not an archive", {text.begin(), text.end()}},
  };
  // The file-error dialog stays installed: nothing else is read before the archive.
  services.stepDone = [this](std::string_view step) { steps.emplace_back(step); };
  for (const auto& c : cases) {
    folder.Write("misc/script.pk", c.bytes);
    steps.clear();
    errors.str("");
    const size_t before = shell.ShownDialogs().size();
    shell.ScriptDialogAnswer({1, 0});  // OK: tried again, and still unreadable
    shell.ScriptDialogAnswer({0, 0});  // End
    EXPECT_EQ(Run(), ExitNoGameData) << c.what;
    const auto& shown = shell.ShownDialogs();
    ASSERT_EQ(shown.size(), before + 2) << c.what;
    for (size_t i = before; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].id, platform::kDialogFileError) << c.what;
      const std::pair<int, std::string> name{platform::kControlFileName, "misc/script.pk"};
      EXPECT_NE(std::find(shown[i].texts.begin(), shown[i].texts.end(), name), shown[i].texts.end())
          << c.what;
    }
    EXPECT_EQ(frames, 0) << c.what;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "game data"), 0) << c.what;
    EXPECT_EQ(steps.back(), "shut-down") << c.what;
    const std::string said = errors.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("misc/script.pk"), std::string::npos) << said;
  }
}

TEST_F(ProgramTest, AScreenNoLargerThanTheClientStartsInFullScreenAndStoresIt) {
  WriteStartGame();
  shell.SetDesktopSize({1280, 1024});
  shell.SetScreenSize({1280, 1024});
  bool fullScreen = false;
  onFrame = [&](TProgram& program) {
    fullScreen = shell.IsFullScreen();
    EXPECT_EQ(program.Settings.FullScreenMode, 1);
    return false;
  };
  EXPECT_EQ(Run({}), ExitDone);
  EXPECT_TRUE(fullScreen);
  EXPECT_NE(folder.Read("savedata/menu.inf").find("FullScreenMode=0x00000001"), std::string::npos);
}

TEST_F(ProgramTest, WindowedKeepsTheStoredFullScreenMode) {
  WriteStartGame();
  folder.Write("savedata/menu.inf", std::string("FullScreenMode=1\n"));
  bool fullScreen = true;
  onFrame = [&](TProgram&) {
    fullScreen = shell.IsFullScreen();
    return false;
  };
  EXPECT_EQ(Run({"-W"}), ExitDone);
  EXPECT_FALSE(fullScreen);
  EXPECT_NE(folder.Read("savedata/menu.inf").find("FullScreenMode=0x00000001"), std::string::npos);
}

// A desktop that refuses full screen leaves the game in its window, and the exit stores the
// mode the window was in.
TEST_F(ProgramTest, AFullScreenTheDesktopRefusesIsNotStored) {
  WriteStartGame();
  folder.Write("savedata/menu.inf", std::string("FullScreenMode=1\n"));
  shell.SetFullScreenRefused(true);
  bool marked = true;
  onFrame = [&](TProgram& program) {
    marked = shell.Menu().Find(kCommandFullScreen)->checked;
    return program.Settings.FullScreenMode != 0 && frames < 20;
  };
  EXPECT_EQ(Run({}), ExitDone);
  EXPECT_FALSE(shell.IsFullScreen());
  EXPECT_FALSE(marked);
  EXPECT_NE(folder.Read("savedata/menu.inf").find("FullScreenMode=0x00000000"), std::string::npos);
}

TEST_F(ProgramTest, OnlyAFaceNothingStandsForFallsBack) {
  WriteStartGame();
  const struct {
    const char* face;
    const char* expectedFace;
    int32_t expectedWidth;
  } cases[] = {
      {"Box PGothic", "Box PGothic", 1},  // installed
      {"MS Gothic", "MS Gothic", 1},      // not installed, but stood in for
      {"No Such Face", "MS Gothic", 0},   // falls back, normal width
  };
  for (const auto& c : cases) {
    folder.Write("savedata/menu.inf", std::string("FontName=") + c.face + "\nFontWidth=1\n");
    std::string face;
    int32_t width = -1;
    int weight = -1;
    onFrame = [&](TProgram& program) {
      face = program.Settings.FontName.Narrow();
      width = program.Settings.FontWidth;
      weight = program.FontParameters().at(0).weight;
      return false;
    };
    EXPECT_EQ(Run(), ExitDone);
    EXPECT_EQ(face, c.expectedFace) << c.face;
    EXPECT_EQ(width, c.expectedWidth) << c.face;
    EXPECT_EQ(weight, 4 * c.expectedWidth + 1) << c.face;
  }
}

TEST_F(ProgramTest, SevenTextLayersAtTheirSizes) {
  WriteStartGame();
  std::vector<int> sizes;
  onFrame = [&](TProgram& program) {
    for (const auto& parameter : program.FontParameters()) sizes.push_back(parameter.height);
    return false;
  };
  Run();
  EXPECT_EQ(sizes, (std::vector<int>{28, 32, 25, 20, 24, 16, 32}));
}

// A game file missing during play, ended in the file-error dialog, is no normal end: the
// program exits with the read status of its own and one line naming the file; the exit's
// writes are made.
TEST_F(ProgramTest, AGameFileMissingDuringPlayEndedInTheDialogSaysSoAndExitsWithItsStatus) {
  WriteGame({{"start.ocb", Module(R"(
start:
  Message text="こんにちは"
  Call target=@sub
loop:
  Wait seconds=1
  Jump target=loop
)")}});
  // The program's own dialog answers for the files of play.
  TFileErrorHandler program;
  services.stepDone = [&](std::string_view step) {
    if (step == "window") program = SetFileErrorHandler({});
    if (step == "game data") SetFileErrorHandler(program);
  };
  shell.ScriptDialogAnswer({0, 0});  // 強制的に終了
  onFrame = [&](TProgram&) {
    if (frames == 30) Click(640, 480);
    return frames < 300;
  };
  EXPECT_EQ(Run(), ExitEndedOnRead);
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  EXPECT_LT(frames, 300);
  EXPECT_EQ(errors.str(),
            "yomite: ended in the file-error dialog over \"sub.ocb\", which cannot be read\n");
  EXPECT_TRUE(folder.Exists("savedata/savedata.g"));
}

// The same end while the game data loads keeps the game-data exit; its one line names the
// file too.
TEST_F(ProgramTest, AGameFileMissingAtStartEndedInTheDialogNamesItWithTheGameDataExit) {
  WriteStartGame();
  services.stepDone = [this](std::string_view step) { steps.emplace_back(step); };
  shell.ScriptDialogAnswer({0, 0});  // 強制的に終了
  EXPECT_EQ(Run(), ExitNoGameData);
  ASSERT_EQ(FileErrorNames().size(), 1u);
  EXPECT_EQ(errors.str(),
            "yomite: the game data could not be loaded: ended in the file-error "
            "dialog over \"" +
                FileErrorNames()[0] + "\", which cannot be read\n");
  EXPECT_EQ(frames, 0);
}

TEST_F(ProgramTest, AClosedWindowAnsweredInTheExitDialogEndsTheProgramCleanly) {
  WriteStartGame();
  onFrame = [&](TProgram&) {
    if (frames == 30) {
      shell.ScriptDialogAnswer({1, 0});
      shell.Post(ShellEvent::Simple(EventKind::CloseRequest));
    }
    return true;
  };
  EXPECT_EQ(Run(), ExitDone);
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  EXPECT_EQ(shell.ShownDialogs()[0].id, platform::kDialogExit);
  EXPECT_EQ(frames, 30);
  EXPECT_GE(gTickCount, 30);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "savedata" / "menu.inf"));
}

TEST_F(ProgramTest, ARestartKeepsTheModulesAndTheChannels) {
  WriteStartGame();
  size_t modules = 0;
  int streams = 0;
  onFrame = [&](TProgram& program) {
    if (program.GameRuns() == 1 && frames == 3) {
      modules = gGameData.ScriptModules.size();
      program.RequestRestart();
      return true;
    }
    streams = program.Sound.StreamCount();
    return program.GameRuns() == 1 || frames < 6;
  };
  EXPECT_EQ(Run(), ExitDone);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "game data"), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "game run"), 2);
  EXPECT_EQ(modules, 1u);
  EXPECT_EQ(gGameData.ScriptModules.size(), 1u);
  EXPECT_EQ(streams, 11);
}

// A new game run turns auto mode, skipping and the log off: the marks show it, so choosing
// "手放しモード" again turns auto mode on.
TEST_F(ProgramTest, AfterARestartTheMarksMatchTheSettings) {
  WriteStartGame();
  constexpr uint32_t kAutoMode = 40070;
  std::map<std::string, bool> seen;
  onFrame = [&](TProgram& program) {
    if (program.GameRuns() == 1) {
      if (frames == 3) shell.PressKey(platform::LetterKey('A'), platform::kCtrl);
      if (frames == 5) {
        seen["auto on"] = program.Settings.AutoMode != 0;
        seen["marked on"] = shell.Menu().Find(kAutoMode)->checked;
        program.RequestRestart();
      }
      return true;
    }
    if (frames == 8) {
      seen["auto after restart"] = program.Settings.AutoMode != 0;
      seen["marked after restart"] = shell.Menu().Find(kAutoMode)->checked;
      shell.Post(ShellEvent::Command(kAutoMode));
    }
    if (frames < 10) return true;
    seen["chosen again"] = program.Settings.AutoMode != 0;
    return false;
  };
  EXPECT_EQ(Run(), ExitDone);
  const std::map<std::string, bool> expected = {{"auto on", true},
                                                {"marked on", true},
                                                {"auto after restart", false},
                                                {"marked after restart", false},
                                                {"chosen again", true}};
  EXPECT_EQ(seen, expected);
}

void ThrowingAssignment(TTick&, const TScriptInstruction&) { throw Error("assignment failed"); }

TEST_F(ProgramTest, ATickThatThrowsLeavesItsFramePaintedAndTheWindowAnswering) {
  WriteStartGame();
  SetInstructionHandler(0x14, ThrowingAssignment);
  onFrame = [&](TProgram& program) {
    EXPECT_FALSE(program.FrameLoop().Ticking());
    shell.Post(ShellEvent::Simple(EventKind::Quit));
    return true;
  };
  EXPECT_EQ(Run(), ExitDone);
  ResetDispatchTables();
  EXPECT_EQ(frames, 1);
  EXPECT_NE(errors.str().find("assignment failed"), std::string::npos);
}

// A click made while a busy cursor showed for more than 300 ms was made at a frozen picture:
// the frame after it drops it. One under a shorter busy cursor advances the message.
TEST_F(ProgramTest, AClickGatheredUnderALongBusyCursorIsDropped) {
  WriteGame({{"start.ocb", Module(R"(
start:
  Message text="A"
  SetConst variable=GLO[2] op== value=1
  Message text="B"
  SetConst variable=GLO[2] op== value=2
loop:
  Wait seconds=1
  Jump target=loop
)")}});
  const auto clickWhileBusy = [this](uint32_t milliseconds) {
    GetBusyCursorHooks().busy();
    clock.Advance(milliseconds);
    Click(640, 400);
    GetBusyCursorHooks().arrow();
  };
  std::vector<float> seen;
  onFrame = [&](TProgram& program) {
    if (frames % 30 == 0) seen.push_back(program_test::Global(program, 2));
    if (frames == 30) clickWhileBusy(200);
    if (frames == 60) clickWhileBusy(400);
    if (frames == 90) Click(640, 400);
    return frames < 120;
  };
  EXPECT_EQ(Run(), ExitDone);
  EXPECT_EQ(seen, (std::vector<float>{0, 1, 1, 2}));
}

// What ends a run from outside its ticks: an error, the player ending the program in the
// file-error dialog, and the sound device failing. Each shuts down in order (the shut-down
// its last step) with its status and the one line that says why.
TEST_F(ProgramTest, WhatEndsARunEndsTheProgramInOrderWithItsStatusAndLine) {
  const struct {
    const char* what;
    void (*raise)();
    int exit;
    std::string line;
  } cases[] = {
      {"an error", [] { throw Error("the run broke"); }, ExitFailed, "yomite: the run broke\n"},
      {"the file-error dialog", [] { throw TFileError(); }, ExitDone, ""},
      {"the sound device", [] { throw TBrantisError::TBrantisCriticalError(); }, ExitSoundFailure,
       "yomite: the sound device failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetForProgramStart(folder.Native());
    WriteStartGame();
    steps.clear();
    errors.str("");
    services.stepDone = GiveUpMissingFiles([&](std::string_view step) {
      steps.emplace_back(step);
      if (step == "game run") c.raise();
    });
    EXPECT_EQ(Run(), c.exit);
    EXPECT_EQ(errors.str(), c.line);
    EXPECT_EQ(steps.back(), "shut-down");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "game run"), 1);
    EXPECT_EQ(frames, 0);
  }
}

// Without a sound device the game runs silent and ends as usual.
TEST_F(ProgramTest, WithoutASoundDeviceTheGameRunsSilentAndEndsAsUsual) {
  WriteStartGame();
  services.soundDevice = nullptr;
  EXPECT_EQ(Run(), ExitDone);
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(steps.back(), "shut-down");
}

// A game file missing while the game data loads asks in the file-error dialog; ended there,
// the program shuts down before any game run with the game-data status and its line.
TEST_F(ProgramTest, EndedInTheFileErrorDialogWhileTheGameDataLoads) {
  WriteStartGame();
  // The program's file-error dialog stays installed: this game holds no pictures.
  services.stepDone = [this](std::string_view step) { steps.emplace_back(step); };
  shell.ScriptDialogAnswer({0, 0});  // End
  EXPECT_EQ(Run(), ExitNoGameData);
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  EXPECT_EQ(shell.ShownDialogs()[0].id, platform::kDialogFileError);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "game data"), 0);
  EXPECT_EQ(steps.back(), "shut-down");
  EXPECT_EQ(steps[steps.size() - 2], "save folder");
  EXPECT_EQ(frames, 0);
  const std::string said = errors.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("the game data could not be loaded"), std::string::npos) << said;
  EXPECT_NE(said.find("ended in the file-error dialog over"), std::string::npos) << said;
}

TEST_F(ProgramTest, TraceSendsScriptMessagesToStandardError) {
  WriteStartGame();
  onFrame = [](TProgram&) { return false; };
  Run({"-T", "-W"});
  EXPECT_NE(errors.str().find("\"start\""), std::string::npos);
}

// Slot files as the save writer makes them: dated 2024/03/08 21:09:07.
std::vector<uint8_t> SlotFile(std::string_view utf8Caption, std::vector<uint8_t> body = {1, 2}) {
  tools::SlotFileParts parts;
  parts.caption = tools::CaptionBytes(duzaz::Utf8ToCp932(utf8Caption).value());
  parts.body = std::move(body);
  return tools::WriteSlotFile(parts);
}

std::string MenuText(const platform::Shell& shell, uint32_t id) {
  const platform::MenuEntry* entry = shell.Menu().Find(id);
  return entry != nullptr ? entry->text : "(no item)";
}

bool MenuEnabled(const platform::Shell& shell, uint32_t id) {
  const platform::MenuEntry* entry = shell.Menu().Find(id);
  return entry != nullptr && entry->enabled;
}

TEST_F(ProgramTest, SlotAndQuickLoadItemsAreCaptionedFromTheSaveFiles) {
  WriteStartGame();
  folder.Write("savedata/savedata.001", SlotFile("序章 & 夜"));
  folder.Write("savedata/savedata.101", SlotFile("クイック"));
  // Cut inside the last character: the lone lead byte shows as a replacement character.
  tools::SlotFileParts cut;
  cut.caption = tools::CaptionBytes(std::string(62, 'a') + "a\x82");
  cut.body = {1};
  folder.Write("savedata/savedata.050", tools::WriteSlotFile(cut));
  std::map<uint32_t, std::pair<std::string, bool>> items;
  onFrame = [&](TProgram&) {
    for (const uint32_t id : {42201u, 42401u, 42202u, 42402u, 42250u, 42450u, 40141u, 40142u}) {
      items[id] = {MenuText(shell, id), MenuEnabled(shell, id)};
    }
    return false;
  };
  EXPECT_EQ(Run(), ExitDone);
  const std::string first = "01: 2024/03/08 21:09:07 - 序章 && 夜";
  EXPECT_EQ(items[42201].first, first);
  EXPECT_EQ(items[42401], (std::pair{first, true}));
  EXPECT_EQ(items[42202].first, "02: - no data -");
  EXPECT_EQ(items[42402], (std::pair<std::string, bool>{"02: - no data -", false}));
  EXPECT_EQ(items[42450].first, "50: 2024/03/08 21:09:07 - " + std::string(63, 'a') + "\uFFFD");
  EXPECT_TRUE(items[42450].second);
  EXPECT_EQ(items[40141],
            (std::pair<std::string, bool>{"01: 2024/03/08 21:09:07 - クイック\tCtrl+L", true}));
  EXPECT_EQ(items[40142], (std::pair<std::string, bool>{"02: - no data -", false}));
}

TEST_F(ProgramTest, TheSaveItemsAndQuickSaveWriteTheFilesTheirCaptionsThenShow) {
  WriteStartGame();
  std::map<std::string, std::pair<std::string, bool>> seen;
  onFrame = [&](TProgram&) {
    if (frames == 10) {
      seen["save before"] = {MenuText(shell, 42203), MenuEnabled(shell, 42203)};
      shell.Post(ShellEvent::Command(42203));
      shell.Post(ShellEvent::Command(kCommandQuickSave));
    }
    if (frames == 11) {
      seen["save"] = {MenuText(shell, 42203), MenuEnabled(shell, 42203)};
      seen["load"] = {MenuText(shell, 42403), MenuEnabled(shell, 42403)};
      seen["quick"] = {MenuText(shell, 40141), MenuEnabled(shell, 40141)};
      return false;
    }
    return true;
  };
  EXPECT_EQ(Run(), ExitDone);
  EXPECT_EQ(seen["save before"], (std::pair<std::string, bool>{"03: - no data -", true}));
  ASSERT_TRUE(std::filesystem::exists(folder.Path() / "savedata" / "savedata.003"));
  ASSERT_TRUE(std::filesystem::exists(folder.Path() / "savedata" / "savedata.101"));
  const std::string file = folder.Read("savedata/savedata.003");
  const std::optional<TSaveFileInfo> info =
      InspectSaveFile(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), false);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Error, "");
  EXPECT_EQ(seen["save"].first.substr(0, 4), "03: ");
  EXPECT_EQ(seen["save"].first.find("no data"), std::string::npos);
  EXPECT_TRUE(seen["save"].second);
  EXPECT_EQ(seen["load"], seen["save"]);
  EXPECT_EQ(seen["quick"].first.substr(0, 4), "01: ");
  EXPECT_EQ(seen["quick"].first.substr(seen["quick"].first.size() - 7), "\tCtrl+L");
  EXPECT_TRUE(seen["quick"].second);
}

// Saving waits for the game's first save point (the one taken before a message): before
// it the save screen, quick save and the save slots stay greyed, though nothing else
// forbids saving.
TEST_F(ProgramTest, TheSaveItemsWaitForTheFirstSavePoint) {
  WriteGame({{"start.ocb", Module(R"(
start:
  Wait seconds=1
  Message text="こんにちは"
loop:
  Wait seconds=1
  Jump target=loop
)")}});
  std::map<int, std::vector<bool>> seen;
  onFrame = [&](TProgram&) {
    if (frames == 10 || frames == 60) {
      for (const uint32_t id : {kCommandSaveScreen, kCommandQuickSave, 42201u}) {
        seen[frames].push_back(MenuEnabled(shell, id));
      }
    }
    return frames < 60;
  };
  EXPECT_EQ(Run(), ExitDone);
  EXPECT_EQ(seen[10], (std::vector<bool>{false, false, false})) << "before the first message";
  EXPECT_EQ(seen[60], (std::vector<bool>{true, true, true})) << "at the first message";
}

// The load item of slot 4 reads file 4; Ctrl+L, the first quick-load item, file 101.
TEST_F(ProgramTest, TheLoadItemsAndCtrlLRestoreTheirFiles) {
  WriteStartGame();
  // A first run tells the sizes of the game's records.
  uint32_t capacity = 0, localsBytes = 0;
  onFrame = [&](TProgram& program) {
    capacity = gGameData.Format.Capacity;
    localsBytes = static_cast<uint32_t>(program.GameObjects.ScriptSystem.LocalsSize());
    return false;
  };
  ASSERT_EQ(Run(), ExitDone);
  // A game just started, with game variable 100 set.
  const tools::MusicObjectPlace music[] = {{0, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}};
  auto records = tools::NewGameSlotRecords(capacity, localsBytes, music);
  const float value = 42.0f;
  std::memcpy(records[0].bytes.data() + 4 * 100, &value, 4);
  const std::vector<uint8_t> file = SlotFile("続き", tools::WriteSaveBody(records));
  struct Case {
    const char* file;
    std::function<void()> choose;
  };
  const Case cases[] = {
      {"savedata/savedata.004", [&] { shell.Post(ShellEvent::Command(kCommandLoadSlot + 3)); }},
      {"savedata/savedata.101", [&] { shell.PressKey(platform::LetterKey('L'), platform::kCtrl); }},
  };
  for (const Case& c : cases) {
    folder.Write(c.file, file);
    frames = 0;
    float loaded = -1.0f;
    onFrame = [&](TProgram& program) {
      if (frames == 3) c.choose();
      if (frames < 4) return true;
      loaded = program.GameObjects.Variables.Floats()[100];
      return false;
    };
    EXPECT_EQ(Run(), ExitDone) << c.file;
    EXPECT_EQ(loaded, 42.0f) << c.file;
    std::filesystem::remove(folder.Path() / c.file);
  }
}

// Where the whole of a track starts in what the mixer played.
std::vector<size_t> TrackStarts(const platform::HeadlessSoundSink& sink,
                                const std::vector<int16_t>& track) {
  const size_t frames = track.size() / 2;
  std::vector<size_t> starts;
  for (size_t f = 0; f + frames <= sink.Frames(); ++f) {
    bool whole = true;
    for (size_t k = 0; k < frames && whole; ++k) {
      whole = sink.Left(f + k) == track[2 * k] && sink.Right(f + k) == track[2 * k + 1];
    }
    if (whole) starts.push_back(f);
  }
  return starts;
}

// "-M" plays from medium 3 with the list on it; "-N" too takes the list from the program
// folder and the first medium that holds tracks.
TEST_F(ProgramTest, WithMMusicPlaysFromTheDiscFolderAndALoopingTrackComesBackAtItsEnd) {
  WriteGame({{"start.ocb", Module("start:\n  BgmPlay name=\"song\"\nloop:\n  Wait seconds=1\n"
                                  "  Jump target=loop\n")}});
  // Left = 7 + 3 x frame, right = -1 - frame: no frame of the track is silent.
  constexpr size_t kTrackFrames = 3000;
  std::vector<int16_t> track(2 * kTrackFrames);
  for (size_t f = 0; f < kTrackFrames; ++f) {
    track[2 * f] = static_cast<int16_t>(7 + 3 * f);
    track[2 * f + 1] = static_cast<int16_t>(-static_cast<int>(f) - 1);
  }
  const struct {
    std::vector<std::string> arguments;
    const char* medium;
    const char* list;
  } cases[] = {
      {{"-W", "-M"}, "cd3", "cd3/CDDALIST"},
      {{"-W", "-M", "-N"}, "cd5", "CDDALIST"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder.Path() / "cd3");
    folder.Write(std::string(c.medium) + "/track02.wav",
                 tools::WriteWav({2, 44100, 16, tools::PcmBytes(track)}));
    folder.Write(c.list, std::string("song 2 1\n"));
    sink.ClearOutput();
    frames = 0;
    // The end of a play comes from the fill thread: the run lasts until it has been heard.
    std::vector<size_t> starts;
    onFrame = [&](TProgram&) {
      starts = TrackStarts(sink, track);
      return starts.size() < 2 && frames < 300;
    };
    EXPECT_EQ(Run(c.arguments), ExitDone) << c.medium;
    ASSERT_GE(starts.size(), 2u) << c.medium << ": mixed " << sink.Frames() << " frames";
    EXPECT_GT(starts[1], starts[0] + kTrackFrames - 1) << c.medium;
  }
}

TEST_F(ProgramTest, WithoutMTheDiscFolderIsNotPlayed) {
  WriteGame({{"start.ocb", Module("start:\n  BgmPlay name=\"song\"\nloop:\n  Wait seconds=1\n"
                                  "  Jump target=loop\n")}});
  folder.Write("cd3/track02.wav",
               tools::WriteWav({2, 44100, 16, tools::PcmBytes(std::vector<int16_t>{100, 100})}));
  folder.Write("cd3/CDDALIST", std::string("song 2 1\n"));
  onFrame = [&](TProgram&) { return frames < 5; };
  EXPECT_EQ(Run({"-W"}), ExitDone);
  EXPECT_EQ(std::count(sink.Output().begin(), sink.Output().end(), 100), 0);
}

constexpr const char* kQuitModule = R"(
start:
  Quit
loop:
  Wait seconds=1
  Jump target=loop
)";

TEST_F(ProgramTest, TheQuitInstructionAsksAsTheCloseBoxDoes) {
  for (const int answer : {1, 0}) {
    WriteGame({{"start.ocb", Module(kQuitModule)}});
    shell.ScriptDialogAnswer({answer, 0});
    frames = 0;
    onFrame = [&](TProgram&) { return frames < 20; };
    EXPECT_EQ(Run(), ExitDone) << answer;
    // "はい" ends the program at once; "いいえ" leaves the game running.
    EXPECT_EQ(frames < 20, answer == 1) << answer;
    ASSERT_FALSE(shell.ShownDialogs().empty());
    EXPECT_EQ(shell.ShownDialogs().back().id, platform::kDialogExit);
  }
  EXPECT_EQ(shell.ShownDialogs().size(), 2u);
}

TEST_F(ProgramTest, TheVoiceItemsNameTheGamesCharactersAndSwitchTheirVoices) {
  WriteStartGame();
  std::vector<std::string> names;
  bool renHeard = true, aoiHeard = false, renMarked = true, aoiMarked = false;
  onFrame = [&](TProgram& program) {
    if (frames == 2) {
      names = {MenuText(shell, kCommandVoice), MenuText(shell, kCommandVoice + 1)};
      shell.Post(ShellEvent::Command(kCommandVoice + 1));
      return true;
    }
    if (frames == 3) {
      const TSettings& s = program.Settings;
      renHeard = IsSpeakerVoiceEnabled(s, CharacterMaskOf(s, "", "ren_0012"));
      aoiHeard = IsSpeakerVoiceEnabled(s, CharacterMaskOf(s, "", "aoi_0040"));
      renMarked = shell.Menu().Find(kCommandVoice + 1)->checked;
      aoiMarked = shell.Menu().Find(kCommandVoice)->checked;
      return false;
    }
    return true;
  };
  EXPECT_EQ(Run(), ExitDone);
  EXPECT_EQ(names, (std::vector<std::string>{"アオイ", "レン"}));
  EXPECT_FALSE(renHeard);
  EXPECT_TRUE(aoiHeard);
  EXPECT_FALSE(renMarked);
  EXPECT_TRUE(aoiMarked);
}

// A loop of cut background changes without a wait: each change reads, decodes and
// composes its picture, here at 10 ms of the program's clock a read.
constexpr const char* kCutLoopModule = R"(
start:
  SetConst variable=GLO[1] op=+= value=1
  Background picture="bga" transition=1
  Jump target=start
)";

TEST_F(ProgramTest, ALoopOfCutBackgroundChangesStillGivesAFrameEvery100MsAndCloses) {
  WriteGame({{"start.ocb", Module(kCutLoopModule)}});
  const std::vector<uint8_t> picture =
      *tools::WriteSgFile(0, false, {64, 48, std::vector<uint8_t>(64 * 48 * 4, 0x80)});
  uint32_t lastFrame = clock.Milliseconds();
  SetGraphicEntryReader([&](std::string_view, std::string_view, bool) {
    clock.Advance(10);
    // A frame a second late fails the tick (the program stops ticking), so that a loop
    // that never ends its tick fails the test at once.
    if (clock.Milliseconds() - lastFrame > 1000) throw Error("no frame for a second");
    return std::optional<TFileBuffer>(picture);
  });
  std::vector<uint32_t> gaps;
  std::vector<float> counts;
  onFrame = [&](TProgram& program) {
    gaps.push_back(clock.Milliseconds() - lastFrame);
    lastFrame = clock.Milliseconds();
    if (!program.FrameLoop().Ticking()) {
      shell.Post(ShellEvent::Simple(EventKind::Quit));
      return true;
    }
    counts.push_back(program_test::Global(program, 1));
    if (frames == 10) {
      shell.ScriptDialogAnswer({1, 0});
      shell.Post(ShellEvent::Simple(EventKind::CloseRequest));
    }
    return frames < 20;
  };
  EXPECT_EQ(Run(), ExitDone);
  ResetGraphicObjects();
  for (size_t i = 0; i < gaps.size(); ++i) EXPECT_LE(gaps[i], 100u) << "frame " << i + 1;
  // The loop goes on from frame to frame.
  for (size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]) << i;
  // Closed when asked: the Exit dialog after the tenth frame.
  EXPECT_EQ(frames, 10);
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  EXPECT_EQ(shell.ShownDialogs()[0].id, platform::kDialogExit);
}

}  // namespace

// Scripts whose ticks end without a wait: a loop that the instruction budget stops, and a
// module whose code ends without a jump. Each shows a grey background and, where it has
// one, a message that a click has completed.
TEST_F(ProgramTest, TicksThatEndWithoutAWaitStillPresentTheSceneAndTheWindows) {
  constexpr std::string_view kCodeEndSaid = "から先に命令がない";
  const struct {
    const char* what;
    const char* source;
    bool message;
    const char* traced;
  } cases[] = {
      {"a loop",
       "start:\n  Background picture=\"bga\" transition=1\nloop:\n"
       "  SetConst variable=GLO[1] op=+= value=1\n  Jump target=loop\n",
       false, "待ちのない命令"},
      {"a code end", "start:\n  Background picture=\"bga\" transition=1\n", false,
       "から先に命令がない"},
      {"a loop after a message",
       "start:\n  Background picture=\"bga\" transition=1\n  Message text=\"ループ\"\nloop:\n"
       "  SetConst variable=GLO[1] op=+= value=1\n  Jump target=loop\n",
       true, "待ちのない命令"},
      {"a code end after a message",
       "start:\n  Background picture=\"bga\" transition=1\n  Message text=\"おわり\"\n", true,
       kCodeEndSaid.data()},
  };
  const std::vector<uint8_t> picture =
      *tools::WriteSgFile(0, false, {64, 48, std::vector<uint8_t>(64 * 48 * 4, 0x80)});
  SetGraphicEntryReader([&](std::string_view, std::string_view, bool) {
    return std::optional<TFileBuffer>(picture);
  });
  for (const auto& c : cases) {
    ResetForProgramStart(folder.Native());
    WriteGame({{"start.ocb", Module(c.source)}});
    errors.str("");
    frames = 0;
    uint32_t pixel = 0;
    std::vector<std::string> texts;
    onFrame = [&](TProgram& program) {
      // A click completes the message's text, a second ends its page; the script runs on.
      if (c.message && (frames == 5 || frames == 8)) Click(640, 480);
      if (frames == 20) {
        pixel = shell.Screen().Pixel(640, 480) & 0xFFFFFF;
        texts = ComposedTexts(program);
      }

      return frames < 20;
    };
    EXPECT_EQ(Run({"-T", "-W"}), ExitDone) << c.what;
    EXPECT_EQ(pixel, 0x808080u) << c.what;
    if (c.message) {
      EXPECT_FALSE(texts.empty()) << c.what;
    }
    // The budget ends every tick of the loop; the code's end is said once, as it is reached.
    const std::string said = errors.str();
    size_t times = 0;
    for (size_t at = said.find(c.traced); at != std::string::npos;
         at = said.find(c.traced, at + 1)) {
      ++times;
    }
    EXPECT_GE(times, 1u) << c.what << ": " << said;
    if (std::string_view(c.traced) == kCodeEndSaid) {
      EXPECT_EQ(times, 1u) << c.what << ": " << said;
    }
  }
  ResetGraphicObjects();
}
