// The program on headless services: start-up and shut-down in order, the failure exits,
// full screen at start, the font fallback, a whole run closed through the Exit dialog,
// and a restart.
#include "shell/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "foundation/locks.h"
#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/sound_sink.h"
#include "platform/sync.h"
#include "script/game_state.h"
#include "tools/module_assembler.h"
#include "tools/pk_writer.h"

namespace {

using platform::EventKind;
using platform::ShellEvent;

constexpr const char* kStartModule = R"(
start:
  SetConst variable=GLO[1] op== value=1
  Message text="こんにちは"
loop:
  Wait seconds=1
  Jump target=loop
)";

std::vector<uint8_t> Module(const char* source) {
  const tools::AssemblyResult assembled = tools::AssembleModule(source);
  EXPECT_TRUE(assembled.ok()) << assembled.error;
  return tools::WriteModule(assembled.parts).bytes;
}

struct ProgramTest : ::testing::Test {
  ProgramTest() {
    ResetFileSystem();
    gGameState.Reset();
    gGameData.Reset();
    gInterpreter.Reset();
    SetProgramFolder(folder.Native());
    services.instanceName = "yomite-test-" + std::to_string(getpid());
    services.stepDone = [this](std::string_view step) {
      steps.emplace_back(step);
      // These games hold no pictures: their missing files are given up without the
      // file-error dialog the program installs at start.
      if (step == "window") SetFileErrorHandler({});
    };
    services.afterFrame = [this](TProgram& program) {
      ++frames;
      RenderInStep();
      if (onFrame) return onFrame(program);
      return frames < 5;
    };
  }
  ~ProgramTest() override { ResetFileSystem(); }

  // The mixer follows the virtual clock once the stream threads have done their work, so
  // every run sounds the same.
  void RenderInStep() {
    platform::WaitForQuiescence(5000);
    const uint32_t now = clock.Milliseconds();
    sink.Render((now - mixedUntil) * 441 / 10);
    mixedUntil = now;
  }

  void WriteGame(std::vector<tools::PkEntry> entries) {
    folder.Write("misc/script.pk", tools::WritePk(std::move(entries)).bytes);
  }
  void WriteStartGame() { WriteGame({{"start.ocb", Module(kStartModule)}}); }
  int Run(std::vector<std::string> arguments = {"-W"}) { return RunProgram(services, arguments); }

  TempFolder folder;
  platform::VirtualClock clock{5000};
  platform::HeadlessShell shell{clock};
  platform::BoxFontService fonts;
  platform::HeadlessSoundSink sink;
  std::ostringstream errors;
  TProgramServices services{clock, shell, fonts, &sink.Device(), errors, {}, {}};
  std::vector<std::string> steps;
  int frames = 0;
  uint32_t mixedUntil = 5000;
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

TEST_F(ProgramTest, TraceSendsScriptMessagesToStandardError) {
  WriteStartGame();
  onFrame = [](TProgram&) { return false; };
  Run({"-T", "-W"});
  EXPECT_NE(errors.str().find("\"start\""), std::string::npos);
}

}  // namespace
