/*
 * Checks the headless shell's event queue on a virtual clock that starts at 1000 ms, so timer and
 * timeout results are exact numbers and no test sleeps. The tests post events or start the timer,
 * move time through the clock or through a wait, and compare what the queue hands back. A fixture
 * gives each test its own clock and a shell that takes its time from that clock.
 */
#include <gtest/gtest.h>

#include "dialog_layouts.h"
#include "platform/headless/headless_shell.h"

namespace {

using platform::EventKind;
using platform::ShellEvent;

class ShellQueue : public ::testing::Test {
 protected:
  ShellQueue() { shell.SetDialogLayouts(platform_test::kDialogLayouts); }
  // The clock comes before the shell because members are built in this order and the shell is
  // constructed with the clock.
  platform::VirtualClock clock{1000};
  platform::HeadlessShell shell{clock};

  // Polls until the queue is empty, so an empty result means nothing was due at the current clock
  // time.
  std::vector<EventKind> Drain() {
    std::vector<EventKind> kinds;
    while (auto e = shell.Poll()) kinds.push_back(e->kind);
    return kinds;
  }
};

TEST_F(ShellQueue, PostedEventsComeOutInOrderWithTheirFields) {
  shell.Post(ShellEvent::ButtonDown(platform::MouseButton::Extra1, {-3, 700},
                                    platform::ButtonBit(platform::MouseButton::Extra1)));
  shell.Post(ShellEvent::Wheel(-0.5f, {1, 2}));
  shell.Post(ShellEvent::KeyDown(platform::Key::Enter, true));
  shell.Post(ShellEvent::Command(40033));
  shell.Post(ShellEvent::Deactivate(true));
  shell.Post(ShellEvent::Notify(EventKind::CdNotify, 7, 9));

  auto e = shell.Poll();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, EventKind::ButtonDown);
  EXPECT_EQ(e->button, platform::MouseButton::Extra1);
  EXPECT_EQ(e->position, (platform::Point{-3, 700}));
  EXPECT_EQ(e->heldButtons, 0x08);
  e = shell.Poll();
  EXPECT_EQ(e->wheelNotches, -0.5f);
  e = shell.Poll();
  EXPECT_EQ(e->key, platform::Key::Enter);
  EXPECT_TRUE(e->autoRepeat);
  EXPECT_EQ(shell.Poll()->command, 40033u);
  EXPECT_TRUE(shell.Poll()->toOwnDialog);
  e = shell.Poll();
  EXPECT_EQ(e->param1, 7u);
  EXPECT_EQ(e->param2, 9u);
  EXPECT_FALSE(shell.Poll());
}

TEST_F(ShellQueue, TimerIsCoalescedAndComesAfterPostedEvents) {
  shell.StartTimer(50);
  EXPECT_TRUE(Drain().empty());
  // Started at 1000, the timer is due at 1050: 1049 yields nothing, 1050 yields one event.
  clock.Advance(49);
  EXPECT_TRUE(Drain().empty());
  clock.Advance(1);
  shell.Post(ShellEvent::Simple(EventKind::CloseRequest));
  EXPECT_EQ(Drain(), (std::vector{EventKind::CloseRequest, EventKind::Timer}));

  // Many periods missed still make one event; the next one comes on the timer's beat.
  clock.Advance(170);
  // 1050 + 170 = 1220 passes the beats at 1100, 1150 and 1200. The next is at 1250, not 50 ms
  // after this read.
  EXPECT_EQ(Drain(), std::vector{EventKind::Timer});
  clock.Advance(29);
  EXPECT_TRUE(Drain().empty());
  clock.Advance(1);
  EXPECT_EQ(Drain(), std::vector{EventKind::Timer});

  shell.StopTimer();
  clock.Advance(500);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(ShellQueue, TimerReadOnceAFrameKeepsItsRate) {
  // The frame loop reads the queue every 33 ms; the sound timer's fades count 50 ms a step.
  shell.StartTimer(50);
  int timers = 0;
  for (int frame = 0; frame < 90; ++frame) {
    // Steps of 33, 33 and 34 ms make 100, so 90 frames last 3000 ms and hold 3000 / 50 = 60 beats.
    // A period restarted at each read would lose some of them.
    clock.Advance(frame % 3 == 2 ? 34 : 33);
    for (const EventKind kind : Drain()) timers += kind == EventKind::Timer ? 1 : 0;
  }
  EXPECT_EQ(clock.Milliseconds(), 4000u);
  EXPECT_EQ(timers, 60);
}

TEST_F(ShellQueue, WaitJumpsTheVirtualClockToTheTimer) {
  shell.StartTimer(50);
  clock.Advance(20);
  // The timer is due 30 ms from now, well inside the timeout, so the wait ends at 1050 and not at
  // 2020.
  const auto e = shell.Wait(1000);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, EventKind::Timer);
  EXPECT_EQ(clock.Milliseconds(), 1050u);
}

TEST_F(ShellQueue, WaitGivesUpAfterItsTimeout) {
  shell.StartTimer(50);
  EXPECT_FALSE(shell.Wait(30));
  EXPECT_EQ(clock.Milliseconds(), 1030u);
  shell.StopTimer();
  // With the timer stopped nothing can fall due, so the wait uses up its whole 2 ms.
  EXPECT_FALSE(shell.Wait(2));
  EXPECT_EQ(clock.Milliseconds(), 1032u);
}

TEST_F(ShellQueue, WaitReturnsAQueuedEventAtOnce) {
  shell.Post(ShellEvent::Simple(EventKind::Quit));
  EXPECT_EQ(shell.Wait(10'000)->kind, EventKind::Quit);
  EXPECT_EQ(clock.Milliseconds(), 1000u);
}

TEST_F(ShellQueue, DialogDropsGameInputAndKeepsQuitActivationAndNotifications) {
  shell.StartTimer(50);
  shell.Post(ShellEvent::KeyDown(platform::Key::Space, false));  // queued before: dropped
  shell.Post(ShellEvent::Notify(EventKind::MovieNotify, 1, 0));  // kept
  platform::DialogHooks hooks;
  // The hook posts from inside the dialog; none of its three events may show up in the drain
  // below, not even the close request.
  hooks.idle = [&] {
    shell.Post(ShellEvent::ButtonDown(platform::MouseButton::Left, {5, 5}, 1));
    shell.Post(ShellEvent::Command(40004));
    shell.Post(ShellEvent::Simple(EventKind::CloseRequest));
  };
  shell.ScriptDialogAnswer({1, 200});
  ASSERT_EQ(shell.RunDialog({platform::kDialogExit, {}}, hooks), 1);
  shell.Post(ShellEvent::Simple(EventKind::Quit));

  // No timer either: its period starts again when the dialog ends.
  EXPECT_EQ(Drain(), (std::vector{EventKind::MovieNotify, EventKind::Deactivate,
                                  EventKind::Activate, EventKind::Quit}));
  clock.Advance(49);
  EXPECT_TRUE(Drain().empty());
  clock.Advance(1);
  EXPECT_EQ(Drain(), std::vector{EventKind::Timer});
}

}  // namespace
