// The window's client size for the resolution setting, fitting it to the desktop, and the
// full-screen state at start.
#pragma once

#include "platform/geometry.h"

struct TSettings;
namespace platform {
class Shell;
}

// ScreenResolution 0-3: 1280 x 960, 1024 x 768, 800 x 600, 640 x 480.
platform::Size ClientSizeFor(int resolution);

// Chooses ScreenResolution for the desktop: back to the largest client once the desktop
// grew in both directions past a stored desktop that was already larger than the client;
// then smaller until the client fits. Stores the desktop size.
platform::Size FitResolutionToDesktop(TSettings& settings, platform::Size desktop);

// Unless windowed: full screen when FullScreenMode is set, or when the screen is not larger
// than the client in width or in height (FullScreenMode is then set, and stored so).
bool ShouldStartFullScreen(TSettings& settings, platform::Size screen, platform::Size client,
                           bool windowed);
