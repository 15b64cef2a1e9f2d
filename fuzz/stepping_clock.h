// The fuzz world's clock: it moves on by a fixed step at every read, so that what the game
// times on it (a tick's instructions) ends after a fixed number of reads, the same in every
// replay of an input.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace fuzz {

class SteppingClock final : public platform::Clock {
 public:
  // The work one read stands for. The interpreter reads its clock once an instruction, so a
  // tick's instruction time runs out after about a thousand of them, where the count alone
  // allows a hundred thousand.
  static constexpr uint64_t kMicrosecondsPerRead = 50;

  uint32_t Milliseconds() override { return static_cast<uint32_t>(Read() / 1000); }
  void Sleep(uint32_t milliseconds) override { microseconds_ += uint64_t{milliseconds} * 1000; }
  platform::LocalTime Now() override { return {2000, 1, 6, 1, 0, 0, 0, 0}; }
  uint64_t Counter() override { return Read(); }
  uint64_t CounterFrequency() override { return 1'000'000; }

  // Back to the start, as each input finds it.
  void Reset() { microseconds_ = 0; }

 private:
  uint64_t Read() { return microseconds_ += kMicrosecondsPerRead; }

  uint64_t microseconds_ = 0;
};

}  // namespace fuzz
