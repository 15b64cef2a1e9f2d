// Client sizes and the start-up full-screen rule.
#include "shell/display_mode.h"

#include <algorithm>

#include "foundation/settings.h"

// Picks the window's client size from four fixed sizes, steps the resolution setting to suit the
// desktop, and decides on full screen at start. Out-of-range settings are clamped, so 7 gives 640
// x 480.
platform::Size ClientSizeFor(int resolution) {
  constexpr platform::Size kSizes[] = {{1280, 960}, {1024, 768}, {800, 600}, {640, 480}};
  return kSizes[std::clamp(resolution, 0, 3)];
}

platform::Size FitResolutionToDesktop(TSettings& settings, platform::Size desktop) {
  platform::Size client = ClientSizeFor(settings.ScreenResolution);
  if (desktop.width > settings.DesktopScreenWidth &&
      desktop.height > settings.DesktopScreenHeight && settings.DesktopScreenWidth > client.width &&
      settings.DesktopScreenHeight > client.height) {
    settings.SetScreenResolution(0);
    client = ClientSizeFor(settings.ScreenResolution);
  }
  // Stored only after the growth test above, which needs the previous desktop size.
  settings.SetDesktopScreenWidth(desktop.width);
  settings.SetDesktopScreenHeight(desktop.height);
  // An equal size fits: from setting 0, a 1366 x 768 desktop is too low for 960 rows, so the loop
  // stops at 1.
  while ((client.width > desktop.width || client.height > desktop.height) &&
         settings.ScreenResolution < 3) {
    settings.SetScreenResolution(settings.ScreenResolution + 1);
    client = ClientSizeFor(settings.ScreenResolution);
  }
  return client;
}

bool ShouldStartFullScreen(TSettings& settings, platform::Size screen, platform::Size client,
                           bool windowed) {
  if (windowed) return false;
  if (settings.FullScreenMode) return true;
  // One dimension is enough, and equality counts.
  if (screen.width <= client.width || screen.height <= client.height) {
    settings.FullScreenMode = 1;
    return true;
  }
  return false;
}
