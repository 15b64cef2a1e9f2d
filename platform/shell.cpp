// The parts of the shell service every backend shares: queue reading, invalidation, dialogs.
#include "platform/shell.h"

#include <algorithm>
#include <utility>

namespace platform {

// Turns a backend's primitives into the calls the program makes. Poll and Wait alternate Pump,
// whose handlers post, with reads of queue_; painting goes from Invalidate through TakeInvalidated
// to PaintFromBuffer, which hands PaintArea one clipped area at a time. Termination sets a flag
// and posts Quit, and RunDialog checks that flag before it wraps ShowModal in the queue's modal
// state.
bool HeldInput::IsHeld(Key key) const {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::optional<ShellEvent> Shell::Poll() {
  // What the queue holds already comes out without a pass of the toolkit: a burst of input,
  // or the timer, costs one pass when the queue runs dry, not one an event.
  if (auto event = queue_.Take(clock_.Milliseconds())) return event;
  Pump();
  return queue_.Take(clock_.Milliseconds());
}

std::optional<ShellEvent> Shell::Wait(uint32_t milliseconds) {
  const uint32_t start = clock_.Milliseconds();
  for (;;) {
    Pump();
    const uint32_t now = clock_.Milliseconds();
    // Read before the timeout test, so an event that arrives during the last Block is still
    // returned, and a wait of 0 still pumps and reads once.
    if (auto event = queue_.Take(now)) return event;
    const uint32_t waited = ElapsedMilliseconds(start, now);
    if (waited >= milliseconds) return std::nullopt;
    const uint32_t left = milliseconds - waited;
    const std::optional<uint32_t> timer = queue_.UntilTimer(now);
    // With 100 ms asked, 30 gone and the timer due in 20, this blocks 20 for the timer; were it
    // due in 90, it would block the remaining 70.
    const bool forTimer = timer && *timer <= left;
    Block(forTimer ? *timer : left, forTimer);
  }
}

void Shell::RequestTermination() {
  // Set before the post, so whoever takes the Quit already sees TerminationRequested.
  terminationRequested_ = true;
  Post(ShellEvent::Simple(EventKind::Quit));
}

void Shell::LoseDisplay() {
  // Only the first call posts a Quit, so EndSuddenly may follow an earlier LoseDisplay.
  if (std::exchange(displayLost_, true)) return;
  RequestTermination();
}

int Shell::EndSuddenly() {
  LoseDisplay();
  return suddenEnd_ ? suddenEnd_() : 1;
}

void Shell::StartTimer(uint32_t intervalMilliseconds) {
  queue_.StartTimer(intervalMilliseconds, clock_.Milliseconds());
}

void Shell::Invalidate(const Rect& clientRect) {
  const Rect clipped = clientRect.Intersect(Rect::FromSize(ClientSize()));
  if (!clipped.IsEmpty()) invalid_.push_back(clipped);
}

void Shell::InvalidateAll() {
  invalid_.clear();
  Invalidate(Rect::FromSize(ClientSize()));
}

std::vector<Rect> Shell::TakeInvalidated() { return std::exchange(invalid_, {}); }

void Shell::PaintFromBuffer(std::span<const Rect> clientRects, const PixelView32& picture,
                            int32_t offset) {
  if (!picture.IsValid()) return;
  for (const Rect& requested : clientRects) {
    const Rect area = PaintableArea(requested, ClientSize(), picture.size, offset);
    if (!area.IsEmpty()) PaintArea(area, picture, offset);
  }
}

void Shell::SetAccelerators(std::vector<Accelerator> table) {
  accelerators_ = std::move(table);
  AcceleratorsChanged();
}

std::optional<int> Shell::RunDialog(const DialogRequest& request, const DialogHooks& hooks) {
  const DialogTemplate* layout = FindDialogTemplate(dialogLayouts_, request.id);
  if (!layout || dialogOpen_ || TerminationRequested()) return std::nullopt;
  // The modal state ends with the dialog, also when a hook throws.
  struct ModalScope {
    Shell& shell;
    explicit ModalScope(Shell& s) : shell(s) {
      shell.dialogOpen_ = true;
      shell.queue_.BeginModal();
    }
    ~ModalScope() {
      // Also runs when ShowModal returns nullopt; the refusals above return before the scope
      // exists and are not counted.
      shell.queue_.EndModal(shell.clock_.Milliseconds());
      shell.dialogOpen_ = false;
      ++shell.dialogsRun_;
    }
  } scope(*this);
  return ShowModal(*layout, request, hooks);
}

std::string_view ControlText(const DialogControl& control, const DialogRequest& request) {
  // Controls with id -1 always keep the layout's text.
  if (control.id != -1) {
    for (const auto& [id, text] : request.controlTexts) {
      if (id == control.id) return text;
    }
  }
  return control.text;
}

}  // namespace platform
