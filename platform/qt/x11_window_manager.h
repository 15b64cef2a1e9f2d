// What the window manager on the X screen of the application's windows does for them.
#pragma once

#include <cstdint>

namespace platform::qt {

// True when the application runs on X11 and the root window of `window`'s screen names a
// window manager's check window (_NET_SUPPORTING_WM_CHECK) that names itself the same way;
// false otherwise (no manager, one that has gone, or not X11).
bool X11WindowManagerRuns(std::uintptr_t window);

// True when such a manager runs and lists _NET_WM_STATE_FULLSCREEN in the root's
// _NET_SUPPORTED: asked for that state, it lays the window over the screen itself.
bool X11WindowManagerDoesFullScreen(std::uintptr_t window);

}  // namespace platform::qt
