#include <gtest/gtest.h>

#include "foundation/input_state.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/game_host.h"
#include "graphics/compositor.h"
#include "graphics/text_layer.h"
#include "platform/headless/headless_shell.h"
#include "shell/display_mode.h"
#include "shell/movie_driver.h"
#include "shell/shell_controls.h"
#include "shell/shell_host.h"
#include "shell/window_mode.h"

namespace {

// Two starts: the first fits the index to its desktop and stores that desktop; the second,
// on another desktop, starts from what the first left.
TEST(DisplayFitting, TheIndexFollowsTheDesktopAcrossStarts) {
  struct Case {
    const char* what;
    platform::Size stored;  // the desktop of the previous start (0 x 0: none)
    int index;
    platform::Size desktop;
    int fitted;
    bool fullScreen;  // at start, not windowed and FullScreenMode clear
  };
  const Case cases[] = {
      {"too small for 1280 x 960", {0, 0}, 0, {1024, 768}, 1, true},
      {"grown past a larger desktop", {1024, 768}, 2, {1920, 1200}, 0, false},
      {"grown past a desktop the size of the client", {1024, 768}, 1, {1920, 1200}, 1, false},
      {"exactly the client", {0, 0}, 0, {1280, 960}, 0, true},
      {"grown in one direction only", {1024, 768}, 2, {1920, 768}, 2, false},
      {"smaller than every size", {0, 0}, 0, {600, 400}, 3, true},
  };
  for (const Case& c : cases) {
    TSettings settings{false};
    settings.DesktopScreenWidth = c.stored.width;
    settings.DesktopScreenHeight = c.stored.height;
    settings.SetScreenResolution(c.index);
    const platform::Size client = FitResolutionToDesktop(settings, c.desktop);
    EXPECT_EQ(settings.ScreenResolution, c.fitted) << c.what;
    EXPECT_EQ(client, ClientSizeFor(c.fitted)) << c.what;
    EXPECT_EQ(settings.DesktopScreenWidth, c.desktop.width) << c.what;
    EXPECT_EQ(settings.DesktopScreenHeight, c.desktop.height) << c.what;
    EXPECT_FALSE(ShouldStartFullScreen(settings, c.desktop, client, true)) << c.what;
    EXPECT_EQ(settings.FullScreenMode, 0) << c.what;
    EXPECT_EQ(ShouldStartFullScreen(settings, c.desktop, client, false), c.fullScreen) << c.what;
    EXPECT_EQ(settings.FullScreenMode, c.fullScreen ? 1 : 0) << c.what;
  }
}

TEST(DisplayFitting, AStoredFullScreenModeStartsInFullScreenUnlessWindowed) {
  TSettings settings{false};
  settings.FullScreenMode = 1;
  EXPECT_TRUE(ShouldStartFullScreen(settings, {1920, 1200}, {1280, 960}, false));
  EXPECT_FALSE(ShouldStartFullScreen(settings, {1920, 1200}, {1280, 960}, true));
  EXPECT_EQ(settings.FullScreenMode, 1);
}

class WindowModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    compositor.Initialize(1280, 960, 4, 16, 0, {}, 1.0f, false, &shell);
    compositor.SetWindowSize(1280, 960);
    mode.FitResolutionToDesktop();
  }
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};
  TOstrel compositor;
  TSettings settings{false};
  int marks = 0;
  TWindowMode mode{shell, settings, compositor, [this] { ++marks; }};
};

TEST_F(WindowModeTest, ToggleFollowsTheSettingAndMarks) {
  mode.ToggleFullScreen();
  EXPECT_TRUE(shell.IsFullScreen());
  EXPECT_TRUE(mode.IsFullScreen());
  EXPECT_EQ(settings.FullScreenMode, 1);
  EXPECT_EQ(marks, 1);
  mode.ToggleFullScreen();
  EXPECT_FALSE(shell.IsFullScreen());
  EXPECT_EQ(settings.FullScreenMode, 0);
  EXPECT_EQ(marks, 2);
}

TEST_F(WindowModeTest, ChangingToTheCurrentSizeDoesNothing) {
  mode.ChangeResolution(0);
  EXPECT_EQ(marks, 0);
  EXPECT_EQ(shell.ClientSize(), (platform::Size{1280, 960}));
}

TEST_F(WindowModeTest, ResolutionChangesFromFullScreen) {
  struct Case {
    int from, to;
    platform::Size desktop;
    bool fullAfter;
    int indexAfter;
    platform::Size client;
  };
  const Case cases[] = {
      {0, 2, {1920, 1080}, false, 2, {800, 600}},
      {2, 0, {1920, 1080}, true, 0, {1280, 960}},
      {2, 0, {1024, 768}, true, 1, {1024, 768}},  // fitted to 1, yet 0 was asked for
      {1, 3, {1920, 1080}, false, 3, {640, 480}},
  };
  for (const Case& c : cases) {
    shell.SetDesktopSize(c.desktop);
    settings.SetScreenResolution(c.from);
    settings.DesktopScreenWidth = c.desktop.width;
    settings.DesktopScreenHeight = c.desktop.height;
    mode.FitResolutionToDesktop();
    mode.EnterFullScreen();
    settings.FullScreenMode = 1;
    mode.ChangeResolution(c.to);
    EXPECT_EQ(mode.IsFullScreen(), c.fullAfter) << c.from << "->" << c.to;
    EXPECT_EQ(settings.FullScreenMode, c.fullAfter ? 1 : 0);
    EXPECT_EQ(settings.ScreenResolution, c.indexAfter);
    EXPECT_EQ(shell.ClientSize(), c.client);
    EXPECT_EQ(mode.ClientSize(), c.client);
    mode.LeaveFullScreen();
  }
}

TEST_F(WindowModeTest, DeactivationLeavesFullScreenAndActivationReturns) {
  // Windowed: nothing to do either way.
  mode.LeaveFullScreenOnDeactivate();
  mode.ReenterFullScreenOnActivate();
  EXPECT_FALSE(mode.IsFullScreen());
  // Full screen: left on deactivation, FullScreenMode untouched; back on activation.
  mode.ToggleFullScreen();
  mode.LeaveFullScreenOnDeactivate();
  EXPECT_FALSE(mode.IsFullScreen());
  EXPECT_EQ(settings.FullScreenMode, 1);
  mode.LeaveFullScreenOnDeactivate();  // a second loss changes nothing pending
  mode.ReenterFullScreenOnActivate();
  EXPECT_TRUE(mode.IsFullScreen());
  mode.ReenterFullScreenOnActivate();
  EXPECT_TRUE(mode.IsFullScreen());
}

TEST_F(WindowModeTest, RevealByThePointerAndEndedByLeaving) {
  shell.SetMenuBarHeight(20);
  mode.TrackFullScreenMenu(10, 5);
  EXPECT_FALSE(mode.IsMenuShown());  // windowed: no reveal
  mode.ToggleFullScreen();
  mode.TrackFullScreenMenu(10, 25);
  EXPECT_FALSE(mode.IsMenuShown());
  mode.TrackFullScreenMenu(10, 19);
  EXPECT_TRUE(mode.IsMenuShown());
  EXPECT_TRUE(shell.IsMenuOverlayShown());
  EXPECT_EQ(mode.MenuOffset(), 20);
  mode.TrackFullScreenMenu(10, 0);
  EXPECT_FALSE(mode.IsMenuShown());
  EXPECT_EQ(mode.MenuOffset(), 0);
  // Leaving full screen from the revealed bar puts the picture back in its place.
  mode.TrackFullScreenMenu(10, 3);
  ASSERT_TRUE(mode.IsMenuShown());
  mode.ToggleFullScreen();
  EXPECT_FALSE(mode.IsMenuShown());
  EXPECT_EQ(mode.MenuOffset(), 0);
  EXPECT_FALSE(shell.IsMenuOverlayShown());
}

// Where the bar lies over the picture, it shows while the pointer is within its height of
// the screen's top edge, wherever the window manager put the window's frame in full screen.
TEST_F(WindowModeTest, TheOverlaidBarFollowsThePointerAtTheScreensTopEdge) {
  shell.SetMenuBarHeight(20);
  shell.SetMenuOverlaid(true);
  mode.ToggleFullScreen();
  for (const int frameTop : {0, -20, -44, 30}) {
    shell.SetFrameOrigin({0, frameTop});
    shell.WarpPointer({500, 0});
    mode.TrackFullScreenMenu(500, 0);
    EXPECT_TRUE(mode.IsMenuShown()) << frameTop;
    EXPECT_TRUE(shell.IsMenuOverlayShown()) << frameTop;
    EXPECT_EQ(mode.MenuOffset(), 0) << frameTop;
    shell.WarpPointer({500, 19});
    mode.TrackFullScreenMenu(500, 19);
    EXPECT_TRUE(mode.IsMenuShown()) << frameTop;
    shell.WarpPointer({500, 20});
    mode.TrackFullScreenMenu(500, 20);
    EXPECT_FALSE(mode.IsMenuShown()) << frameTop;
    EXPECT_FALSE(shell.IsMenuOverlayShown()) << frameTop;
  }
}

// A desktop that refuses full screen, or changes it by its own doing, has the last word: the
// mode, FullScreenMode and the mark follow the window's real state, however it was asked for.
TEST_F(WindowModeTest, FullScreenFollowsTheDesktopsWord) {
  shell.SetMenuBarHeight(20);
  shell.SetFullScreenRefused(true);
  mode.ToggleFullScreen();
  EXPECT_EQ(settings.FullScreenMode, 1);
  ASSERT_EQ(shell.Poll()->kind, platform::EventKind::FullScreenChanged);
  const int marksBefore = marks;
  mode.FollowShellFullScreen();
  EXPECT_FALSE(mode.IsFullScreen());
  EXPECT_EQ(settings.FullScreenMode, 0);
  EXPECT_EQ(marks, marksBefore + 1);
  // Refused on reactivation too: FullScreenMode says what the window is.
  shell.SetFullScreenRefused(false);
  mode.ToggleFullScreen();
  mode.LeaveFullScreenOnDeactivate();
  shell.SetFullScreenRefused(true);
  mode.ReenterFullScreenOnActivate();
  mode.FollowShellFullScreen();
  EXPECT_FALSE(mode.IsFullScreen());
  EXPECT_EQ(settings.FullScreenMode, 0);
  // The desktop's own full screen, with the bar revealed, and its own end of it.
  shell.SetFullScreenRefused(false);
  shell.SetFullScreenByTheDesktop(true);
  mode.FollowShellFullScreen();
  EXPECT_TRUE(mode.IsFullScreen());
  EXPECT_EQ(settings.FullScreenMode, 1);
  mode.TrackFullScreenMenu(10, 3);
  ASSERT_TRUE(mode.IsMenuShown());
  shell.SetFullScreenByTheDesktop(false);
  mode.FollowShellFullScreen();
  EXPECT_FALSE(mode.IsFullScreen());
  EXPECT_FALSE(mode.IsMenuShown());
  EXPECT_EQ(mode.MenuOffset(), 0);
  EXPECT_EQ(settings.FullScreenMode, 0);
  // What the shell says already is nothing to follow.
  const int marksNow = marks;
  mode.FollowShellFullScreen();
  EXPECT_EQ(marks, marksNow);
}

TEST_F(WindowModeTest, EnteringFullScreenIsNotASwitchAfterwards) {
  mode.EnterFullScreen();
  EXPECT_FALSE(mode.IsSwitching());
  EXPECT_FALSE(mode.IsMenuShown());
}

}  // namespace

namespace {

// The controls, with the game's host of the program over them.
class ShellControlsTest : public ::testing::Test {
 protected:
  ShellControlsTest() { InstallGameHost(host); }
  ~ShellControlsTest() override { ResetGameHost(); }
  TGameCommands Game() {
    TGameCommands game;
    game.canSave = [] { return true; };
    game.slotCaption = [this](int, int, bool& hasData) {
      ++captionReads;
      hasData = false;
      return std::string("--");
    };
    return game;
  }
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};
  TSettings settings{false};
  TInputState input;
  TOstrel compositor;
  int captionReads = 0;
  int resets = 0;
  TShellControls controls{shell, clock, settings, input, compositor, Game(), [this] { ++resets; },
                          {}};
  TMovieDriver movies{shell, settings, nullptr, {}};
  TShellHost host{shell, controls, movies};
};

TEST_F(ShellControlsTest, AFrameThatChangedFullScreenModeSwitchesAndMarks) {
  compositor.Initialize(1280, 960, 4, 16, 0, {}, 1.0f, false, &shell);
  controls.StartUp();
  controls.BuildMenus({}, TFontNameList{});
  TSettings before(false);
  before.CopyFrom(settings);
  settings.FullScreenMode = 1;
  controls.AfterFrame(before, false);
  EXPECT_TRUE(shell.IsFullScreen());
  EXPECT_TRUE(shell.Menu().Find(kCommandFullScreen)->checked);
  // A frame that wrote a save refreshes every caption.
  captionReads = 0;
  controls.AfterFrame(settings, true);
  EXPECT_EQ(captionReads, 60);
  // The Alt+Enter accelerator reaches the toggle through the command table.
  controls.RunCommand(kCommandFullScreen);
  EXPECT_FALSE(shell.IsFullScreen());
  EXPECT_EQ(settings.FullScreenMode, 0);
  controls.ShutDown();
}

TEST_F(ShellControlsTest, TheGameAndTheFileLayerReachTheCursorThroughTheHooks) {
  controls.StartUp();
  GetBusyCursorHooks().busy();
  EXPECT_EQ(shell.Cursor(), platform::CursorShape::Busy);
  clock.Advance(400);
  GameHost().SetArrowCursor();
  EXPECT_EQ(shell.Cursor(), platform::CursorShape::Arrow);
  EXPECT_EQ(resets, 1);
  controls.ShutDown();
  EXPECT_FALSE(GetBusyCursorHooks().busy);
}

}  // namespace
