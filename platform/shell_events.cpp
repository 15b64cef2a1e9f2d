// The event queue shared by every shell backend.
#include "platform/shell_events.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"

namespace platform {

// Builds events and carries them from any posting thread to the window's thread. The factories set
// only the fields their kind uses and leave the rest at their defaults. One mutex guards the
// posted events, the modal flag and the timer state; the timer is worked out from timerLast_ and
// the caller's `now` when Take finds no posted event. BeginModal and Post apply the same filter,
// so a dialog purges what waits and then refuses what comes.
ShellEvent ShellEvent::MouseMove(Point p, uint8_t held) {
  return {.kind = EventKind::MouseMove, .position = p, .heldButtons = held};
}
ShellEvent ShellEvent::ButtonDown(MouseButton b, Point p, uint8_t held) {
  return {.kind = EventKind::ButtonDown, .position = p, .button = b, .heldButtons = held};
}
ShellEvent ShellEvent::ButtonUp(MouseButton b, Point p, uint8_t held) {
  return {.kind = EventKind::ButtonUp, .position = p, .button = b, .heldButtons = held};
}
ShellEvent ShellEvent::Wheel(float notches, Point p) {
  return {.kind = EventKind::Wheel, .position = p, .wheelNotches = notches};
}
ShellEvent ShellEvent::KeyDown(Key k, bool autoRepeat) {
  return {.kind = EventKind::KeyDown, .key = k, .autoRepeat = autoRepeat};
}
ShellEvent ShellEvent::KeyUp(Key k) { return {.kind = EventKind::KeyUp, .key = k}; }
ShellEvent ShellEvent::SystemKeyDown(Key k) { return {.kind = EventKind::SystemKeyDown, .key = k}; }
ShellEvent ShellEvent::Character(char32_t c) {
  return {.kind = EventKind::Character, .character = c};
}
ShellEvent ShellEvent::Command(uint32_t id) { return {.kind = EventKind::Command, .command = id}; }
ShellEvent ShellEvent::Simple(EventKind kind) { return {.kind = kind}; }
ShellEvent ShellEvent::Deactivate(bool toOwnDialog) {
  return {.kind = EventKind::Deactivate, .toOwnDialog = toOwnDialog};
}
ShellEvent ShellEvent::Notify(EventKind kind, uint32_t p1, uint32_t p2) {
  return {.kind = kind, .param1 = p1, .param2 = p2};
}

bool SurvivesModalDialog(EventKind kind) {
  switch (kind) {
    case EventKind::Quit:
    case EventKind::Activate:
    case EventKind::Deactivate:
    case EventKind::FullScreenChanged:
    case EventKind::CdNotify:
    case EventKind::MovieNotify:
      return true;
    // A kind added later is dropped during dialogs unless it is listed above.
    default:
      return false;
  }
}

void EventQueue::Post(const ShellEvent& event) {
  {
    std::lock_guard lock(mutex_);
    // Tested under the mutex BeginModal holds while it sets the flag and purges, so no dropped
    // kind can slip in between.
    if (modal_ && !SurvivesModalDialog(event.kind)) return;
    events_.push_back(event);
  }
  posted_.notify_all();
}

std::optional<ShellEvent> EventQueue::Take(uint32_t now) {
  std::lock_guard lock(mutex_);
  // Posted events go first; a due timer waits until they run out, and timerLast_ stays put
  // meanwhile.
  if (!events_.empty()) {
    ShellEvent e = events_.front();
    events_.pop_front();
    return e;
  }
  if (modal_ || !timerInterval_) return std::nullopt;
  // With an interval of 50, timerLast_ 1000 and now 1120, elapsed is 120: one event comes out,
  // timerLast_ becomes 1100 and the next is due at 1150.
  const uint32_t elapsed = ElapsedMilliseconds(timerLast_, now);
  if (elapsed >= *timerInterval_) {
    // The periods keep their beat however late the queue is read, so a 50 ms timer read
    // every 33 ms still comes 20 times a second; periods missed together make one event.
    timerLast_ = now - elapsed % *timerInterval_;
    return ShellEvent::Simple(EventKind::Timer);
  }
  return std::nullopt;
}

std::optional<uint32_t> EventQueue::UntilTimer(uint32_t now) const {
  std::lock_guard lock(mutex_);
  if (modal_ || !timerInterval_) return std::nullopt;
  const uint32_t elapsed = ElapsedMilliseconds(timerLast_, now);
  // The test keeps the unsigned subtraction from wrapping once the timer is overdue.
  return elapsed >= *timerInterval_ ? 0 : *timerInterval_ - elapsed;
}

bool EventQueue::WaitForPost(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  // Returns at once when an event already waits. The timer does not wake it, so a caller that
  // needs the timer must limit the wait itself.
  return posted_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [this] { return !events_.empty(); });
}

void EventQueue::StartTimer(uint32_t intervalMilliseconds, uint32_t now) {
  std::lock_guard lock(mutex_);
  // Take divides by the interval, so it must not be 0.
  timerInterval_ = std::max<uint32_t>(intervalMilliseconds, 1);
  timerLast_ = now;
}

void EventQueue::StopTimer() {
  std::lock_guard lock(mutex_);
  timerInterval_.reset();
}

void EventQueue::BeginModal() {
  std::lock_guard lock(mutex_);
  // A flag, not a count: the first EndModal ends the state, so dialogs must not nest.
  modal_ = true;
  std::erase_if(events_, [](const ShellEvent& e) { return !SurvivesModalDialog(e.kind); });
}

void EventQueue::EndModal(uint32_t now) {
  std::lock_guard lock(mutex_);
  modal_ = false;
  timerLast_ = now;
}

bool EventQueue::IsModal() const {
  std::lock_guard lock(mutex_);
  return modal_;
}

// Sees posted events only; a timer that is due does not count.
bool EventQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return events_.empty();
}

bool EventQueue::Contains(EventKind kind) const {
  std::lock_guard lock(mutex_);
  return std::any_of(events_.begin(), events_.end(),
                     [kind](const ShellEvent& e) { return e.kind == kind; });
}

}  // namespace platform
