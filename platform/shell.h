// The shell service: the game window, its event queue, painting, menus, dialogs and pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/menu_model.h"
#include "platform/shell_events.h"

namespace platform {

enum class CursorShape : uint8_t { Arrow, Busy, Hidden };

// What is physically held down now, for re-synchronising held input after a dialog or a
// loss of focus swallowed the releases.
struct HeldInput {
  uint8_t buttons = 0;  // ButtonBit mask
  std::vector<Key> keys;
  bool IsHeld(Key key) const;
};

// The one window of the program. Everything belongs to the thread that created the shell,
// except Post, which any thread may call. Texts are UTF-8.
//
// The window's own handlers only queue events; the shell's loop reads them with Poll or
// Wait, which are also the only places where the toolkit does its work.
class Shell {
 public:
  virtual ~Shell() = default;

  // --- events
  std::optional<ShellEvent> Poll();
  // Waits up to `milliseconds` for an event (the timer counts as one).
  std::optional<ShellEvent> Wait(uint32_t milliseconds);
  void Post(const ShellEvent& event) { queue_.Post(event); }
  // A termination signal, from any thread: the quit is posted, and from then on no dialog
  // opens (RunDialog answers nullopt), so the program ends in order without waiting for
  // anyone. A dialog open already is ended by the quit.
  void RequestTermination();
  bool TerminationRequested() const { return terminationRequested_.load(); }
  // The window's display went away (the toolkit's connection to it broke): the toolkit does
  // no more work, and the program ends as after a termination signal.
  bool DisplayLost() const { return displayLost_; }
  // The program's end for a display that goes away while the toolkit is at work, which
  // ends the process as soon as that work returns: the exit's writes not made yet made at
  // once, each tried once, and its line said; it answers the exit status. The program keeps
  // one set until the process ends (past its exit, one that only answers the status it
  // said). Empty: nothing to write.
  void SetSuddenEnd(std::function<int()> end) { suddenEnd_ = std::move(end); }
  // The coalesced interval timer (the sound timer runs at 50 ms).
  void StartTimer(uint32_t intervalMilliseconds);
  void StopTimer() { queue_.StopTimer(); }

  // --- window
  virtual void SetCaption(std::string_view text) = 0;
  // A new client size; the window keeps its top-left corner.
  virtual void SetClientSize(Size size) = 0;
  virtual Size ClientSize() const = 0;
  // The window's outer frame and the screen position of the client's top-left corner.
  virtual Rect FrameRect() const = 0;
  virtual Point ClientOrigin() const = 0;
  // The height the menu bar adds above the client.
  virtual int32_t MenuBarHeight() const = 0;
  virtual void Show() = 0;
  virtual bool IsMinimized() const = 0;
  virtual Size DesktopSize() const = 0;
  virtual Size ScreenSize() const = 0;
  // The screen the window is on, in screen coordinates.
  virtual Rect ScreenRect() const = 0;

  // --- painting from memory. Invalidated client rectangles collect until TakeInvalidated
  // hands them out; PaintFromBuffer then paints them at once: client row r shows picture
  // row r + offset (the offset is the revealed full-screen menu bar).
  void Invalidate(const Rect& clientRect);
  void InvalidateAll();
  std::vector<Rect> TakeInvalidated();
  void PaintFromBuffer(std::span<const Rect> clientRects, const PixelView32& picture,
                       int32_t offset);

  // --- surfaces
  virtual Display& GetDisplay() = 0;

  // --- menus and accelerators. Change the model, then call RefreshMenuBar to show it.
  MenuModel& Menu() { return menu_; }
  const MenuModel& Menu() const { return menu_; }
  virtual void RefreshMenuBar() = 0;
  void SetAccelerators(std::vector<Accelerator> table);
  std::span<const Accelerator> Accelerators() const { return accelerators_; }
  // True while a menu popup is open: the shell runs no tick then.
  virtual bool IsMenuOpen() const = 0;

  // --- dialogs. The layouts the program keeps (none until set); the span must outlive
  // the shell.
  void SetDialogLayouts(std::span<const DialogTemplate> layouts) { dialogLayouts_ = layouts; }
  // Runs the dialog modally and returns the answer; nullopt when the dialog cannot be
  // shown (no layout for the id, another dialog is open, or termination was requested).
  // Game input, commands and the timer are dropped while it runs; quit, activation and
  // notifications wait.
  std::optional<int> RunDialog(const DialogRequest& request, const DialogHooks& hooks);
  bool IsDialogOpen() const { return dialogOpen_; }
  // Dialogs run to their end so far: the frame loop restarts its clock after one, since
  // the game stood still while it was open.
  uint64_t DialogsRun() const { return dialogsRun_; }

  // --- cursor and pointer (screen coordinates)
  virtual void SetCursor(CursorShape shape) = 0;
  virtual Point PointerPosition() const = 0;
  virtual void WarpPointer(Point screen) = 0;
  // Whether the platform lets the program move the pointer at all.
  virtual bool CanWarpPointer() const { return true; }
  virtual HeldInput QueryHeldInput() const = 0;

  // --- full screen and the desktop
  // A desktop may grant full screen in its own time, refuse it, or change it by its own
  // doing: IsFullScreen is the state last asked for until the desktop's word differs, which
  // a FullScreenChanged event tells.
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;
  // In full screen, shows or hides the menu bar over the top of the picture.
  virtual void ShowMenuOverlay(bool shown) = 0;
  // How far the client moves down while the full-screen menu bar shows (0 when the bar lies
  // over the picture without moving it).
  virtual int32_t MenuRevealOffset() const = 0;
  virtual bool OpenFolder(std::string_view path) = 0;
  virtual void InhibitScreenSaver(bool inhibit) = 0;

 protected:
  explicit Shell(Clock& clock) : clock_(clock) {}

  // Lets the toolkit deliver what it has (its handlers Post); never blocks.
  virtual void Pump() = 0;
  // Blocks up to `milliseconds` for input; `forTimer` says the wait ends at the timer.
  virtual void Block(uint32_t milliseconds, bool forTimer) = 0;
  // Shows the dialog and runs until it is answered; the shell has already set the modal
  // state. Returns the answer, or nullopt when it could not be shown.
  virtual std::optional<int> ShowModal(const DialogTemplate& layout, const DialogRequest& request,
                                       const DialogHooks& hooks) = 0;
  // Paints one client area that lies inside both the client and the shifted picture.
  virtual void PaintArea(const Rect& area, const PixelView32& picture, int32_t offset) = 0;
  // The accelerator table was replaced.
  virtual void AcceleratorsChanged() {}
  // A backend that finds its display gone says so once.
  void LoseDisplay();
  // A backend whose toolkit is ending the process for its lost display: the display is
  // lost, the program's sudden end runs, and its exit status is the answer.
  int EndSuddenly();

  Clock& clock_;
  EventQueue queue_;

 private:
  MenuModel menu_;
  std::vector<Accelerator> accelerators_;
  std::vector<Rect> invalid_;
  std::span<const DialogTemplate> dialogLayouts_;
  bool dialogOpen_ = false;
  std::atomic<bool> terminationRequested_{false};
  bool displayLost_ = false;
  std::function<int()> suddenEnd_;
  uint64_t dialogsRun_ = 0;
};

// The text of a control for this request: the request's own text, else the layout's.
std::string_view ControlText(const DialogControl& control, const DialogRequest& request);

}  // namespace platform
