// What the window manager on the X screen of the application's windows does for them, the
// frame it gives them, and the window's place where none does it.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

namespace platform::qt {

// All the X server tells of a window's manager and place, asked at once.
struct X11WindowManagerAnswer {
  // The root names a manager's check window (_NET_SUPPORTING_WM_CHECK) that names itself so.
  bool runs = false;
  // It lists _NET_WM_STATE_FULLSCREEN in the root's _NET_SUPPORTED: it does full screen itself.
  bool doesFullScreen = false;
  // Where the window's corner lies on its root, in the X server's (device) pixels.
  std::optional<QPoint> corner;
  // The frame the manager has put around the window (its _NET_FRAME_EXTENTS), in device
  // pixels; none until it has framed the window, and none without a manager.
  std::optional<QMargins> frameExtents;
};

// What the X server says of `window`; nothing runs and no corner is known when the
// application does not run on X11 or the window is not there.
X11WindowManagerAnswer X11AskWindowManager(std::uintptr_t window);

// The size of the root of the application's X screen in device pixels: the far edges of the
// screens on it. None off X11.
std::optional<QSize> X11RootSize();

// Puts `window`'s corner at a place on its root in device pixels. Where the program keeps the
// window's place itself, it keeps it so: logical pixels at some scales fall between device
// pixels, and a place kept in them comes back a pixel off.
void X11MoveWindow(std::uintptr_t window, QPoint corner);
// Puts `window` over a rectangle of its root in device pixels: one its logical size cannot
// cover exactly at some scales (a screen's).
void X11PlaceWindow(std::uintptr_t window, const QRect& area);

}  // namespace platform::qt
