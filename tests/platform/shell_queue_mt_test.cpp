#include <gtest/gtest.h>

#include <thread>

#include "platform/headless/headless_shell.h"

namespace {

TEST(ShellQueueThreads, PostsFromAnotherThreadArriveInOrderAndWakeTheWait) {
  platform::VirtualClock clock;
  platform::HeadlessShell shell(clock);
  constexpr uint32_t kCount = 2000;
  std::thread poster([&] {
    for (uint32_t i = 0; i < kCount; ++i)
      shell.Post(platform::ShellEvent::Notify(platform::EventKind::CdNotify, i, 0));
  });
  uint32_t expected = 0;
  // Each wait has a generous real-time bound; the test never depends on how long it takes.
  while (expected < kCount) {
    const auto e = shell.Wait(10'000);
    ASSERT_TRUE(e) << "no post after " << expected;
    ASSERT_EQ(e->param1, expected);
    ++expected;
  }
  poster.join();
  EXPECT_FALSE(shell.Poll());
}

}  // namespace
