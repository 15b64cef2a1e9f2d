// The headless clock: time stands still until a test (or a sleep) moves it.
#pragma once

#include <atomic>

#include "platform/clock.h"

namespace platform {

// Deterministic clock for tests. Sleeping advances the clock by the time slept, so code
// that paces itself with Sleep runs instantly and still sees the time it expects.
// Milliseconds may be read from any thread; the calendar is fixed unless a test sets it.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t startMilliseconds = 0) : now_(startMilliseconds) {}

  uint32_t Milliseconds() override { return now_.load(); }
  void Sleep(uint32_t milliseconds) override { Advance(milliseconds); }
  LocalTime Now() override { return calendar_; }
  uint64_t Counter() override { return counter_.load(); }
  uint64_t CounterFrequency() override { return 1000; }

  void Advance(uint32_t milliseconds) {
    now_.fetch_add(milliseconds);
    counter_.fetch_add(milliseconds);
  }
  void Set(uint32_t milliseconds) { now_.store(milliseconds); }
  void SetCalendar(const LocalTime& time) { calendar_ = time; }

 private:
  std::atomic<uint32_t> now_;
  std::atomic<uint64_t> counter_{0};
  LocalTime calendar_{2000, 1, 6, 1, 0, 0, 0, 0};
};

}  // namespace platform
