// The window procedure: pointer and key translation into the input snapshot, painting,
// the close confirmation, activation, and the hand-over of commands, timer and notifications.
#include "shell/window_procedure.h"

#include <algorithm>
#include <cmath>

#include "foundation/settings.h"
#include "graphics/compositor.h"
#include "platform/shell.h"

namespace {

using platform::EventKind;
using platform::Key;
using platform::MouseButton;
using platform::ShellEvent;

constexpr float kDesignWidth = 1280.0f;
constexpr float kDesignHeight = 960.0f;
constexpr float kSoundTimerSeconds = 0.05f;

// Client coordinates arrive as signed 16-bit values.
std::int32_t AsInt16(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }

// Scales a client coordinate to the design frame. In a client 800 wide, x 640 gives 640 * 1280 /
// 800 = 1024, and x -1 gives -1.6, cut to -1. A client without extent gives 0 instead of a
// division by zero.
std::int32_t ToDesign(std::int32_t v, float design, std::int32_t client) {
  if (client <= 0) return 0;
  return static_cast<std::int32_t>(
      std::trunc(static_cast<float>(v) * design / static_cast<float>(client)));
}

// The cast holds only while both enumerations number their buttons alike.
TInputButton InputButton(MouseButton b) { return static_cast<TInputButton>(b); }

bool InsideClient(const TWindowContext& context, platform::Point p) {
  return platform::Rect::FromSize(context.shell.ClientSize()).Contains(p);
}

// A side button counts only when it is the one middle or side button down: another of
// them held at the same time makes the press mean nothing.
bool IsLoneSideButton(MouseButton b, std::uint8_t held) {
  constexpr std::uint8_t kOthers = platform::ButtonBit(MouseButton::Middle) |
                                   platform::ButtonBit(MouseButton::Extra1) |
                                   platform::ButtonBit(MouseButton::Extra2);
  // The held mask has to include the button just pressed. Left and right are masked out, so
  // holding them does not spoil a side press.
  return (held & kOthers) == platform::ButtonBit(b);
}

void MovePointer(TWindowContext& context, platform::Point p) {
  // The menu is tracked before MenuOffset is read below, so Y already fits a bar that this very
  // move revealed or hid.
  if (!context.hooks.IsFullScreenSwitching()) {
    // A negative coordinate wraps to a large one: y -1 arrives as 65535. Where the bar pushes the
    // picture down, that is not above the bar's height, so a pointer over the client's top edge
    // does not reveal it.
    context.hooks.TrackFullScreenMenu(static_cast<std::uint16_t>(p.x),
                                      static_cast<std::uint16_t>(p.y));
  }
  const platform::Size client = context.shell.ClientSize();
  context.input.X = DesignX(p.x, client.width);
  context.input.Y = DesignY(p.y, context.hooks.MenuOffset(), client.height);
  context.hooks.RestoreCursor(false);
}

void PressMouseButton(TWindowContext& context, const ShellEvent& event) {
  // Only presses are tested against the client. Releases go through from anywhere, so a button
  // pressed inside and let go outside does not stay held.
  if (!InsideClient(context, event.position)) return;
  const bool side = event.button == MouseButton::Extra1 || event.button == MouseButton::Extra2;
  if (side && !IsLoneSideButton(event.button, event.heldButtons)) return;
  context.input.PressButton(InputButton(event.button), SourceMouse);
}

std::optional<TInputKey> InputKey(Key key) {
  switch (key) {
    case Key::Up:
      return KeyUp;
    case Key::Down:
      return KeyDown;
    case Key::Left:
      return KeyLeft;
    case Key::Right:
      return KeyRight;
    case Key::PageUp:
      return KeyPageUp;
    case Key::PageDown:
      return KeyPageDown;
    default:
      return std::nullopt;
  }
}

// Keys that stand in for mouse buttons. The key handlers ask this table before InputKey, so a key
// listed in both would act as a button.
std::optional<TInputButton> KeyButton(Key key) {
  switch (key) {
    case Key::Enter:
    case Key::Space:
      return ButtonLeft;
    case Key::Escape:
      return ButtonRight;
    default:
      return std::nullopt;
  }
}

// Holding Ctrl skips while CtrlSkip is set: its first press turns skipping on, its release
// turns it off, whoever turned it on.
void CtrlDown(TWindowContext& context, bool auto_repeat) {
  // Repeats are dropped so that skipping turned off while Ctrl is still held does not come back on
  // with the next repeat.
  if (auto_repeat || !context.settings.CtrlSkip) return;
  // Set even when skipping was already on, because the release ends it in that case too.
  context.ctrl_skip_down = true;
  // The command flips the state, so it is sent only when skipping is off; sent blindly it would
  // stop a skip already running.
  if (!context.settings.Skip) context.hooks.ToggleSkipCommand();
}

void CtrlUp(TWindowContext& context) {
  if (!context.settings.CtrlSkip) return;
  context.ctrl_skip_down = false;
  if (context.settings.Skip) context.hooks.ToggleSkipCommand();
}

void KeyDownEvent(TWindowContext& context, const ShellEvent& event) {
  if (const auto button = KeyButton(event.key)) {
    context.input.PressButton(*button, SourceKeyboard);
  } else if (const auto key = InputKey(event.key)) {
    context.input.PressKey(*key);
  } else if (event.key == Key::Control) {
    CtrlDown(context, event.autoRepeat);
  }
}

void KeyUpEvent(TWindowContext& context, const ShellEvent& event) {
  if (const auto button = KeyButton(event.key)) {
    context.input.ReleaseButton(*button);
  } else if (const auto key = InputKey(event.key)) {
    context.input.ReleaseKey(*key);
  } else if (event.key == Key::Control) {
    CtrlUp(context);
  }
}

// Unless the player turned the question off, the Exit dialog decides; its "いいえ", a
// dismissal, or a dialog that could not be shown keeps the window.
void CloseRequest(TWindowContext& context) {
  if (!context.settings.NoConfirmDialog) {
    const std::optional<int> answer = context.shell.RunDialog(
        platform::DialogRequest{platform::kDialogExit, {}}, context.hooks.ExitDialogHooks());
    // Keys and buttons may have been let go while the dialog was up, so the held state is brought
    // up to date whatever the answer was.
    ResynchroniseHeldInput(context);
    // No answer counts as 0, which keeps the window; any other number closes it.
    if (answer.value_or(0) == 0) return;
  }
  context.shell.Post(ShellEvent::Simple(EventKind::Quit));
}

// The screen saver stays off while the game window is the active one (its own dialogs
// included), as the window refuses it then.
void Activate(TWindowContext& context) {
  context.hooks.RestoreCursor(true);
  context.shell.InhibitScreenSaver(true);
  // A minimised window stops here with the pending return to full screen untouched, so a later
  // activation can still carry it out.
  if (context.shell.IsMinimized()) return;
  // Entering full screen creates the primary surface anew, so this comes before the surfaces are
  // restored.
  context.hooks.ReenterFullScreenOnActivate();
  context.compositor.RestoreSurfaces();
  context.hooks.MovieActivated();
}

void Deactivate(TWindowContext& context, bool to_own_dialog) {
  context.hooks.RestoreCursor(true);
  // Done ahead of the early return, so input held when one of the program's own dialogs opens is
  // cleared as well.
  ResynchroniseHeldInput(context);
  if (!to_own_dialog) context.shell.InhibitScreenSaver(false);
  // An own dialog leaves full screen in place and records nothing to re-enter.
  if (context.shell.IsMinimized() || to_own_dialog) return;
  context.hooks.LeaveFullScreenOnDeactivate();
}

}  // namespace

std::int32_t DesignX(std::int32_t client_x, std::int32_t client_width) {
  return ToDesign(AsInt16(client_x), kDesignWidth, client_width);
}

// Adding the offset turns a client row into a picture row, the reverse of the shift in painting.
// With offset -20 and a client 480 high, y 220 becomes 200 and then 200 * 960 / 480 = 400.
std::int32_t DesignY(std::int32_t client_y, std::int32_t offset, std::int32_t client_height) {
  return ToDesign(AsInt16(client_y) + offset, kDesignHeight, client_height);
}

// Handles one event and answers Quit only for the Quit event. An accepted close request merely
// posts that event, so the loop sees Continue first and ends on a later call.
TWindowOutcome MainWindowProc(TWindowContext& context, const ShellEvent& event) {
  TInputState& input = context.input;
  switch (event.kind) {
    case EventKind::MouseMove:
      MovePointer(context, event.position);
      break;
    case EventKind::ButtonDown:
      PressMouseButton(context, event);
      break;
    case EventKind::ButtonUp:
      input.ReleaseButton(InputButton(event.button));
      break;
    case EventKind::Wheel:
      input.AddWheel(event.wheelNotches);
      break;
    case EventKind::KeyDown:
      KeyDownEvent(context, event);
      break;
    case EventKind::KeyUp:
      KeyUpEvent(context, event);
      break;
    case EventKind::Character:
      // Other characters are ignored; '3' is passed on as the number 3.
      if (event.character >= U'1' && event.character <= U'4')
        input.PressDigit(static_cast<int>(event.character - U'0'));
      break;
    case EventKind::SystemKeyDown:
      context.hooks.RestoreCursor(true);
      break;
    case EventKind::Command:
      context.hooks.RunCommand(event.command);
      break;
    case EventKind::CloseRequest:
      CloseRequest(context);
      break;
    case EventKind::Activate:
      Activate(context);
      break;
    case EventKind::Deactivate:
      Deactivate(context, event.toOwnDialog);
      break;
    case EventKind::FullScreenChanged:
      context.hooks.FollowShellFullScreen();
      break;
    case EventKind::Timer:
      context.hooks.UpdateSound(kSoundTimerSeconds);
      break;
    case EventKind::CdNotify:
      context.hooks.OnCdNotify(event.param1, event.param2);
      break;
    case EventKind::MovieNotify:
      context.hooks.OnMovieNotify(event.param1, event.param2);
      break;
    case EventKind::Quit:
      return TWindowOutcome::Quit;
  }
  return TWindowOutcome::Continue;
}

void PaintWindow(TWindowContext& context, std::span<const platform::Rect> rectangles) {
  // A playing movie takes over the whole paint, even when it has no picture to show, so the game's
  // frame never covers it.
  if (rectangles.empty() || context.hooks.PaintMovie(rectangles)) return;
  const std::int32_t offset = context.hooks.MenuOffset();
  TOstrel& compositor = context.compositor;
  if (compositor.UsesDirectDraw()) {
    for (const platform::Rect& area : rectangles) {
      // The target stays where it is and the source moves: with offset -20, client row 100 is
      // filled from picture row 80.
      const platform::Rect source = area.Offset(0, offset);
      compositor.Present(&area, &source, false);
    }
    return;
  }
  // The view covers the compositor's own memory, four bytes a pixel with no padding between rows,
  // so a width of 1280 gives 5120 bytes a row.
  const platform::Size size{compositor.GetOutputWidth(), compositor.GetOutputHeight()};
  const platform::PixelView32 picture{compositor.GetGdiBits(), size,
                                      static_cast<std::size_t>(size.width) * 4};
  context.shell.PaintFromBuffer(rectangles, picture, offset);
}

void PaintInvalidated(TWindowContext& context) {
  const std::vector<platform::Rect> invalid = context.shell.TakeInvalidated();
  PaintWindow(context, invalid);
}

void PostCloseRequest(platform::Shell& shell) {
  // The request is only queued; the dialog opens when the window procedure receives the event, not
  // inside this call.
  shell.Post(ShellEvent::Simple(EventKind::CloseRequest));
}

void ResynchroniseHeldInput(TWindowContext& context) {
  const platform::HeldInput real = context.shell.QueryHeldInput();
  context.input.ReleaseStuck(real);
  // Only a skip tied to a Ctrl press is ended here. One started from the menu, with the flag
  // clear, runs on through dialogs and loss of focus.
  if (context.ctrl_skip_down && !real.IsHeld(Key::Control)) CtrlUp(context);
}
