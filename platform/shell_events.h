// What the window tells the shell: input, commands, close, activation, the timer and notifications.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/geometry.h"

namespace platform {

enum class EventKind : uint8_t {
  MouseMove,   // position in client coordinates (outside the client while a button is held)
  ButtonDown,  // button, position, held mask
  ButtonUp,
  Wheel,    // notches; positive = turned away from the user
  KeyDown,  // key, auto-repeat flag
  KeyUp,
  SystemKeyDown,  // a key pressed together with Alt (or Alt itself)
  Character,      // a typed character
  Command,        // a menu or accelerator command id
  CloseRequest,   // the close box or a posted close
  Activate,
  Deactivate,   // toOwnDialog tells whether the focus went to the shell's own dialog
  Timer,        // the coalesced interval timer
  CdNotify,     // CD-audio notification, two words of payload
  MovieNotify,  // movie-engine notification
  // Full screen is not what the program last asked of the shell (a compositor that refused
  // it, or changed it by its own doing): the shell's IsFullScreen says what it is now.
  FullScreenChanged,
  Quit,
};

enum class MouseButton : uint8_t { Left, Right, Middle, Extra1, Extra2 };
inline constexpr int kMouseButtonCount = 5;
constexpr uint8_t ButtonBit(MouseButton b) {
  return static_cast<uint8_t>(1u << static_cast<int>(b));
}

// The keys the engine reacts to, and the letters the accelerator table uses. Letters keep
// their upper-case ASCII value so a table can name them plainly (see LetterKey).
enum class Key : uint16_t {
  None = 0,
  Enter,  // the main and the keypad Enter alike
  Space,
  Escape,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Control,
  Alt,
  Other,
};
constexpr Key LetterKey(char upper) { return static_cast<Key>(static_cast<uint16_t>(upper)); }

enum Modifier : uint8_t { kNoModifier = 0, kCtrl = 1, kAlt = 2, kShift = 4 };

// A key pressed together with Alt, or Alt itself: it goes out as a system key, and its
// release as nothing.
constexpr bool IsSystemKey(Key key, uint8_t modifiers) {
  return (modifiers & kAlt) != 0 || key == Key::Alt;
}

struct ShellEvent {
  EventKind kind = EventKind::Quit;
  Point position{};  // mouse events, client coordinates
  MouseButton button = MouseButton::Left;
  uint8_t heldButtons = 0;  // ButtonBit mask after the event
  float wheelNotches = 0;
  Key key = Key::None;
  bool autoRepeat = false;
  char32_t character = 0;
  uint32_t command = 0;
  bool toOwnDialog = false;
  uint32_t param1 = 0;  // notification payload
  uint32_t param2 = 0;

  static ShellEvent MouseMove(Point p, uint8_t held);
  static ShellEvent ButtonDown(MouseButton b, Point p, uint8_t held);
  static ShellEvent ButtonUp(MouseButton b, Point p, uint8_t held);
  static ShellEvent Wheel(float notches, Point p);
  static ShellEvent KeyDown(Key k, bool autoRepeat);
  static ShellEvent KeyUp(Key k);
  static ShellEvent SystemKeyDown(Key k);
  static ShellEvent Character(char32_t c);
  static ShellEvent Command(uint32_t id);
  static ShellEvent Simple(EventKind kind);  // CloseRequest, Activate, FullScreenChanged, ...
  static ShellEvent Deactivate(bool toOwnDialog);
  static ShellEvent Notify(EventKind kind, uint32_t p1, uint32_t p2);  // CdNotify, MovieNotify
};

// True for what a modal dialog lets through to the game window's queue: quit, activation
// and the CD and movie notifications. Everything else is dropped while a dialog is open.
bool SurvivesModalDialog(EventKind kind);

// The shell's event queue: posted events in order, plus one interval timer that is
// generated on demand (never queued twice, so a late reader sees one timer event however
// many periods passed). Post may be called from any thread; everything else belongs to the
// thread that runs the window.
class EventQueue {
 public:
  void Post(const ShellEvent& event);

  // The oldest posted event; when none is waiting and the timer is due at `now`, a timer event.
  std::optional<ShellEvent> Take(uint32_t now);

  // Milliseconds from `now` until the timer is due; nullopt when no timer runs (or a dialog
  // is open, when it is held back).
  std::optional<uint32_t> UntilTimer(uint32_t now) const;

  // Blocks the calling thread until something is posted or `milliseconds` of real time passed.
  bool WaitForPost(uint32_t milliseconds);

  void StartTimer(uint32_t intervalMilliseconds, uint32_t now);
  void StopTimer();

  // While a dialog is open, queued and newly posted events that the dialog does not let
  // through are dropped and no timer event is made. Leaving restarts the timer period.
  void BeginModal();
  void EndModal(uint32_t now);
  bool IsModal() const;

  bool Empty() const;
  bool Contains(EventKind kind) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<ShellEvent> events_;
  bool modal_ = false;
  std::optional<uint32_t> timerInterval_;
  uint32_t timerLast_ = 0;
};

}  // namespace platform
