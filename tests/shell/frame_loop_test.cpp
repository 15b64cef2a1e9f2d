// The frame loop on the virtual clock: pacing, catch-up, the caps, the clock's wrap, the
// game standing still under dialogs and popups, and a tick that throws.
#include "shell/frame_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "platform/headless/headless_shell.h"
#include "resources/dialog_layouts.h"

namespace {

using platform::EventKind;
using platform::ShellEvent;

// Records what the loop asked for; each tick may take time and ask for things.
struct RecordingWork : TFrameWork {
  // The references tie one work to one clock, shell and loop.
  // AnEarlyFrameSleepsToItsDeadlineInOneWait relies on this: it hands the work a loop of its own
  // while the fixture's loop stands idle.
  RecordingWork(platform::VirtualClock& c, platform::HeadlessShell& s, TFrameLoop& l)
      : clock(c), shell(s), loop(l) {}

  TWindowOutcome HandleEvent(const ShellEvent& event) override {
    log.push_back("event");
    if (onEvent) onEvent(event);
    return event.kind == EventKind::Quit ? TWindowOutcome::Quit : TWindowOutcome::Continue;
  }
  // The clock moves before the throw, so a broken tick still costs its time. Ticks are counted
  // from 1, so a throwOnTick of 0 matches none of them and the default throws nothing.
  bool RunTick(TTickFlags& flags) override {
    log.push_back("tick");
    ++ticks;
    clock.Advance(tickMilliseconds);
    if (throwOnTick && ticks == throwOnTick) throw Error("broken");
    flags.NoWait = noWait ? 1 : 0;
    return presentNow;
  }
  bool MoviePlaying() const override { return movie; }
  void ComposeFrame() override {
    log.push_back("compose");
    lagAtCompose.push_back(loop.Lag());
    ticksPerFrame.push_back(loop.LastFrameTicks());
  }
  // The loop waits before it paints, so the time noted here is the end of the paced frame: a 5 ms
  // tick started at 1000 is painted at 1033, not at 1005.
  void PaintFrame() override {
    log.push_back("paint");
    frameEnds.push_back(clock.Milliseconds());
  }
  // The hook runs before the count goes up, so inside it frames is the index of the frame just
  // done, 0 for the first. The stop is a Quit posted to the queue, which the loop handles on its
  // next pass. With stopAfterFrames at 0 the count never meets it, and the test has to end the run
  // another way.
  void AfterFrame(const TSettings&, bool) override {
    lagAfterFrame.push_back(loop.Lag());
    if (afterFrame) afterFrame();
    if (++frames == stopAfterFrames) shell.Post(ShellEvent::Simple(EventKind::Quit));
  }
  bool RestartRequested() const override { return restart; }

  platform::VirtualClock& clock;
  platform::HeadlessShell& shell;
  TFrameLoop& loop;
  uint32_t tickMilliseconds = 0;
  bool presentNow = false;
  bool noWait = false;
  bool movie = false;
  bool restart = false;
  int throwOnTick = 0;
  int ticks = 0;
  int frames = 0;
  int stopAfterFrames = 1;
  std::function<void()> afterFrame;
  std::function<void(const ShellEvent&)> onEvent;
  std::vector<std::string> log;
  // Signed, since catch-up can take off more than was owed and leave the lag below zero.
  std::vector<int64_t> lagAtCompose, lagAfterFrame;
  std::vector<int> ticksPerFrame;
  std::vector<uint32_t> frameEnds;
};

// The member order matters: the shell, the loop and the work hold references to members above
// them, so those must be built first. A derived fixture picks the start time through the
// constructor.
struct FrameLoopTest : ::testing::Test {
  explicit FrameLoopTest(uint32_t start = 1000) : clock(start) {
    shell.SetDialogLayouts(resources::DialogLayouts());
  }
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};
  TSettings settings{false};
  TFrameLoop loop{clock, shell, settings};
  RecordingWork work{clock, shell, loop};

  TFrameLoopEnd Run(int frames) {
    work.stopAfterFrames = frames;
    // Elapsed time and the deadline count from this mark, so it is set right before the run. The
    // frame count is not reset here; a test that runs the same work twice sets it back itself.
    loop.MarkFrameStart();
    return loop.Run(work);
  }
};

// elapsed - 34 for a frame of 33 ms or more, else 0.
TEST_F(FrameLoopTest, AFrameAddsItsTimeBeyondThirtyFourMilliseconds) {
  const struct {
    uint32_t work;
    // A 32 ms frame is filled up by the wait and leaves 0, while one of 33 ms needs no wait but is
    // measured against 34 and leaves -1.
    int64_t lag;
  } cases[] = {{20, 0}, {32, 0}, {33, -1}, {34, 0}, {50, 16}, {100, 66}};
  for (const auto& c : cases) {
    // A new work for each case starts the frame count and the lag log afresh, while the loop is
    // shared. The expected lag is that of one frame alone: the 16 left by the 50 ms case must not
    // show in the 66 of the next.
    RecordingWork one{clock, shell, loop};
    one.tickMilliseconds = c.work;
    loop.MarkFrameStart();
    loop.Run(one);
    ASSERT_EQ(one.lagAfterFrame.size(), 1u);
    EXPECT_EQ(one.lagAfterFrame[0], c.lag) << c.work << " ms";
  }
}

TEST_F(FrameLoopTest, FastFramesArePacedToThirtyThreeMilliseconds) {
  work.tickMilliseconds = 5;
  Run(3);
  ASSERT_EQ(work.frameEnds.size(), 3u);
  EXPECT_EQ(work.frameEnds[1] - work.frameEnds[0], 33u);
  EXPECT_EQ(work.frameEnds[2] - work.frameEnds[1], 33u);
}

TEST_F(FrameLoopTest, ALagOfFiftyRunsThreeTicksAndLeavesMinusSixteen) {
  // The first frame takes 84 ms: lag 50. The second runs k = 0, 1 and fails at k = 2.
  work.afterFrame = [&] { work.tickMilliseconds = 0; };
  work.tickMilliseconds = 84;
  Run(2);
  EXPECT_EQ(work.lagAfterFrame[0], 50);
  EXPECT_EQ(work.ticksPerFrame[1], 3);
  // Two thirtieths of a second, cut to 66 ms, come off the 50: 50 - 66 = -16.
  EXPECT_EQ(work.lagAtCompose[1], -16);
  // The fast second frame then drops the lag.
  EXPECT_EQ(work.lagAfterFrame[1], 0);
}

TEST_F(FrameLoopTest, AHugeLagRunsAtMostNinetyTicksAFrame) {
  work.afterFrame = [&] { work.tickMilliseconds = 0; };
  work.tickMilliseconds = 10034;  // lag 10000
  Run(2);
  EXPECT_EQ(work.lagAfterFrame[0], 10000);
  EXPECT_EQ(work.ticksPerFrame[1], TFrameLoop::kMaxTicksPerFrame);
  // 3000 ms for 90 ticks is 33 1/3 ms a tick, so lag is paid off at thirty ticks a second; a flat
  // 33 would take off only 2970. The other 7000 are still owed when the frame is composed.
  EXPECT_EQ(work.lagAtCompose[1], 10000 - 3000);
}

TEST_F(FrameLoopTest, ATickThatAsksToBeShownEndsTheTicksAndDropsTheLag) {
  // The lag of 50 would give three ticks, as above, and a 60 ms frame would add 26 to it. The
  // request to be shown cuts the ticks to one and clears what is owed.
  work.afterFrame = [&] {
    work.tickMilliseconds = 60;
    work.presentNow = true;
  };
  work.tickMilliseconds = 84;
  Run(2);
  EXPECT_EQ(work.ticksPerFrame[1], 1);
  EXPECT_EQ(work.lagAfterFrame[1], 0);
}

TEST_F(FrameLoopTest, DuringAMovieOneTickRunsAFrameAndNoWaitIsIgnored) {
  // The 200 ms frame leaves a lag of 166, enough for several ticks if the movie did not hold the
  // frame to one.
  work.afterFrame = [&] {
    work.tickMilliseconds = 0;
    work.movie = true;
    work.noWait = true;
  };
  work.tickMilliseconds = 200;
  Run(3);
  EXPECT_EQ(work.ticksPerFrame[1], 1);
  EXPECT_EQ(work.frameEnds[2] - work.frameEnds[1], 33u);
}

TEST_F(FrameLoopTest, NoWaitRunsFramesWithoutPausing) {
  work.noWait = true;
  work.tickMilliseconds = 1;
  Run(3);
  EXPECT_EQ(work.frameEnds[2] - work.frameEnds[1], 1u);
}

// The clock as the pacer sees it: the fixture's virtual clock, with every wait written down.
struct WaitLogClock final : platform::Clock {
  // Only the loop under test gets this clock. The work advances the virtual clock beneath it
  // directly, so a tick's own time stays out of the log.
  explicit WaitLogClock(platform::VirtualClock& c) : clock(c) {}
  uint32_t Milliseconds() override { return clock.Milliseconds(); }
  void Sleep(uint32_t milliseconds) override {
    waits.push_back("sleep " + std::to_string(milliseconds));
    clock.Sleep(milliseconds);
  }
  void SleepUntil(uint32_t deadline) override {
    waits.push_back("until " + std::to_string(deadline));
    clock.SleepUntil(deadline);
  }
  platform::LocalTime Now() override { return clock.Now(); }
  uint64_t Counter() override { return clock.Counter(); }
  uint64_t CounterFrequency() override { return clock.CounterFrequency(); }

  platform::VirtualClock& clock;
  std::vector<std::string> waits;
};

// A frame that is early sleeps once, to its deadline 33 ms after the last frame's start; one
// that is late or asks for no wait does not sleep.
TEST_F(FrameLoopTest, AnEarlyFrameSleepsToItsDeadlineInOneWait) {
  const struct {
    uint32_t work;
    bool noWait;
    std::vector<std::string> waits;
    uint32_t end;
  } cases[] = {
      {0, false, {"until 1033"}, 1033},
      {5, false, {"until 1033"}, 1033},
      {32, false, {"until 1033"}, 1033},
      {33, false, {}, 1033},
      {40, false, {}, 1040},
      {5, true, {}, 1005},
  };
  for (const auto& c : cases) {
    // Set back for each case, so the absolute deadline in the table holds: 1000 + 33 = 1033.
    clock.Set(1000);
    WaitLogClock waitLog{clock};
    TFrameLoop paced{waitLog, shell, settings};
    RecordingWork timed{clock, shell, paced};
    timed.tickMilliseconds = c.work;
    timed.noWait = c.noWait;
    paced.MarkFrameStart();
    paced.Run(timed);
    EXPECT_EQ(waitLog.waits, c.waits) << c.work << " ms, no wait " << c.noWait;
    ASSERT_EQ(timed.frameEnds.size(), 1u);
    EXPECT_EQ(timed.frameEnds[0], c.end) << c.work << " ms, no wait " << c.noWait;
  }
}

struct WrappingClockTest : FrameLoopTest {
  // Sixteen milliseconds before the 32-bit clock wraps, so the first deadline already lies past
  // zero: the frames are painted at 17, 50 and 83.
  WrappingClockTest() : FrameLoopTest(0xFFFFFFF0u) {}
};

TEST_F(WrappingClockTest, FramesStayPacedAcrossTheClockWrap) {
  work.tickMilliseconds = 5;
  Run(3);
  EXPECT_EQ(work.frameEnds[1] - work.frameEnds[0], 33u);
  EXPECT_EQ(work.frameEnds[2] - work.frameEnds[1], 33u);
  EXPECT_LT(work.frameEnds[2], 100u);  // wrapped
  EXPECT_EQ(work.lagAfterFrame.back(), 0);
}

TEST_F(FrameLoopTest, EveryQueuedEventIsHandledBeforeTheNextFrame) {
  for (int i = 0; i < 3; ++i) shell.Post(ShellEvent::Command(100 + i));
  Run(1);
  // The last event is the Quit posted by AfterFrame, handled on the pass after the paint.
  const std::vector<std::string> expected = {"event",   "event", "event", "tick",
                                             "compose", "paint", "event"};
  EXPECT_EQ(work.log, expected);
}

TEST_F(FrameLoopTest, AfterAModalDialogTheClockRestartsWithoutCatchUp) {
  work.onEvent = [&](const ShellEvent& event) {
    if (event.kind != EventKind::Command) return;
    // The dialog keeps the clock running for 5000 ms. Counted as frame time, they would leave a
    // lag of thousands and fill the second frame with catch-up ticks.
    shell.ScriptDialogAnswer({1, 5000});
    shell.RunDialog(platform::DialogRequest{platform::kDialogConfirm, {}}, {});
  };
  work.afterFrame = [&] {
    if (work.frames == 0) shell.Post(ShellEvent::Command(7));
  };
  Run(2);
  ASSERT_EQ(work.ticksPerFrame.size(), 2u);
  EXPECT_EQ(work.ticksPerFrame[1], 1);
  EXPECT_EQ(work.lagAfterFrame[1], 0);
}

TEST_F(FrameLoopTest, NoTickRunsWhileAMenuPopupIsOpen) {
  shell.SetMenuOpen(true);
  // The popup stays open for 3 s of timer events, then closes.
  shell.StartTimer(50);
  int timers = 0;
  work.onEvent = [&](const ShellEvent& event) {
    if (event.kind == EventKind::Timer && ++timers == 60) shell.SetMenuOpen(false);
  };
  Run(1);
  EXPECT_EQ(timers, 60);
  ASSERT_EQ(work.ticksPerFrame.size(), 1u);
  EXPECT_EQ(work.ticksPerFrame[0], 1);  // no catch-up for the 3 s under the popup
  EXPECT_EQ(work.lagAfterFrame[0], 0);
}

TEST_F(FrameLoopTest, AThrowingTickIsPaintedThenFreezesUntilARestart) {
  work.throwOnTick = 1;
  // No Quit is posted, so this run can end only through the restart.
  work.stopAfterFrames = 0;
  // With the loop frozen, a command comes and asks for a restart.
  work.afterFrame = [&] { shell.Post(ShellEvent::Command(40129)); };
  work.onEvent = [&](const ShellEvent& event) {
    if (event.kind == EventKind::Command) work.restart = true;
  };
  loop.MarkFrameStart();
  EXPECT_EQ(loop.Run(work), TFrameLoopEnd::Restart);
  EXPECT_FALSE(loop.Ticking());
  const std::vector<std::string> expected = {"tick", "compose", "paint", "event"};
  EXPECT_EQ(work.log, expected);
  // The next game run ticks again.
  work.restart = false;
  work.afterFrame = nullptr;
  work.stopAfterFrames = 1;
  // Set back so that the first frame of this run reaches the stop count. The tick count goes on
  // instead: the next tick is the second, so throwOnTick, still 1, does not match it.
  work.frames = 0;
  EXPECT_EQ(loop.Run(work), TFrameLoopEnd::Quit);
  EXPECT_TRUE(loop.Ticking());
  EXPECT_EQ(work.ticks, 2);
}

}  // namespace
