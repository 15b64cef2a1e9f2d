// What the window manager on the X screen of the application's windows does for them, and
// the window's place where none does it.
#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>

namespace platform::qt {

// True when the application runs on X11 and the root window of `window`'s screen names a
// window manager's check window (_NET_SUPPORTING_WM_CHECK) that names itself the same way;
// false otherwise (no manager, one that has gone, or not X11).
bool X11WindowManagerRuns(std::uintptr_t window);

// True when such a manager runs and lists _NET_WM_STATE_FULLSCREEN in the root's
// _NET_SUPPORTED: asked for that state, it lays the window over the screen itself.
bool X11WindowManagerDoesFullScreen(std::uintptr_t window);

// Without a manager the window's place is the program's to keep: where `window`'s corner lies
// on its root, in the X server's (device) pixels, and a move back there. Logical pixels at
// some scales fall between device pixels, and a place kept in them comes back a pixel off.
std::optional<QPoint> X11WindowCorner(std::uintptr_t window);
void X11MoveWindow(std::uintptr_t window, QPoint corner);

}  // namespace platform::qt
