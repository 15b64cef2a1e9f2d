// Whether a window manager answers on the X screen the application's windows are on.
#pragma once

#include <cstdint>

namespace platform::qt {

// True when the application runs on X11 and the root window of `window`'s screen names a
// window manager's check window (_NET_SUPPORTING_WM_CHECK) that names itself the same way;
// false otherwise (no manager, one that has gone, or not X11).
bool X11WindowManagerAnswers(std::uintptr_t window);

}  // namespace platform::qt
