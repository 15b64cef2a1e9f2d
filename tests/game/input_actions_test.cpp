// The input actions between instructions: opening the log, the hidden window shown again,
// skip and auto cancelled, and the right- and middle-click actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/backlog_viewer.h"
#include "game/framed_text.h"
#include "game/interpreter.h"
#include "game/play_stage_fixture.h"
#include "script/game_state.h"

namespace {

using game_test::PlayStage;

// The script shows one message and then circles between a long wait and a jump, so it never
// reaches its end while a test changes settings and input by hand.
constexpr char kOneMessage[] = R"(
  Message text="こんにちは"
idle:
  Wait seconds=1000
  Jump target=idle
)";

// Each test starts with the message already on screen. The constructor plays three whole frames,
// and from then on Run() calls the input actions alone, so no script instruction runs between a
// test's input and its checks. A test that needs a fresh input frame calls input.BeginFrame()
// itself.
struct InputActions : ::testing::Test, PlayStage {
  InputActions() {
    EXPECT_TRUE(Load(kOneMessage));
    settings.FontSpeed = 0;
    for (int i = 0; i < 3; ++i) Frame();
    // Sounds() hands over what was played since its last call, so this call drops the sounds of
    // the start and the first check sees only its own.
    Sounds();
  }
  void Run() {
    TTick tick = MakeTick();
    RunInputActions(tick);
  }
};

// Each row is one right click: the action number, auto mode and whether text exists, then what
// must hold afterwards. Action 0 hides the window with sound 3, but with auto mode on or no text
// it changes nothing and stays silent. Action 5 has no effect at all. LogMode is not reset between
// rows, so the first row of action 3 also needs the 1 left by action 2 to have gone back to 0.
TEST_F(InputActions, RightClickTable) {
  struct Case {
    int32_t action;
    uint8_t autoMode;
    bool window;
    std::vector<int> sounds;
    uint8_t textWindow, skip, logMode, rightHeld, saves;
  };
  const Case cases[] = {
      {0, 0, true, {3}, 0, 0, 0, 1, 0}, {0, 1, true, {}, 1, 0, 0, 1, 0},
      {0, 0, false, {}, 1, 0, 0, 1, 0}, {1, 0, true, {3}, 1, 1, 0, 0, 0},
      {1, 1, true, {3}, 1, 1, 0, 0, 0}, {2, 0, true, {}, 1, 0, 1, 1, 0},
      {2, 1, true, {}, 1, 0, 1, 1, 0},  {3, 0, true, {3}, 1, 0, 0, 1, 1},
      {3, 1, true, {3}, 1, 0, 0, 1, 1}, {5, 0, true, {}, 1, 0, 0, 1, 0},
      {5, 1, true, {}, 1, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    settings.RightClick = c.action;
    settings.AutoMode = c.autoMode;
    settings.TextWindow = 1;
    settings.Skip = 0;
    savesWritten = 0;
    // Without any framed text there is no window to hide. A new text goes back in after the run so
    // that the next row has one again.
    if (!c.window) gAllText.DeleteAll();
    input.PressButton(ButtonRight, SourceMouse);
    Run();
    if (!c.window) gAllText.InsertNewest(std::make_unique<TFramedText>());
    const std::string what = std::to_string(c.action) + " auto " + std::to_string(c.autoMode) +
                             (c.window ? "" : " hidden");
    EXPECT_EQ(Sounds(), c.sounds) << what;
    EXPECT_EQ(settings.TextWindow, c.textWindow) << what;
    EXPECT_EQ(settings.Skip, c.skip) << what;
    EXPECT_EQ(settings.LogMode, c.logMode) << what;
    // Only action 1 takes the hold away; the test of skip with a held button below shows why.
    EXPECT_EQ(input.Buttons[ButtonRight].Held, c.rightHeld) << what;
    EXPECT_EQ(savesWritten, c.saves) << what;
    input.ReleaseButton(ButtonRight);
    input.BeginFrame();
  }
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "savedata" / "savedata.101"));
}

// The first click saves and the second loads. The load must not write a save of its own, so the
// count stays at 1, and it leaves the script in WaitResume for the next tick to pick up.
TEST_F(InputActions, QuickLoadReadsTheNewestQuickSave) {
  settings.RightClick = 3;
  input.ClickButton(ButtonRight, SourceMouse);
  Run();
  input.BeginFrame();
  settings.RightClick = 4;
  input.ClickButton(ButtonRight, SourceMouse);
  Run();
  EXPECT_EQ(savesWritten, 1);
  EXPECT_EQ(gWaitMode, WaitResume);
  EXPECT_EQ(gAutoSaveCountdown, 2);
}

// A held button cancels skip, so the click that turns skip on must also clear its own Held flag.
// Otherwise the second run would end skip at once, though the player has done nothing new.
TEST_F(InputActions, TurningSkipOnKeepsItWhileTheButtonIsHeld) {
  settings.RightClick = 1;
  settings.SkipMode = 1;
  input.PressButton(ButtonRight, SourceMouse);
  Run();
  EXPECT_EQ(settings.Skip, 1);
  input.BeginFrame();
  Run();  // the right button is physically still down
  EXPECT_EQ(settings.Skip, 1);
}

// A click, a held button or a wheel step toward the player ends skip with sound 2. In the choice
// menu, the title and a movie the same input leaves skip on and plays nothing.
TEST_F(InputActions, SkipCancelAndItsExceptions) {
  settings.SkipMode = 1;
  struct Case {
    const char* what;
    int32_t waitMode;
    bool click, held, wheel;
    uint8_t skip;
  };
  for (const Case& c : {Case{"click", WaitTextComplete, true, false, false, 0},
                        Case{"held", WaitTextComplete, false, true, false, 0},
                        Case{"wheel advance", WaitTextComplete, false, false, true, 0},
                        Case{"nothing", WaitTextComplete, false, false, false, 1},
                        Case{"choice menu", WaitSelect, true, false, false, 1},
                        Case{"title", WaitTitle, true, false, false, 1},
                        Case{"movie", WaitMovie, false, true, false, 1}}) {
    settings.Skip = 1;
    settings.WheelDown = 1;
    gWaitMode = c.waitMode;
    if (c.click) input.ClickButton(ButtonLeft, SourceMouse);
    // Held is set directly so that no click comes with it and the hold is tested by itself.
    if (c.held) input.Buttons[ButtonMiddle].Held = 1;
    if (c.wheel) input.AddWheel(-1);
    Run();
    EXPECT_EQ(settings.Skip, c.skip) << c.what;
    EXPECT_EQ(Sounds(), c.skip ? std::vector<int>{} : std::vector<int>{2}) << c.what;
    input.Buttons[ButtonMiddle].Held = 0;
    input.BeginFrame();
  }
  // Inside the choice menu the right click goes straight to its action.
  settings.Skip = 1;
  settings.RightClick = 2;
  gWaitMode = WaitSelect;
  input.ClickButton(ButtonRight, SourceMouse);
  Run();
  EXPECT_EQ(settings.Skip, 1);
  EXPECT_EQ(settings.LogMode, 1);
}

// Only the lowest bit of LeftClick counts here: 1 and 3 end auto mode and use up the click, while
// 0 and 2 leave both. With 2, for example, 2 & 1 is 0, so AutoMode and Clicked both stay 1.
TEST_F(InputActions, AClickEndsAutoModeOnlyWithLeftClickBitZero) {
  for (const int32_t leftClick : {0, 1, 2, 3}) {
    settings.AutoMode = 1;
    settings.LeftClick = leftClick;
    input.ClickButton(ButtonLeft, SourceMouse);
    Run();
    EXPECT_EQ(settings.AutoMode, (leftClick & 1) ? 0 : 1) << leftClick;
    EXPECT_EQ(input.Buttons[ButtonLeft].Clicked, (leftClick & 1) ? 0 : 1) << leftClick;
    input.BeginFrame();
  }
}

// Auto mode and forced auto bring the window back by themselves, auto mode without a sound. A
// click brings it back with sound 3.
TEST_F(InputActions, AHiddenWindowComesBack) {
  settings.TextWindow = 0;
  Run();
  EXPECT_EQ(settings.TextWindow, 0);
  settings.AutoMode = 1;
  Run();
  EXPECT_EQ(settings.TextWindow, 1);
  EXPECT_EQ(Sounds(), std::vector<int>{});
  settings.AutoMode = 0;
  settings.TextWindow = 0;
  settings.RightClick = 0;
  input.ClickButton(ButtonRight, SourceMouse);
  Run();
  EXPECT_EQ(settings.TextWindow, 1);
  // The click is used up by showing the window. If it stayed, right-click action 0 could hide the
  // window again in the same run.
  EXPECT_EQ(input.Buttons[ButtonRight].Clicked, 0);
  EXPECT_EQ(Sounds(), std::vector<int>{3});
  settings.TextWindow = 0;
  gForcedAuto = 1;
  Run();
  EXPECT_EQ(settings.TextWindow, 1);
  gForcedAuto = 0;
}

// The wheel away opens the log even in a choice menu, but the up key does not. Down and the wheel
// toward the player open it only with WheelDown 2. A block or forced auto stops the wheel as well.
TEST_F(InputActions, OpeningTheLog) {
  struct Case {
    const char* what;
    float wheel;
    bool up, downHeld;
    int32_t wheelDown, waitMode;
    uint8_t block, forced, log;
  };
  for (const Case& c :
       {Case{"wheel away", 1, false, false, 1, WaitTextComplete, 0, 0, 1},
        Case{"up key", 0, true, false, 1, WaitTextComplete, 0, 0, 1},
        Case{"up key in a menu", 0, true, false, 1, WaitSelect, 0, 0, 0},
        Case{"wheel away in a menu", 1, false, false, 1, WaitSelect, 0, 0, 1},
        Case{"down held, WheelDown 2", 0, false, true, 2, WaitTextComplete, 0, 0, 1},
        Case{"wheel toward, WheelDown 2", -1, false, false, 2, WaitTextComplete, 0, 0, 1},
        Case{"wheel toward, WheelDown 1", -1, false, false, 1, WaitTextComplete, 0, 0, 0},
        Case{"blocked", 1, false, false, 1, WaitTextComplete, 1, 0, 0},
        Case{"forced auto", 1, false, false, 1, WaitTextComplete, 0, 1, 0}}) {
    settings.LogMode = 0;
    settings.WheelDown = c.wheelDown;
    gWaitMode = c.waitMode;
    gInterpreter.BlockLogMode = c.block;
    gForcedAuto = c.forced;
    input.AddWheel(c.wheel);
    if (c.up) input.PressKey(KeyUp);
    if (c.downHeld) input.Arrows[KeyDown].Held = 1;
    Run();
    EXPECT_EQ(settings.LogMode, c.log) << c.what;
    if (c.log) {
      // The step that opened the log is used up, so it cannot act a second time on the log itself.
      EXPECT_EQ(input.Wheel, 0.0f) << c.what;
    }
    input.ReleaseKey(KeyUp);
    input.Arrows[KeyDown].Held = 0;
    input.BeginFrame();
  }
  gInterpreter.BlockLogMode = 0;
  gForcedAuto = 0;
}

TEST_F(InputActions, MiddleClickTogglesTheLogWithMiddleClickOne) {
  for (const int32_t middle : {0, 1}) {
    settings.MiddleClick = middle;
    input.ClickButton(ButtonMiddle, SourceMouse);
    Run();
    EXPECT_EQ(settings.LogMode, middle) << middle;
    input.BeginFrame();
  }
  // Blocked input actions leave both buttons alone.
  gInterpreter.BlockInputActions = 1;
  settings.RightClick = 2;
  input.ClickButton(ButtonRight, SourceMouse);
  Run();
  // The loop left LogMode at 1, so 0 means that the log has closed and the blocked click has not
  // opened it again.
  EXPECT_EQ(settings.LogMode, 0);
  gInterpreter.BlockInputActions = 0;
}

}  // namespace
