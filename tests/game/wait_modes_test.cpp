// The wait modes besides the text waits: timers, the sound wait, pans, the music position,
// flash, quake, flash in and out, oscillation, the viewport, animations, title and movie.
#include "game/wait_modes.h"

#include <gtest/gtest.h>

#include "game/interpreter.h"
#include "game/recording_host.h"
#include "game/script_run_fixture.h"
#include "script/game_state.h"

namespace {

using game_test::ScriptRunFixture;

// A stand-in for the timed-wait instruction: its seconds as ticks, or no limit for -1.
void EnterTimer(TTick&, const TScriptInstruction& instruction) {
  const float seconds = instruction.F32(4);
  gInterpreter.WaitCounter = seconds < 0 ? -1 : SecondsToTicks(seconds);
  gWaitMode = instruction.Opcode() == 0x10 ? WaitTimer : WaitTimerNoClick;
}

struct WaitModes : ::testing::Test, ScriptRunFixture {
  WaitModes() {
    SetInstructionHandler(0x10, EnterTimer);
    SetInstructionHandler(0x1C, EnterTimer);
  }
  // A script that stands still, in the given wait mode.
  void StartIn(int32_t mode, int32_t counter = 0) {
    ASSERT_TRUE(StartScript("stop:\n  Jump target=stop\n"));
    gWaitMode = mode;
    gInterpreter.WaitCounter = counter;
  }
  int TicksToEnd(int limit = 2000) {
    return TicksUntil([] { return gWaitMode == WaitNone; }, limit);
  }
  std::pair<int, int> Offset() const {
    int x = 0, y = 0;
    objects.Scene.GetOffset(x, y);
    return {x, y};
  }
};

TEST_F(WaitModes, AOneSecondWaitLastsThirtyOneTicks) {
  ASSERT_TRUE(StartScript(" Wait seconds=1\nstop:\n Jump target=stop\n"));
  EXPECT_EQ(TicksToEnd(), 31);
}

TEST_F(WaitModes, WithoutALimitTheTimerWaitsForAClickAndTheOtherForSkipping) {
  ASSERT_TRUE(StartScript(" Wait seconds=-1\nstop:\n Jump target=stop\n"));
  EXPECT_EQ(TicksToEnd(100), 0);
  input.ClickButton(ButtonLeft, SourceMouse);
  EXPECT_EQ(TicksToEnd(), 1);

  ScriptRunFixture run;
  SetInstructionHandler(0x1C, EnterTimer);
  ASSERT_TRUE(run.StartScript(" WaitNoClick seconds=-1\nstop:\n Jump target=stop\n"));
  run.input.ClickButton(ButtonLeft, SourceMouse);
  run.Tick();
  run.Tick();
  EXPECT_EQ(gWaitMode, WaitTimerNoClick);
  run.settings.Skip = 1;
  run.settings.SkipMode = 1;
  run.Tick();
  EXPECT_EQ(gWaitMode, WaitNone);
}

TEST_F(WaitModes, TheSoundWaitEndsAtOnceOnAnIdleBank) {
  StartIn(WaitSoundEffect);
  gWaitParameters.SoundLimit = 100;
  EXPECT_EQ(TicksToEnd(), 1);
}

TEST_F(WaitModes, QuakeOffsetsHalveEveryTwoTicks) {
  const int expected[] = {128, 128, -128, -128, 128, 128, -64, -64, 64, 64, -42, -42, 42};
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
    EXPECT_EQ(QuakeOffset(i), expected[i]) << i;
  }
}

TEST_F(WaitModes, AQuakeEndsAtTheOriginRunOutOrClicked) {
  StartIn(WaitQuake);
  gInterpreter.QuakeDirection = 1;
  Tick();
  EXPECT_EQ(Offset(), std::make_pair(0, 128));
  Tick();
  Tick();
  EXPECT_EQ(Offset(), std::make_pair(0, -128));
  EXPECT_EQ(TicksToEnd(), 33 - 3);
  EXPECT_EQ(Offset(), std::make_pair(0, 0));

  gInterpreter.QuakeDirection = 0;
  gWaitMode = WaitQuake;
  gInterpreter.WaitCounter = 0;
  Tick();
  EXPECT_EQ(Offset(), std::make_pair(128, 0));
  input.ClickButton(ButtonRight, SourceMouse);
  Tick();
  EXPECT_EQ(gWaitMode, WaitNone);
  EXPECT_EQ(Offset(), std::make_pair(0, 0));
}

TEST_F(WaitModes, TheFlashFadesOverThirtyOneTicksAndShowsTheEighthAtOnce) {
  StartIn(WaitFlash);
  for (int n = 1; n <= 31; ++n) {
    const uint8_t present = Tick();
    EXPECT_EQ(present, n == 8 ? 1 : 0) << n;
    ASSERT_EQ(gWaitMode, WaitFlash) << n;
  }
  Tick();
  EXPECT_EQ(gWaitMode, WaitNone);
}

// The flash covers the whole frame; its opacity falls from 63/64 to 33/64.
TEST_F(WaitModes, TheFlashFillsTheWholeFrame) {
  StartIn(WaitFlash);
  gInterpreter.FlashColour = 0xFFFFFF;
  for (int n = 1; n <= 31; ++n) {
    renderer.BeginCues(true);
    Tick();
    std::vector<TCue> fills;
    for (const TCue& cue : renderer.BuildingCues()) {
      if (cue.kind == CueFill && cue.colour == 0xFFFFFF) fills.push_back(cue);
    }
    ASSERT_EQ(fills.size(), 1u) << n;
    EXPECT_EQ(fills[0].x, 0);
    EXPECT_EQ(fills[0].y, 0);
    EXPECT_EQ(fills[0].width, 1280);
    EXPECT_EQ(fills[0].height, 960);
    EXPECT_FLOAT_EQ(fills[0].opacity, 1.0f - static_cast<float>(n) / 64.0f) << n;
    if (n != 16) continue;
    // On the painted screen, its middle tick: the black frame lit to 48/64 of white on every
    // row, at both edges and the middle.
    renderer.ComposeNow();
    const auto pixels = renderer.LockBackBuffer();
    const auto at = [&pixels](int x, int y) {
      return pixels[(static_cast<size_t>(y) * 1280 + x) * 4];
    };
    for (int y = 0; y < 960; ++y) {
      for (const int x : {0, 640, 1279}) {
        ASSERT_NEAR(at(x, y), 255 * 48 / 64, 2) << x << ", " << y;
      }
    }
  }
}

TEST(WaitEnvelope, PhasesInHoldAndOut) {
  const struct {
    int in, hold, out;
    std::vector<float> levels;
  } cases[] = {
      {2, 1, 2, {1.0f / 3, 2.0f / 3, 1, 1, 2.0f / 3, 1.0f / 3}},
      {0, 0, 0, {1}},
      {0, 2, 1, {1, 1, 1, 0.5f}},
      {-3, -1, -2, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " " << c.hold << " " << c.out);
    TWaitParameters p;
    p.FadeIn = c.in;
    p.Hold = c.hold;
    p.FadeOut = c.out;
    std::vector<float> levels;
    float level = 0;
    while (levels.size() < 100 && StepEnvelope(p, level)) levels.push_back(level);
    ASSERT_EQ(levels.size(), c.levels.size());
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_FLOAT_EQ(levels[i], c.levels[i]) << i;
  }
}

TEST(WaitEnvelope, Waves) {
  const struct {
    int wave;
    float f, e, w;
  } cases[] = {
      {0, 0.25f, 1, 1},      {0, 0.75f, 1, -1},      {1, 0.125f, 1, 0.5f}, {1, 0.375f, 1, -0.5f},
      {1, 0.625f, 1, -0.5f}, {2, 0.25f, 0.5f, 0.5f}, {2, 0.75f, 1, -1},    {7, 0.9f, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(OscillationWave(c.wave, c.f, c.e), c.w, 1e-6) << c.wave << " " << c.f;
  }
}

// The instruction's oscillation moves the scene every tick (a square wave of period six
// ticks under an envelope of three ticks in, three held, three out) and puts it back at the
// origin when it runs out or is clicked away; the script goes on in the tick it ends.
TEST_F(WaitModes, AnOscillationShakesTheSceneAndEndsAtTheOrigin) {
  ASSERT_TRUE(StartScript(R"(
  Oscillate fadeIn=0.1 hold=0.1 fadeOut=0.1 frequency=5 amplitude=30 direction=0 wave=0
stop:
  Wait seconds=-1
  Jump target=stop
)"));
  // Upward first: y = -(wave x envelope x 30), truncated.
  const int expected[] = {-7, -15, 22, 30, 30, -30, -30, -22, 15, 7};
  for (int n = 0; n < static_cast<int>(std::size(expected)); ++n) {
    Tick();
    ASSERT_EQ(gWaitMode, WaitOscillate) << n;
    EXPECT_EQ(Offset(), std::make_pair(0, expected[n])) << n;
  }
  Tick();
  EXPECT_EQ(gWaitMode, WaitTimer);
  EXPECT_EQ(Offset(), std::make_pair(0, 0));

  // Sideways (a quarter turn), broken off by a click in its second tick.
  ASSERT_TRUE(StartScript(R"(
  Oscillate fadeIn=0 hold=1 fadeOut=0 frequency=5 amplitude=30 direction=0.25 wave=0
stop:
  Wait seconds=-1
  Jump target=stop
)"));
  Tick();
  EXPECT_EQ(Offset(), std::make_pair(30, 0));
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  EXPECT_EQ(gWaitMode, WaitNone);
  EXPECT_EQ(Offset(), std::make_pair(0, 0));
}

TEST_F(WaitModes, PansMoveInIntegerStepsAfterTheirDelay) {
  StartIn(WaitPanDelay);
  gWaitParameters.PanDelay = 2;
  gWaitParameters.PanDuration = 3;
  gWaitParameters.PanEndX = 10;
  gWaitParameters.PanEndY = -5;
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 6; ++i) {
    Tick();
    const TAnimatedGraphic& background = objects.Scene.GetBackground(0);
    seen.emplace_back(background.X(), background.Y());
  }
  // Two delay ticks at the start, then 1/3, 2/3 and the whole way, and the end.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                      {0, 0}, {0, 0}, {3, -1}, {6, -3}, {10, -5}, {10, -5}}));
  EXPECT_EQ(gWaitMode, WaitNone);
}

TEST_F(WaitModes, TheViewportEasesOutAndSkippingDoesNotShortenIt) {
  StartIn(WaitViewport);
  settings.Skip = 1;
  settings.SkipMode = 1;
  TWaitParameters& p = gWaitParameters;
  p.ViewportTicks = 4;
  p.ViewportTargetX = 100;
  p.ViewportTargetY = -40;
  p.BoundsX1 = 200;
  p.BoundsY1 = 200;
  std::vector<int> xs;
  for (int i = 0; i < 4; ++i) {
    Tick();
    int x = 0, y = 0;
    objects.Scene.GetScroll(x, y);
    xs.push_back(x);
  }
  EXPECT_EQ(xs, (std::vector<int>{43, 75, 93, 100}));
  EXPECT_EQ(gWaitMode, WaitNone);
}

TEST_F(WaitModes, AnimationAndSpriteWaitsEndWhenNothingMoves) {
  StartIn(WaitBgAnimation);
  EXPECT_EQ(TicksToEnd(5), 1);
  gWaitMode = WaitSpriteAnimations;
  gInterpreter.WaitCounter = -1;
  EXPECT_EQ(TicksToEnd(5), 1);
  gWaitMode = WaitSpriteAnimations;
  gInterpreter.WaitCounter = 3;
  EXPECT_EQ(TicksToEnd(5), 1);
}

TEST_F(WaitModes, AMusicWaitOnABadObjectEndsAtOnce) {
  StartIn(WaitBgmPosition);
  gWaitParameters.MusicChannel = 99;
  gWaitParameters.MusicSeconds = 5;
  EXPECT_EQ(TicksToEnd(5), 1);
}

TEST_F(WaitModes, AClickEndsTheMovieAndDoesNotReachTheNextInstruction) {
  struct : TGameHost {
    void PlayMovie(const std::string& path, bool) override { started = path; }
    bool IsMoviePlaying() override { return true; }
    std::string started;
  } host;
  const game_test::InstalledHost installed{host};
  ASSERT_TRUE(StartScript(" Wait seconds=-1\nstop:\n Jump target=stop\n"));
  gMoviePath = "op.mpg";
  gInterpreter.NextWaitMode = WaitNone;
  gWaitMode = WaitMovieStart;
  Tick();
  EXPECT_EQ(host.started, "op.mpg");
  EXPECT_EQ(gWaitMode, WaitMovie);
  EXPECT_EQ(moviePlaying, 1);
  EXPECT_EQ(gInterpreter.BlockInputActions, 1);
  EXPECT_EQ(gInterpreter.BlockSkip, 0);
  input.PressButton(ButtonLeft, SourceMouse);
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  // The movie ended and the timer wait that follows it did not take the click.
  EXPECT_EQ(gWaitMode, WaitTimer);
  EXPECT_EQ(input.Buttons[ButtonLeft].Held, 0);
  EXPECT_EQ(input.Buttons[ButtonLeft].Clicked, 0);
}

TEST_F(WaitModes, AMovieThatFailsToStartEndsInTheFirstTick) {
  StartIn(WaitMovieStart);
  gInterpreter.NextWaitMode = WaitNone;
  Tick();
  EXPECT_EQ(gWaitMode, WaitNone);
}

TEST_F(WaitModes, AReplayedSceneReturnsToTheTitle) {
  struct : TGameHost {
    TExtrasResult RunExtras(TTick&) override {
      ++runs;
      return runs == 1 ? TExtrasResult{TExtrasResultKind::ReplayScene, "scene"} : TExtrasResult{};
    }
    int runs = 0;
  } host;
  const game_test::InstalledHost installed{host};
  WriteModule("scene",
              game_test::AssembledModule(" SetConst variable=GLO[5] op== value=1\n Return\n"));
  ASSERT_TRUE(StartScript(" Title\nstop:\n Jump target=stop\n"));
  Tick();
  // The scene ran in the title's tick and its return brought the title back at once.
  EXPECT_EQ(objects.Variables.Floats()[5], 1.0f);
  EXPECT_EQ(gWaitMode, WaitTitle);
  EXPECT_EQ(host.runs, 2);
  EXPECT_EQ(gInterpreter.TitleSequence, 0);
  EXPECT_EQ(objects.Variables.Floats()[254], 0.0f);
}

TEST_F(WaitModes, AReplayThatCannotBeCalledStaysInTheTitle) {
  struct : TGameHost {
    TExtrasResult RunExtras(TTick&) override {
      return TExtrasResult{TExtrasResultKind::ReplayScene, "missing"};
    }
    void RefuseSceneReplay(TTick&) override { ++refused; }
    int refused = 0;
  } host;
  const game_test::InstalledHost installed{host};
  ASSERT_TRUE(StartScript(" Title\nstop:\n Jump target=stop\n"));
  Tick();
  EXPECT_EQ(gWaitMode, WaitTitle);
  EXPECT_EQ(gInterpreter.TitleSequence, 0);
  EXPECT_EQ(host.refused, 1);
}

}  // namespace
