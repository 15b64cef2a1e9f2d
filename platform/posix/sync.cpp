// The sync service on POSIX: events and their waits on mutexes and condition
// variables, threads on std::thread with nice values for their priorities.
#include "platform/sync.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <system_error>

namespace platform {

// A thread inside WaitForAny. It is attached to every event it watches; a Set marks it
// notified and wakes it, and it then looks at the events again.
struct Event::Waiter {
  std::mutex mutex;
  std::condition_variable wake;
  bool notified = false;
  bool watched = false;  // its thread is a WatchedActivity
  bool idle = false;     // counted out of the busy watched threads while it sleeps
};

namespace {

// The watched threads that are not asleep in an unsignalled wait.
struct Quiescence {
  std::mutex mutex;
  std::condition_variable changed;
  int busy = 0;
};

Quiescence& GetQuiescence() {
  static Quiescence quiescence;
  return quiescence;
}

thread_local bool tCurrentThreadWatched = false;

void AddBusy(int delta) {
  Quiescence& q = GetQuiescence();
  std::lock_guard lock(q.mutex);
  q.busy += delta;
  if (q.busy == 0) {
    q.changed.notify_all();
  }
}

// Both under the waiter's mutex, so a Set and the sleeper agree on who counted it back.
void MarkAsleep(Event::Waiter& waiter) {
  if (waiter.watched && !waiter.idle) {
    waiter.idle = true;
    AddBusy(-1);
  }
}

void MarkAwake(Event::Waiter& waiter) {
  if (waiter.idle) {
    waiter.idle = false;
    AddBusy(1);
  }
}

}  // namespace

bool WaitForQuiescence(uint32_t timeoutMs) {
  Quiescence& q = GetQuiescence();
  std::unique_lock lock(q.mutex);
  return q.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&q] { return q.busy == 0; });
}

// What the waits need of an event's inside.
class EventWaitAccess {
 public:
  // True when the event is set; an automatic one is cleared in the same step, so two
  // waiters never both take one Set.
  static bool TryTake(Event& event) {
    std::lock_guard lock(event.mutex_);
    if (!event.set_) {
      return false;
    }
    if (event.reset_ == EventReset::Automatic) {
      event.set_ = false;
    }
    return true;
  }

  static void Attach(Event& event, Event::Waiter* waiter) {
    std::lock_guard lock(event.mutex_);
    event.waiters_.push_back(waiter);
  }

  static void Detach(Event& event, Event::Waiter* waiter) {
    std::lock_guard lock(event.mutex_);
    auto& waiters = event.waiters_;
    if (auto it = std::find(waiters.begin(), waiters.end(), waiter); it != waiters.end()) {
      waiters.erase(it);
    }
  }
};

Event::Event(EventReset reset, bool initiallySet) : set_(initiallySet), reset_(reset) {}

Event::~Event() = default;

void Event::Set() {
  // The event's mutex stays held while waking, so no waiter can detach and vanish
  // between being found here and being notified.
  std::lock_guard lock(mutex_);
  set_ = true;
  for (Waiter* waiter : waiters_) {
    {
      std::lock_guard waiterLock(waiter->mutex);
      waiter->notified = true;
      MarkAwake(*waiter);
    }
    waiter->wake.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

namespace {

bool IsWaitableList(std::span<Event* const> events) {
  return !events.empty() && events.size() <= kMaxWaitEvents &&
         std::none_of(events.begin(), events.end(), [](Event* e) { return e == nullptr; });
}

std::optional<size_t> TakeLowestSet(std::span<Event* const> events) {
  for (size_t i = 0; i < events.size(); ++i) {
    if (EventWaitAccess::TryTake(*events[i])) {
      return i;
    }
  }
  return std::nullopt;
}

// Sleeps until the waiter is notified; false when the deadline passed first.
bool SleepUntilNotified(Event::Waiter& waiter,
                        std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(waiter.mutex);
  const auto notified = [&waiter] { return waiter.notified; };
  if (!waiter.notified) {
    MarkAsleep(waiter);
  }
  bool woken = true;
  if (!deadline) {
    waiter.wake.wait(lock, notified);
  } else {
    woken = waiter.wake.wait_until(lock, *deadline, notified);
  }
  MarkAwake(waiter);
  if (woken) {
    waiter.notified = false;
  }
  return woken;
}

}  // namespace

WaitResult WaitForAny(std::span<Event* const> events, uint32_t timeoutMs) {
  if (!IsWaitableList(events)) {
    return {WaitStatus::Failed, 0};
  }
  if (auto index = TakeLowestSet(events)) {
    return {WaitStatus::Signalled, *index};
  }
  if (timeoutMs == 0) {
    return {WaitStatus::TimedOut, 0};
  }

  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeoutMs != kWaitForever) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  }
  Event::Waiter waiter;
  waiter.watched = tCurrentThreadWatched;
  for (Event* event : events) {
    EventWaitAccess::Attach(*event, &waiter);
  }
  // Attached first, looked second: a Set in between is seen by the look, a Set after it
  // notifies the waiter.
  WaitResult result{WaitStatus::TimedOut, 0};
  for (;;) {
    if (auto index = TakeLowestSet(events)) {
      result = {WaitStatus::Signalled, *index};
      break;
    }
    if (!SleepUntilNotified(waiter, deadline)) {
      break;
    }
  }
  for (Event* event : events) {
    EventWaitAccess::Detach(*event, &waiter);
  }
  return result;
}

namespace {

// Steps of the nice value away from the process's own; raising needs privileges that a
// game rarely has, and then the thread keeps the process's value.
int NiceOffset(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Lowest:
      return 4;
    case ThreadPriority::BelowNormal:
      return 2;
    case ThreadPriority::Normal:
      return 0;
    case ThreadPriority::AboveNormal:
      return -2;
    case ThreadPriority::Highest:
      return -4;
  }
  return 0;
}

}  // namespace

void SetCurrentThreadPriority(ThreadPriority priority) {
  // On Linux the nice value belongs to each thread; the main thread's id is the pid.
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (base == -1 && errno != 0) {
    return;
  }
  const int target = std::clamp(base + NiceOffset(priority), -20, 19);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), target);
}

bool Thread::StartWatched(std::function<void()> body, ThreadPriority priority) {
  if (thread_.joinable() || !body) {
    return false;
  }
  // Counted busy before it exists, so that a wait for quiescence never sees a thread that
  // is about to start as if it were asleep.
  AddBusy(1);
  const bool started = Start(
      [body = std::move(body)] {
        tCurrentThreadWatched = true;
        body();
        tCurrentThreadWatched = false;
        AddBusy(-1);
      },
      priority);
  if (!started) {
    AddBusy(-1);
  }
  return started;
}

bool Thread::Start(std::function<void()> body, ThreadPriority priority) {
  if (thread_.joinable() || !body) {
    return false;
  }
  try {
    thread_ = std::thread([body = std::move(body), priority] {
      SetCurrentThreadPriority(priority);
      body();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::Join() {
  // A thread that joins itself would wait forever; it leaves the join to its owner.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
  }
}

}  // namespace platform
