#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "foundation/locks.h"

namespace {

constexpr uint32_t kPatienceMs = 5000;

// A worker in the shape of a streaming thread: manual events per segment and an automatic
// quit event last, one critical section for the shared state.
TEST(Locks, AWorkerServesSegmentEventsUntilItsQuitEvent) {
  constexpr size_t kSegments = 4;
  constexpr int kRounds = 400;
  std::vector<TEvent> events(kSegments + 1);
  for (size_t i = 0; i < kSegments; ++i) {
    ASSERT_TRUE(events[i].Create(true, false));
  }
  ASSERT_TRUE(events[kSegments].Create(false, false));
  TEvent served;
  ASSERT_TRUE(served.Create(false, false));

  TCriticalSection lock;
  std::vector<int> servedPerSegment(kSegments, 0);  // guarded by lock
  std::atomic<bool> quitSeen{false};
  platform::Thread worker;
  ASSERT_TRUE(worker.Start(
      [&] {
        for (;;) {
          const platform::WaitResult r = WaitForEvents(events, kPatienceMs);
          if (r.status != platform::WaitStatus::Signalled || r.index == kSegments) {
            quitSeen = r.status == platform::WaitStatus::Signalled;
            return;
          }
          lock.Enter();
          events[r.index].Reset();
          lock.Enter();  // nested, as the service steps take the lock again
          ++servedPerSegment[r.index];
          lock.Leave();
          lock.Leave();
          served.Set();
        }
      },
      platform::ThreadPriority::AboveNormal));

  int acknowledged = 0;
  for (int round = 0; round < kRounds; ++round) {
    events[static_cast<size_t>(round) % kSegments].Set();
    if (WaitForEvents(std::span(&served, 1), kPatienceMs).status !=
        platform::WaitStatus::Signalled) {
      break;
    }
    ++acknowledged;
  }
  events[kSegments].Set();
  worker.Join();

  EXPECT_EQ(acknowledged, kRounds);
  EXPECT_TRUE(quitSeen);
  lock.Enter();
  for (int count : servedPerSegment) {
    EXPECT_EQ(count, kRounds / static_cast<int>(kSegments));
  }
  lock.Leave();
}

}  // namespace
