// The text waits on their ticks: the reveal at each font speed, clicks, skipping, auto mode
// without a voice, forced auto and a hidden text window.
#include <gtest/gtest.h>

#include "game/framed_text.h"
#include "game/interpreter.h"
#include "game/script_run_fixture.h"
#include "script/game_state.h"

namespace {

using game_test::ScriptRunFixture;

// Ten characters, then a second page.
constexpr char kTwoPages[] = R"(
  Message text="あいうえおかきくけこ"
  Message text="さしすせそ"
stop:
  Jump target=stop
)";

struct TextWaits : ::testing::Test, ScriptRunFixture {
  bool OnSecondPage() const {
    const TFramedText* newest = gAllText.At(0);
    return newest != nullptr && newest->RawCells().size() == 5;
  }
  bool Complete() const { return gWaitMode == WaitTextComplete; }
};

TEST_F(TextWaits, FontSpeedTwoRevealsOneCharacterEveryThreeTicks) {
  settings.FontSpeed = 2;
  ASSERT_TRUE(StartScript(kTwoPages));
  Tick();
  EXPECT_EQ(Revealed(), 1);
  EXPECT_EQ(gWaitMode, WaitTextDelay);
  Tick();
  Tick();
  EXPECT_EQ(Revealed(), 1);
  Tick();
  EXPECT_EQ(Revealed(), 2);
  // Ticks 1, 4, 7, ... 28 each add one character; the next step finds nothing more to show.
  EXPECT_EQ(TicksUntil([] { return Revealed() == 10; }), 28 - 4);
  EXPECT_FALSE(Complete());
  EXPECT_EQ(TicksUntil([this] { return Complete(); }), 3);
}

TEST_F(TextWaits, AClickCompletesTheTextAndASecondClickAdvances) {
  settings.FontSpeed = 2;
  ASSERT_TRUE(StartScript(kTwoPages));
  Tick();
  Tick();
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  EXPECT_TRUE(Complete());
  Tick();
  EXPECT_EQ(Revealed(), 10);
  EXPECT_FALSE(OnSecondPage());
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  EXPECT_FALSE(OnSecondPage());  // the page ended; the next message comes in the next tick
  Tick();
  EXPECT_TRUE(OnSecondPage());
}

TEST_F(TextWaits, TheWheelAdvancesOnlyWithWheelDownOne) {
  ASSERT_TRUE(StartScript(kTwoPages));
  Tick();
  ASSERT_TRUE(Complete());
  // With WheelDown 2 the wheel opens the log instead.
  settings.WheelDown = 2;
  input.AddWheel(-1);
  Tick();
  EXPECT_TRUE(Complete());
  EXPECT_EQ(settings.LogMode, 1);
  settings.LogMode = 0;
  settings.WheelDown = 1;
  input.AddWheel(-1);
  Tick();
  EXPECT_EQ(gWaitMode, WaitNone);
}

// A click on a frame button of the window (here auto mode) is the button's: the page stays.
TEST_F(TextWaits, AWindowButtonTakesTheClick) {
  ASSERT_TRUE(StartScript(kTwoPages));
  Tick();
  ASSERT_TRUE(Complete());
  input.X = 1170;
  input.Y = 830;
  Tick();
  input.PressButton(ButtonLeft, SourceMouse);
  Tick();
  input.BeginFrame();
  input.ReleaseButton(ButtonLeft);
  Tick();
  input.BeginFrame();
  EXPECT_EQ(settings.AutoMode, 1);
  EXPECT_TRUE(Complete());
  Tick();
  EXPECT_FALSE(OnSecondPage());
  // Away from the buttons the same click turns the page.
  settings.AutoMode = 0;
  input.X = input.Y = 10;
  Tick();
  input.PressButton(ButtonLeft, SourceMouse);
  Tick();
  EXPECT_EQ(gWaitMode, WaitNone);
}

TEST_F(TextWaits, FontSpeedZeroAndSkippingCompleteInTheFirstTick) {
  ASSERT_TRUE(StartScript(kTwoPages));
  Tick();
  EXPECT_TRUE(Complete());
  EXPECT_EQ(Revealed(), 10);
}

TEST_F(TextWaits, SkipSpeedsAdvanceInTheirTicks) {
  const struct {
    int skipSpeed;
    int tick;
    uint8_t noWait;
  } cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skipSpeed);
    ScriptRunFixture run;
    run.settings.FontSpeed = 2;
    run.settings.SkipMode = 1;
    run.settings.SkipSpeed = c.skipSpeed;
    ASSERT_TRUE(run.StartScript(kTwoPages));
    run.settings.Skip = 1;
    const int advanced = run.TicksUntil([] { return gWaitMode == WaitNone; });
    EXPECT_EQ(advanced, c.tick);
    EXPECT_EQ(run.noWait, c.noWait);
  }
}

TEST_F(TextWaits, SkipModeZeroStopsAtUnreadText) {
  settings.SkipMode = 0;
  settings.SkipSpeed = 1;
  ASSERT_TRUE(StartScript(kTwoPages));
  settings.Skip = 1;
  EXPECT_EQ(TicksUntil([] { return gWaitMode == WaitNone; }, 200), 0);
  EXPECT_EQ(settings.Skip, 1);
}

TEST_F(TextWaits, ForcedAutoAdvancesInTheFiftySecondTickOfTheCompleteWait) {
  settings.TextPageSpeed = 3;
  ASSERT_TRUE(StartScript(kTwoPages));
  gForcedAuto = 1;
  // Under forced auto a character comes every 3 ticks whatever FontSpeed says.
  EXPECT_EQ(TicksUntil([this] { return Complete(); }), 31);
  EXPECT_EQ(TicksUntil([] { return gWaitMode == WaitNone; }), 52);
}

TEST_F(TextWaits, ThePageCounterWrapsAtSixHundred) {
  ASSERT_TRUE(StartScript(kTwoPages));
  for (int i = 0; i < 599; ++i) Tick();
  EXPECT_EQ(gInterpreter.PageCounter, 599);
  Tick();
  EXPECT_EQ(gInterpreter.PageCounter, 0);
  EXPECT_TRUE(Complete());
}

TEST_F(TextWaits, AHiddenTextWindowRevealsNothingUntilAClick) {
  settings.FontSpeed = 2;
  ASSERT_TRUE(StartScript(kTwoPages));
  settings.TextWindow = 0;
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(Revealed(), 0);
  EXPECT_EQ(gWaitMode, WaitTextReveal);
  // The click only shows the window again; the next one completes the text.
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  EXPECT_EQ(settings.TextWindow, 1);
  EXPECT_FALSE(Complete());
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  EXPECT_TRUE(Complete());
}

}  // namespace
