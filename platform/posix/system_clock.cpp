// The real clock on POSIX: CLOCK_MONOTONIC for game time and its absolute waits,
// CLOCK_REALTIME for the calendar.
#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

// Reads the system's clocks and sleeps against them. Milliseconds, SleepUntil and Counter all
// derive from the same monotonic nanosecond count, so their values share one time base; Now alone
// reads the calendar clock. No state is kept between calls.
timespec ReadClock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return ts;
}

uint64_t Nanoseconds(const timespec& ts) {
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t SystemClock::Milliseconds() {
  // Truncation to 32 bits is the wrap game time is designed around.
  return static_cast<uint32_t>(Nanoseconds(ReadClock(CLOCK_MONOTONIC)) / 1'000'000u);
}

void SystemClock::Sleep(uint32_t milliseconds) {
  timespec request{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // An interrupted nanosleep writes the time left back into `request`, so the retry sleeps only
  // the remainder.
  while (nanosleep(&request, &request) != 0 && errno == EINTR) {
  }
}

void SystemClock::SleepUntil(uint32_t deadline) {
  const uint64_t now = Nanoseconds(ReadClock(CLOCK_MONOTONIC));
  const uint64_t nowMilliseconds = now / 1'000'000u;
  // The signed difference survives the 32-bit wrap: deadline 5 at 0xFFFFFFFB gives 10 ahead. A
  // deadline 2^31 ms or more ahead counts as past.
  const auto ahead = static_cast<int32_t>(deadline - static_cast<uint32_t>(nowMilliseconds));
  if (ahead <= 0) return;
  // The start of the millisecond at which Milliseconds() reads `deadline`.
  const uint64_t wake = (nowMilliseconds + static_cast<uint64_t>(ahead)) * 1'000'000u;
  const timespec at{static_cast<time_t>(wake / 1'000'000'000u),
                    static_cast<long>(wake % 1'000'000'000u)};
  // The wake time is absolute, so a retry adds no drift; the error is returned, not put in errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

LocalTime SystemClock::Now() {
  const timespec ts = ReadClock(CLOCK_REALTIME);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  LocalTime t;
  // tm counts years from 1900 and months from 0.
  t.year = static_cast<uint16_t>(local.tm_year + 1900);
  t.month = static_cast<uint16_t>(local.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  t.day = static_cast<uint16_t>(local.tm_mday);
  t.hour = static_cast<uint16_t>(local.tm_hour);
  t.minute = static_cast<uint16_t>(local.tm_min);
  t.second = static_cast<uint16_t>(local.tm_sec);
  // Taken from the same reading as the seconds, so the two agree.
  t.millisecond = static_cast<uint16_t>(ts.tv_nsec / 1'000'000L);
  return t;
}

uint64_t SystemClock::Counter() { return Nanoseconds(ReadClock(CLOCK_MONOTONIC)); }

// Must match the unit Counter returns.
uint64_t SystemClock::CounterFrequency() { return 1'000'000'000u; }

}  // namespace platform
