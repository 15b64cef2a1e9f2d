// The cursor table by cursor mode, the busy-cursor input rule and the movie auto-hide.
#include "shell/cursors.h"

#include <array>
#include <utility>

#include "foundation/input_state.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"

namespace {

using platform::CursorShape;

// Turns cursor requests into table indexes and passes the resulting shape to the shell. Each
// request first runs NoteCursorKind, which may ask for an input reset, then Choose, which records
// the shape in current_. While hidden_ is set the shell is left alone, so RestoreCursor can later
// show the latest request.
constexpr int kBusyEntries = 3;
constexpr int kPointerEntries = 6;
constexpr int kPointerKinds = 4;

}  // namespace

TCursors::TCursors(platform::Shell& shell, platform::Clock& clock, const TSettings& settings,
                   const TInputState& input, std::function<void()> resetInput)
    : shell_(shell),
      clock_(clock),
      settings_(settings),
      input_(input),
      resetInput_(std::move(resetInput)) {}

TCursors::~TCursors() { Uninstall(); }

void TCursors::Install() {
  SetBusyCursorHooks({[this] { SetBusyCursor(); }, [this] { SetArrowCursor(); }});
  installed_ = true;
}

void TCursors::Uninstall() {
  if (!installed_) return;
  // The hooks capture this, so the destructor must clear them; the flag keeps an object that
  // installed nothing from doing so.
  SetBusyCursorHooks({});
  installed_ = false;
}

CursorShape TCursors::Entry(int index) {
  return index >= kBusyEntries && index < kPointerEntries ? CursorShape::Busy : CursorShape::Arrow;
}

int TCursors::Mode() const {
  const int mode = settings_.CursorMode;
  return mode >= 0 && mode <= 2 ? mode : 0;
}

void TCursors::SetArrowCursor() {
  NoteCursorKind(false);
  Choose(Mode());
}

void TCursors::SetBusyCursor() {
  NoteCursorKind(true);
  Choose(kBusyEntries + Mode());
}

void TCursors::SetPointerCursor(int kind) {
  NoteCursorKind(false);
  const int k = kind >= 0 && kind < kPointerKinds ? kind : 0;
  // Mode 1 with kind 2 gives 6 + 4 * 1 + 2 = 12; the highest index is 17.
  Choose(kPointerEntries + kPointerKinds * Mode() + k);
}

// Input gathered while a busy cursor showed for long is stale: the player clicked at a
// frozen picture.
void TCursors::NoteCursorKind(bool hold) {
  const std::uint32_t now = clock_.Milliseconds();
  // Unsigned subtraction stays right when the millisecond count wraps. A repeated busy request
  // restarts the hold, so only the time since the last one counts.
  if (busyHoldStart_ && now - *busyHoldStart_ > kBusyHoldMilliseconds && resetInput_) {
    resetInput_();
  }
  busyHoldStart_ = hold ? std::optional<std::uint32_t>(now) : std::nullopt;
}

void TCursors::Choose(int entry) {
  current_ = Entry(entry);
  if (!hidden_) Show(current_);
}

void TCursors::Show(CursorShape shape) {
  // shown_ starts empty, so the first shape shown reaches the shell.
  if (shown_ == shape) return;
  shell_.SetCursor(shape);
  shown_ = shape;
}

void TCursors::AutoHideCursor(bool now) {
  if (!settings_.CursorInvisibleInMovie || hidden_) return;
  // With now set the count is skipped; otherwise the 60th call hides.
  if (!now && ++hideCount_ < kHideFrames) return;
  hidden_ = true;
  Show(CursorShape::Hidden);
  hiddenX_ = input_.X;
  hiddenY_ = input_.Y;
}

void TCursors::RestoreCursor(bool force) {
  if (hidden_ && (force || input_.X != hiddenX_ || input_.Y != hiddenY_)) {
    hidden_ = false;
    Show(current_);
  }
  hideCount_ = 0;
}
