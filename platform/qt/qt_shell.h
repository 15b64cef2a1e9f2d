// The Qt 6 Widgets shell: the real game window with its menu bar, dialogs and full screen.
#pragma once

#include <QImage>
#include <QKeyCombination>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/qt/full_screen_requests.h"
#include "platform/shell.h"

class QAction;
class QApplication;
class QMenu;
class QMenuBar;
class QObject;
class QScreen;
class QShortcut;
class QWidget;

namespace platform::qt {

class DisplayBreakWatch;
struct X11WindowManagerAnswer;

// Qt runs only inside Poll, Wait and RunDialog. Its handlers do nothing but queue events,
// so no engine code runs inside Qt's dispatch (but the program's sudden end, when the display
// goes away in the middle of a pass), and no Qt timer drives game time.
class QtShell final : public Shell {
 public:
  // Creates the application object when the process has none yet.
  QtShell(Clock& clock, Size clientSize);
  ~QtShell() override;
  QtShell(const QtShell&) = delete;
  QtShell& operator=(const QtShell&) = delete;

  void SetCaption(std::string_view text) override;
  void SetClientSize(Size size) override;
  Size ClientSize() const override { return client_; }
  Rect FrameRect() const override;
  Point ClientOrigin() const override;
  int32_t MenuBarHeight() const override;
  void Show() override;
  bool IsMinimized() const override;
  Size DesktopSize() const override;
  Size ScreenSize() const override;
  Rect ScreenRect() const override;
  Display& GetDisplay() override;
  void RefreshMenuBar() override;
  bool IsMenuOpen() const override { return openMenus_ > 0; }
  void SetCursor(CursorShape shape) override;
  Point PointerPosition() const override;
  void WarpPointer(Point screen) override;
  bool CanWarpPointer() const override;
  HeldInput QueryHeldInput() const override;
  void SetFullScreen(bool on) override;
  bool IsFullScreen() const override;
  void ShowMenuOverlay(bool shown) override;
  int32_t MenuRevealOffset() const override { return 0; }
  bool OpenFolder(std::string_view path) override;
  void InhibitScreenSaver(bool inhibit) override;

  // For tests and the demo: the widgets and the picture as it will be shown.
  QWidget* WindowWidget() const;
  QWidget* PictureWidget() const;
  QMenuBar* MenuBarWidget() const { return menuBar_; }
  const QImage& Picture() const { return picture_; }
  QAction* ActionFor(uint32_t command) const;
  // Where the shell says which way the picture reaches the screen (for "-T"): as it first
  // does, and again whenever the way changes.
  void SetWayReport(std::function<void(std::string_view line)> report);

 protected:
  void Pump() override;
  void Block(uint32_t milliseconds, bool forTimer) override;
  void PaintArea(const Rect& area, const PixelView32& picture, int32_t offset) override;
  std::optional<int> ShowModal(const DialogTemplate& layout, const DialogRequest& request,
                               const DialogHooks& hooks) override;
  void AcceleratorsChanged() override;

 private:
  class Window;
  class PictureView;
  class QtDisplay;
  friend class Window;
  friend class PictureView;
  friend class QtDisplay;

  void SyncMenuBar();
  void BuildMenu(MenuModel::Handle handle, QWidget* into);
  void ApplyEntryState(QAction* action, const MenuEntry& entry);
  void WatchMenu(QMenu* menu);
  // In full screen, Alt and a letter open the bar's menu of that mnemonic as in the window.
  void OpenMenuByMnemonic(QKeyCombination chord);
  // Once the menus a mnemonic opened are closed, the bar goes unless the pointer showed it.
  void EndMnemonicReveal();
  // Once the last menu has closed: the bar of a mnemonic goes, and the keyboard comes back.
  void MenusClosed();
  // Activates the window and gives the picture the keyboard focus.
  void TakeKeyboard();
  void PlaceMenuOverlay();
  // What the window manager does for the window and where its corner is (none off X11).
  X11WindowManagerAnswer AskWindowManager() const;
  // Full screen where an X11 window manager, or the window itself, lays the window over the
  // screen at once.
  void SetX11FullScreen(bool on);
  // The two forms of the window: no bar and no fixed size, the picture letterboxed over
  // whatever the window covers; and the bar above the picture at one picture pixel per
  // device pixel.
  void TakeFullScreenForm();
  void TakeWindowForm();
  // Full screen where the compositor grants it in its own time (Wayland): the steps of its
  // requests carried out, its reports of the window's state, and a late answer given up.
  void CarryOut(const FullScreenRequests::Steps& steps);
  void CompositorReported(bool fullScreen);
  void GiveUpLateAnswer();
  // The window's screen, the part of `screen` clear of panels, and the window's frame (its
  // client's corner and the manager's frame as `manager` tells them), in device pixels.
  QRect DeviceScreen() const;
  QRect DeviceArea(const QScreen* screen) const;
  QRect DeviceFrame(const X11WindowManagerAnswer& manager, qreal ratio) const;
  // Remembers what a rebuild of the bar must delete.
  void NoteBarItem(QWidget* into, QObject* item);
  // Copies rows of a 32-bit picture into the shown picture, forcing every pixel opaque;
  // returns the bounds of the pixels that changed (empty when none did).
  Rect CopyOpaque(const uint8_t* bytes, size_t pitch, Rect source, Point destination);
  void Repaint(const Rect& clientArea);
  // Sizes the window to the picture at the picture widget's device pixel ratio, at its
  // corner again when `keepCorner`.
  void FitWindow(bool keepCorner);
  // The same where the window is: at its corner, or where the window manager keeps it.
  void FitWindowInPlace();
  // The same once the ratio has changed (another screen).
  void FitToRatio();
  // Sends what the direct writer holds of the frames painted so far.
  void SendPicture();
  // Whether the display has gone away, found out here first.
  bool DisplayGone();
  void NoteKey(Key key, bool down);

  std::unique_ptr<QApplication> ownedApplication_;
  Size client_;
  QImage picture_;
  std::unique_ptr<Window> window_;
  PictureView* view_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::unique_ptr<QtDisplay> display_;
  std::unordered_map<uint32_t, QAction*> actions_;
  std::vector<QObject*> barItems_;
  std::vector<QShortcut*> shortcuts_;
  uint64_t syncedLayout_ = ~uint64_t{0};
  uint64_t syncedRevision_ = ~uint64_t{0};
  int openMenus_ = 0;
  // Whether the window had the keyboard when the first of the open menus opened.
  bool keyboardBeforeMenus_ = false;
  // Whether the window is in full screen's form (on X11 also its state).
  bool fullScreen_ = false;
  // Off X11 the compositor answers full-screen requests in its own time.
  const bool compositorAnswers_;
  FullScreenRequests fullScreenRequests_;
  // Whether full screen covers the screen by the window's own geometry (no manager does it),
  // and so whether the window is put back by its own geometry too.
  bool fullScreenByGeometry_ = true;
  // Until the first Show the window manager places the window: nothing moves it before.
  bool shown_ = false;
  // The toolkit's word that the display went away in the middle of its work ends the
  // program at once, with its exit's writes made.
  std::unique_ptr<DisplayBreakWatch> breakWatch_;
  QPoint savedPosition_;
  // The same in device pixels, where the window covers the screen by its own geometry.
  std::optional<QPoint> savedCorner_;
  // The frame the window manager gave the last dialog, in device pixels (the next is framed
  // alike).
  std::optional<QMargins> dialogFrame_;
  // The full-screen bar as the program asked for it, and shown for a mnemonic's menu.
  bool overlayShown_ = false;
  bool mnemonicReveal_ = false;
  std::vector<Key> heldKeys_;
  std::optional<uint32_t> screenSaverCookie_;
  std::function<void(std::string_view line)> wayReport_;
};

}  // namespace platform::qt
