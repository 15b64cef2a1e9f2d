/*
 * Tests events, critical sections and threads with real threads and real time. Workers report
 * through events or atomics, and the main thread joins them before it reads the final results.
 * Waits that should succeed get a long bound, while those meant to time out use a short one or
 * zero, which only looks at the state. The event tests compare the two reset modes: a manual event
 * stays set until reset, and an automatic one is consumed by the wait it satisfies.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/sync.h"

namespace {

using platform::Event;
using platform::EventReset;
using platform::WaitForAny;
using platform::WaitStatus;

// Generous bound for anything that should happen at once; a wait that runs out means the
// code under test lost a wake-up.
constexpr uint32_t kPatienceMs = 5000;

// Wraps a single event as a list of one, so these checks go through the same call as waits on
// several events.
platform::WaitResult WaitOne(Event& event, uint32_t timeoutMs) {
  Event* list[] = {&event};
  return WaitForAny(list, timeoutMs);
}

// Waits for a worker to report that it finished. A worker that never does is stuck in
// the code under test; the process ends with a failure rather than hang on the join.
void ExpectFinished(Event& done, const char* what) {
  if (WaitOne(done, kPatienceMs).status != WaitStatus::Signalled) {
    std::fprintf(stderr, "worker stuck: %s\n", what);
    // Ends the process at once without running destructors, which could otherwise wait for the
    // stuck thread.
    std::_Exit(1);
  }
}

TEST(Events, ManualStaysSetAutomaticIsTakenOnce) {
  struct Case {
    EventReset reset;
    WaitStatus secondLook;
  };
  for (const Case& c : {Case{EventReset::Manual, WaitStatus::Signalled},
                        Case{EventReset::Automatic, WaitStatus::TimedOut}}) {
    Event event(c.reset, false);
    EXPECT_EQ(WaitOne(event, 0).status, WaitStatus::TimedOut);
    event.Set();
    // Sets are not counted: after two of them an automatic event still satisfies just one wait.
    event.Set();  // setting a set event changes nothing
    EXPECT_EQ(WaitOne(event, 0).status, WaitStatus::Signalled);
    EXPECT_EQ(WaitOne(event, 0).status, c.secondLook);
    event.Reset();
    EXPECT_EQ(WaitOne(event, 0).status, WaitStatus::TimedOut);

    Event initiallySet(c.reset, true);
    EXPECT_EQ(WaitOne(initiallySet, 0).status, WaitStatus::Signalled);
  }
}

TEST(Events, TheLowestSetIndexWins) {
  std::array<std::unique_ptr<Event>, platform::kMaxWaitEvents> owned;
  std::array<Event*, platform::kMaxWaitEvents> list{};
  for (size_t i = 0; i < owned.size(); ++i) {
    // Odd indexes are manual and even ones automatic, so 5 and 63 stay set after winning while 40
    // is used up.
    owned[i] = std::make_unique<Event>(i % 2 ? EventReset::Manual : EventReset::Automatic, false);
    list[i] = owned[i].get();
  }
  owned[63]->Set();
  EXPECT_EQ(WaitForAny(list, 0).index, 63u);
  owned[40]->Set();
  owned[5]->Set();
  // 5 is manual: it keeps winning until reset; then 40 (automatic) once, then 63.
  EXPECT_EQ(WaitForAny(list, 0).index, 5u);
  EXPECT_EQ(WaitForAny(list, 0).index, 5u);
  owned[5]->Reset();
  // 40 is still set although 5 won twice before: a wait consumes the winner only and leaves other
  // set events as they were.
  EXPECT_EQ(WaitForAny(list, 0).index, 40u);
  EXPECT_EQ(WaitForAny(list, 0).index, 63u);
  EXPECT_EQ(WaitForAny(list, kPatienceMs).index, 63u);
}

TEST(Events, UnwaitableListsFailAtOnce) {
  // The event is set, so a list that was accepted by mistake would report a signal at once instead
  // of a failure.
  Event event(EventReset::Manual, true);
  std::vector<Event*> tooMany(platform::kMaxWaitEvents + 1, &event);
  Event* withNull[] = {&event, nullptr};
  EXPECT_EQ(WaitForAny({}, kPatienceMs).status, WaitStatus::Failed);
  EXPECT_EQ(WaitForAny(tooMany, kPatienceMs).status, WaitStatus::Failed);
  EXPECT_EQ(WaitForAny(withNull, kPatienceMs).status, WaitStatus::Failed);
}

TEST(Events, AWaitWithATimeoutEndsUnsignalled) {
  Event event(EventReset::Automatic, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitOne(event, 30).status, WaitStatus::TimedOut);
  // Only the lower bound is checked, since a busy machine may wake the thread late. The steady
  // clock cannot be set back during the wait.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Events, ASetFromAnotherThreadWakesTheWaiter) {
  for (EventReset reset : {EventReset::Manual, EventReset::Automatic}) {
    Event idle(EventReset::Manual, false);
    Event wake(reset, false);
    Event started(EventReset::Manual, false);
    std::atomic<int> status{-1};
    std::atomic<size_t> index{99};
    platform::Thread waiter;
    ASSERT_TRUE(waiter.Start([&] {
      started.Set();
      Event* list[] = {&idle, &wake};
      const auto result = WaitForAny(list, kPatienceMs);
      // Index 1 tells that the second event ended the wait; the first is never set.
      index = result.index;
      status = static_cast<int>(result.status);
    }));
    ASSERT_EQ(WaitOne(started, kPatienceMs).status, WaitStatus::Signalled);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // let it block, usually
    wake.Set();
    waiter.Join();
    EXPECT_EQ(status, static_cast<int>(WaitStatus::Signalled));
    EXPECT_EQ(index, 1u);
  }
}

TEST(Events, OneAutomaticSetReleasesExactlyOneWaiter) {
  Event event(EventReset::Automatic, false);
  std::atomic<int> signalled{0}, timedOut{0};
  std::array<platform::Thread, 2> waiters;
  for (auto& waiter : waiters) {
    ASSERT_TRUE(waiter.Start(
        [&] { (WaitOne(event, 500).status == WaitStatus::Signalled ? signalled : timedOut)++; }));
  }
  // It does not matter whether the waiters already block: the event stays set until one takes it,
  // and the other runs out its 500 ms.
  event.Set();
  for (auto& waiter : waiters) {
    waiter.Join();
  }
  EXPECT_EQ(signalled, 1);
  EXPECT_EQ(timedOut, 1);
  EXPECT_EQ(WaitOne(event, 0).status, WaitStatus::TimedOut);
}

TEST(Events, OneManualSetReleasesEveryWaiter) {
  Event event(EventReset::Manual, false);
  std::atomic<int> signalled{0};
  std::array<platform::Thread, 4> waiters;
  for (auto& waiter : waiters) {
    ASSERT_TRUE(waiter.Start([&] {
      if (WaitOne(event, kPatienceMs).status == WaitStatus::Signalled) {
        signalled++;
      }
    }));
  }
  // A waiter that arrives after this still gets through, because nobody resets the event.
  event.Set();
  for (auto& waiter : waiters) {
    waiter.Join();
  }
  EXPECT_EQ(signalled, 4);
}

TEST(Events, PingPongLosesNoWakeUp) {
  // Two threads hand a turn back and forth through automatic events, the way the
  // streaming threads and the mixer notify each other.
  constexpr int kRounds = 2000;
  Event ping(EventReset::Automatic, false), pong(EventReset::Automatic, false);
  Event quit(EventReset::Manual, false);
  std::atomic<int> answered{0};
  platform::Thread partner;
  ASSERT_TRUE(partner.Start(
      [&] {
        Event* list[] = {&quit, &ping};
        // Quit comes first in the list and so wins if both are set. Any result other than index 1
        // ends the loop, a timeout included.
        while (WaitForAny(list, kPatienceMs).index == 1) {
          answered++;
          pong.Set();
        }
      },
      platform::ThreadPriority::AboveNormal));
  int completed = 0;
  for (; completed < kRounds; ++completed) {
    // One ping is outstanding at a time, so no two sets can merge into one. A lost wake-up makes
    // the wait below run out and leaves the completed count short.
    ping.Set();
    if (WaitOne(pong, kPatienceMs).status != WaitStatus::Signalled) {
      break;
    }
  }
  // Set before the join so that the partner leaves at once and does not sit out its patience.
  quit.Set();
  partner.Join();
  EXPECT_EQ(completed, kRounds);
  EXPECT_EQ(answered, kRounds);
}

TEST(CriticalSection, TheOwnerMayEnterAgainAndOthersWaitForTheLastLeave) {
  platform::CriticalSection section;
  Event entered(EventReset::Manual, false), done(EventReset::Manual, false);
  std::atomic<bool> inside{false};
  section.Enter();
  section.Enter();  // re-entry by the owner must not block
  platform::Thread other;
  ASSERT_TRUE(other.Start([&] {
    section.Enter();
    inside = true;
    entered.Set();
    section.Leave();
    // Set after the leave, so it shows that the worker got both into and out of the section.
    done.Set();
  }));
  section.Leave();
  EXPECT_EQ(WaitOne(entered, 50).status, WaitStatus::TimedOut);  // still held once
  EXPECT_FALSE(inside);
  section.Leave();
  ExpectFinished(done, "entering a released critical section");
  other.Join();
  EXPECT_TRUE(inside);
}

TEST(CriticalSection, ExcludesOtherThreads) {
  platform::CriticalSection section;
  constexpr int kThreads = 4, kIncrements = 20000;
  long counter = 0;  // deliberately not atomic: the section alone must guard it
  std::array<platform::Thread, kThreads> workers;
  for (auto& worker : workers) {
    ASSERT_TRUE(worker.Start([&] {
      for (int i = 0; i < kIncrements; ++i) {
        section.Enter();
        // The nested pair makes the inner leave run under contention. If it released the section
        // early, or let two threads in, increments could be lost and the total would fall short of
        // 4 * 20000 = 80000.
        section.Enter();
        ++counter;
        section.Leave();
        section.Leave();
      }
    }));
  }
  for (auto& worker : workers) {
    worker.Join();
  }
  EXPECT_EQ(counter, long{kThreads} * kIncrements);
}

TEST(Threads, StartRunsTheBodyAndJoinWaitsForIt) {
  platform::Thread thread;
  EXPECT_FALSE(thread.Started());
  thread.Join();  // nothing to join
  Event release(EventReset::Manual, false);
  std::atomic<bool> ran{false};
  ASSERT_TRUE(thread.Start([&] {
    // Keeps the body running while the main thread checks that the object counts as started and
    // refuses a second start.
    WaitOne(release, kPatienceMs);
    ran = true;
  }));
  EXPECT_TRUE(thread.Started());
  EXPECT_FALSE(thread.Start([] {}));  // one thread per object
  release.Set();
  thread.Join();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(thread.Started());
  // This body captures nothing, so it does not depend on the locals that are destroyed before the
  // thread object.
  EXPECT_TRUE(thread.Start([] {}));  // a joined object may start again
}

TEST(Threads, EveryPriorityStartsAndLoweringTakesEffect) {
  using platform::ThreadPriority;
  // On Linux the nice value belongs to a thread, and the process id names the main thread; the
  // workers below query their own thread id.
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  for (ThreadPriority priority :
       {ThreadPriority::Lowest, ThreadPriority::BelowNormal, ThreadPriority::Normal,
        ThreadPriority::AboveNormal, ThreadPriority::Highest}) {
    // -100 lies outside the nice range of -20 to 19, so a changed value proves that the body ran.
    std::atomic<int> nice{-100};
    platform::Thread thread;
    ASSERT_TRUE(thread.Start([&] { nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); },
                             priority));
    thread.Join();
    if (priority == ThreadPriority::Lowest) {
      // Lowest adds 4 to the nice value, capped at 19, the largest there is. Raising a priority
      // usually needs a privilege, so for the higher levels it is enough that the thread ran.
      EXPECT_EQ(nice, std::min(base + 4, 19));
    } else if (priority == ThreadPriority::Normal) {
      EXPECT_EQ(nice, base);
    } else {
      EXPECT_NE(nice, -100);
    }
  }
}

}  // namespace
