/*
 * Checks TEvent, WaitForEvents and TMutex from a single thread. The event waits use a timeout of
 * 0, so their result tells the state at that moment and no test depends on timing. Mutex tests
 * share names within the process and therefore take them from UniqueName.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/locks.h"

namespace {

// The process id keeps two test runs at the same time off each other's names. Within one run the
// same text gives the same name, so each test needs its own.
std::string UniqueName(const char* what) {
  return std::string("locks-test-") + what + "-" + std::to_string(getpid());
}

TEST(TEvent, WithoutAnEventEveryOperationDoesNothing) {
  TEvent event;
  event.Set();
  event.Reset();
  event.Close();
  EXPECT_EQ(event.Handle(), nullptr);
  const std::vector<TEvent> events(1);
  EXPECT_EQ(WaitForEvents(events, 0).status, platform::WaitStatus::Failed);
}

TEST(TEvent, CreateReplacesAnOldEventAndCloseDropsIt) {
  std::vector<TEvent> events(1);
  ASSERT_TRUE(events[0].Create(true, true));
  // A manual event stays set after this wait, so the time-out below comes from the second Create
  // and not from the wait.
  EXPECT_EQ(WaitForEvents(events, 0).status, platform::WaitStatus::Signalled);
  ASSERT_TRUE(events[0].Create(true, false));
  EXPECT_EQ(WaitForEvents(events, 0).status, platform::WaitStatus::TimedOut);
  events[0].Close();
  EXPECT_EQ(events[0].Handle(), nullptr);
  EXPECT_EQ(WaitForEvents(events, 0).status, platform::WaitStatus::Failed);
}

TEST(TEvent, WaitOverAnArrayReturnsTheLowestSetAndClearsAnAutomaticOne) {
  // As the streaming threads use them: manual events per segment, an automatic quit event.
  std::vector<TEvent> events(4);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(events[i].Create(true, false));
  }
  ASSERT_TRUE(events[3].Create(false, false));
  // Set in the order 3, 2: the answer 2 shows that the index decides, not which was set first.
  events[3].Set();
  events[2].Set();
  EXPECT_EQ(WaitForEvents(events, 0).index, 2u);
  // Without this Reset the manual event would win the next wait again and hide index 3.
  events[2].Reset();
  EXPECT_EQ(WaitForEvents(events, 0).index, 3u);
  EXPECT_EQ(WaitForEvents(events, 0).status, platform::WaitStatus::TimedOut);
  EXPECT_EQ(WaitForEvents(std::vector<TEvent>(platform::kMaxWaitEvents + 1), 0).status,
            platform::WaitStatus::Failed);
}

TEST(TMutex, OpeningANameNoOneHoldsFailsAndLeavesNoHandle) {
  TMutex mutex;
  EXPECT_FALSE(mutex.Open(UniqueName("nobody")));
  EXPECT_FALSE(mutex.HasHandle());
  EXPECT_FALSE(mutex.Wait(0));
}

TEST(TMutex, CreateTakesTheNameOnceUntilClosed) {
  const std::string name = UniqueName("once");
  TMutex first;
  ASSERT_TRUE(first.Create(false, name));
  EXPECT_TRUE(first.Wait(0));

  TMutex second;
  EXPECT_FALSE(second.Create(false, name));
  EXPECT_FALSE(second.HasHandle());
  ASSERT_TRUE(second.Open(name));
  EXPECT_TRUE(second.HasHandle());
  EXPECT_FALSE(second.Wait(1000));  // another holder's mutex is never ours

  first.Release();
  first.Close();
  EXPECT_FALSE(first.HasHandle());
  // second still has its opened handle here, yet the name is gone: only the creator's handle keeps
  // it taken.
  EXPECT_FALSE(TMutex().Open(name));
  EXPECT_TRUE(second.Create(true, name));
}

TEST(TMutex, AnEmptyNameMakesNoMutex) {
  TMutex mutex;
  EXPECT_FALSE(mutex.Create(false, ""));
  EXPECT_FALSE(mutex.HasHandle());
}

}  // namespace
