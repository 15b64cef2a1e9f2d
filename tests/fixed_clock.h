// A clock that stands still at a given local time, for the dates of saved games.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace test_support {

class FixedClock final : public platform::Clock {
 public:
  FixedClock() = default;
  explicit FixedClock(platform::LocalTime at) : time(at) {}
  uint32_t Milliseconds() override { return 0; }
  void Sleep(uint32_t) override {}
  platform::LocalTime Now() override { return time; }
  uint64_t Counter() override { return 0; }
  uint64_t CounterFrequency() override { return 1; }
  platform::LocalTime time{2024, 3, 5, 8, 21, 9, 7, 123};
};

}  // namespace test_support
