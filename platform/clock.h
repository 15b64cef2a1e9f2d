// The clock service: a wrapping millisecond clock, short sleeps, local time and a fine counter.
#pragma once

#include <cstdint>

namespace platform {

// Local calendar time, as the capture and save code stamp it.
struct LocalTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1..12
  uint16_t dayOfWeek = 0;  // 0 = Sunday
  uint16_t day = 0;        // 1..31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t millisecond = 0;
};

// Game time is measured in u32 milliseconds that wrap after about 49.7 days; callers
// compare times only through unsigned differences (now - then), which stay right across
// the wrap.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual uint32_t Milliseconds() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Sleeps until Milliseconds() reaches `deadline`, in one wait. A deadline up to 2^31 ms
  // behind the clock has passed: the call returns at once.
  virtual void SleepUntil(uint32_t deadline) {
    const auto ahead = static_cast<int32_t>(deadline - Milliseconds());
    if (ahead > 0) Sleep(static_cast<uint32_t>(ahead));
  }
  virtual LocalTime Now() = 0;
  // A high-resolution counter and its ticks per second.
  virtual uint64_t Counter() = 0;
  virtual uint64_t CounterFrequency() = 0;
};

// Milliseconds from `then` to `now` on a wrapping clock.
constexpr uint32_t ElapsedMilliseconds(uint32_t then, uint32_t now) { return now - then; }

// The operating system's clock: monotonic milliseconds, nanosleep (absolute for a deadline),
// localtime_r.
class SystemClock final : public Clock {
 public:
  uint32_t Milliseconds() override;
  void Sleep(uint32_t milliseconds) override;
  void SleepUntil(uint32_t deadline) override;
  LocalTime Now() override;
  uint64_t Counter() override;
  uint64_t CounterFrequency() override;
};

}  // namespace platform
