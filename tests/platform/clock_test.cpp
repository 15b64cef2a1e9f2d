/*
 * Checks clock arithmetic on a 32-bit millisecond count that wraps to 0 after 0xFFFFFFFF. The
 * tests move the virtual clock themselves and so compare exact values, while the system clock runs
 * on by itself and gets lower bounds and calendar ranges.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless/virtual_clock.h"

namespace {

TEST(VirtualClock, DifferencesStayRightAcrossTheWrap) {
  platform::VirtualClock clock(0xFFFFFFF0u);
  const uint32_t start = clock.Milliseconds();
  clock.Advance(0x10);
  // 0xFFFFFFF0 + 0x10 is 2^32, which is 0 in 32 bits; unsigned subtraction of the start still
  // gives 0x10.
  EXPECT_EQ(clock.Milliseconds(), 0u);
  EXPECT_EQ(platform::ElapsedMilliseconds(start, clock.Milliseconds()), 0x10u);
  clock.Sleep(34);
  EXPECT_EQ(clock.Milliseconds(), 34u);
  // 16 ms before the wrap and 34 after it make 50.
  EXPECT_EQ(platform::ElapsedMilliseconds(start, clock.Milliseconds()), 50u);
}

TEST(VirtualClock, CounterAdvancesWithTimeInMilliseconds) {
  platform::VirtualClock clock;
  const uint64_t before = clock.Counter();
  clock.Advance(250);
  // Multiplying before dividing keeps the integer division from dropping the fraction of a second.
  EXPECT_EQ((clock.Counter() - before) * 1000 / clock.CounterFrequency(), 250u);
}

// A deadline ahead is slept to; one up to 2^31 ms behind the clock has passed already.
TEST(VirtualClock, SleepsUntilADeadlineAheadAndNotForOneThatHasPassed) {
  const struct {
    uint32_t now;
    uint32_t deadline;
    // The time expected after the call, equal to now when the deadline has passed. From 0x10 to
    // 0xFFFFFFF0 the difference read as signed is -32, so the clock stays put.
    uint32_t after;
  } cases[] = {
      {1000, 1033, 1033},
      {1000, 1000, 1000},
      {1000, 999, 1000},
      {1000, 1, 1000},
      {0xFFFFFFF0u, 0x10, 0x10},
      {0x10, 0xFFFFFFF0u, 0x10},
      {0, 0x7FFFFFFFu, 0x7FFFFFFFu},
      {0, 0x80000000u, 0},
  };
  for (const auto& c : cases) {
    platform::VirtualClock clock(c.now);
    clock.SleepUntil(c.deadline);
    EXPECT_EQ(clock.Milliseconds(), c.after) << std::hex << c.now << " until " << c.deadline;
  }
}

TEST(SystemClock, SleepsUntilTheDeadlineAndReturnsForOneThatHasPassed) {
  platform::SystemClock clock;
  const uint32_t deadline = clock.Milliseconds() + 5;
  clock.SleepUntil(deadline);
  // The signed difference keeps this check right even if the deadline lies past the wrap.
  EXPECT_GE(static_cast<int32_t>(clock.Milliseconds() - deadline), 0);
  // A deadline a second behind the clock: the call returns instead of waiting for the wrap.
  clock.SleepUntil(clock.Milliseconds() - 1000);
}

TEST(SystemClock, MovesForwardAndGivesAPlausibleCalendar) {
  platform::SystemClock clock;
  const uint32_t start = clock.Milliseconds();
  const uint64_t counterStart = clock.Counter();
  clock.Sleep(5);
  EXPECT_GE(platform::ElapsedMilliseconds(start, clock.Milliseconds()), 5u);
  // Needs a counter of at least a billion ticks a second, so 5 ms give 5,000,000.
  EXPECT_GE(clock.Counter() - counterStart, 5'000'000u);

  const platform::LocalTime now = clock.Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.dayOfWeek, 6);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.millisecond, 999);
}

}  // namespace
