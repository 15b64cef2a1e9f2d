// The sync service: events, waits over several events, recursive critical sections,
// threads with a best-effort priority, and the single-instance lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// A timeout that never expires.
inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
// The most events one wait may watch.
inline constexpr size_t kMaxWaitEvents = 64;

enum class EventReset {
  Manual,     // stays set until reset
  Automatic,  // the wait that returns it clears it
};

// A signalled-or-not flag that threads wait on. Set and Reset may be called from any
// thread; a waiter is woken by every Set that happens while it waits.
class Event {
 public:
  Event(EventReset reset, bool initiallySet);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event();

  void Set();
  void Reset();

  // Implementation detail of the waits: a thread waiting on this event.
  struct Waiter;

 private:
  friend class EventWaitAccess;

  std::mutex mutex_;
  bool set_;
  const EventReset reset_;
  std::vector<Waiter*> waiters_;
};

enum class WaitStatus { Signalled, TimedOut, Failed };

struct WaitResult {
  WaitStatus status = WaitStatus::Failed;
  size_t index = 0;  // the event that ended the wait, when Signalled
};

// Waits until one of `events` is set or `timeoutMs` milliseconds have passed (0 only
// looks). The lowest set index wins; an automatic event is cleared by the wait that
// returns it, a manual one stays set. Fails at once for an empty list, more than
// kMaxWaitEvents events or a null entry.
WaitResult WaitForAny(std::span<Event* const> events, uint32_t timeoutMs);

// A lock that its owning thread may enter again; each Enter needs its Leave.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

enum class ThreadPriority { Lowest, BelowNormal, Normal, AboveNormal, Highest };

// One worker thread. The destructor joins a thread that is still running.
class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { Join(); }

  // Runs `body` on a new thread at `priority`. The priority is best effort: when the
  // system refuses it (raising needs privileges) the thread runs at its default.
  // False when this object already runs a thread or no thread could be made.
  bool Start(std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
  // The same for a worker watched for quiescence: from this call until its body returns it
  // counts as busy, except while it sleeps inside WaitForAny with none of its events set
  // (the Set that wakes it counts it busy again at once, on the setting thread).
  bool StartWatched(std::function<void()> body, ThreadPriority priority);
  // Waits for the thread to end; does nothing when none runs.
  void Join();
  bool Started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

// Applies `priority` to the calling thread, best effort.
void SetCurrentThreadPriority(ThreadPriority priority);

// Waits until every watched thread sleeps in a wait that nothing has signalled, so that a
// test can drive real worker threads one deterministic step at a time. False when that
// did not happen within `timeoutMs` milliseconds.
bool WaitForQuiescence(uint32_t timeoutMs);

enum class InstanceLockStatus {
  Taken,        // this object now holds the lock
  HeldByOther,  // another holder (another process, or another object here) has it
  Unavailable,  // the system could not tell (name too long, no sockets)
};

// The key of the lock `name` for the user `user`: each user's locks are apart, as a login
// session's named objects are, so two users' copies never refuse each other.
std::string InstanceLockKey(uint32_t user, std::string_view name);

// A lock named after the program's instance that at most one holder of the same user has
// at a time. Taking it is one atomic step, and it is released when its holder closes it
// or its process dies, however it dies.
class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  ~InstanceLock() { Release(); }

  // Releases whatever this object held, then tries to take `name`.
  InstanceLockStatus Take(std::string_view name);
  void Release();
  bool Held() const { return socket_ >= 0; }

  // Whether some holder has `name` now, without taking it.
  static bool IsHeld(std::string_view name);

 private:
  int socket_ = -1;
};

}  // namespace platform
