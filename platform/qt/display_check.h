// The display check made before Qt starts: Qt ends the process when its platform has no
// display to open, so the player finds out first and says why in one line.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace platform::qt {

// The environment's values the check reads (any may be null).
struct DisplayEnvironment {
  const char* platform = nullptr;        // QT_QPA_PLATFORM
  const char* x11Display = nullptr;      // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
  const char* runtimeFolder = nullptr;   // XDG_RUNTIME_DIR
  const char* sessionType = nullptr;     // XDG_SESSION_TYPE
};

// The platforms Qt would start on and the displays it would open, as the player asked.
struct DisplayRequest {
  std::string platforms;     // in QT_QPA_PLATFORM's form: names with options, ';' between
  std::string x11Display{};  // in DISPLAY's form; empty when none is named
  // The Wayland compositor's socket; empty when there is no folder to find it in.
  std::string waylandSocket{};
  // Whether Qt's Wayland platform plugin is installed.
  bool waylandPlugin = true;
};

// The platforms the player starts on when neither the environment nor the arguments name
// one: Wayland first in a Wayland session, X11 (XWayland there) when it cannot start.
std::string DefaultPlatforms(const DisplayEnvironment& environment);

// The request from the arguments ("-platform" and "-display", with one dash or two) over
// the environment's values.
DisplayRequest ReadDisplayRequest(std::span<const std::string> arguments,
                                  const DisplayEnvironment& environment);

// Whether one of `folders` holds a Qt platform plugin whose file name starts with `prefix`.
bool HasPlatformPlugin(std::span<const std::string> folders, const std::string& prefix);
// The folders Qt looks for its platform plugins in.
std::vector<std::string> PlatformPluginFolders();

// Why the window cannot open, in one line; empty when it can. X11 ("xcb") is checked by a
// connection to its server and the colour depth of its screen, Wayland by Qt's plugin for it
// and a connection to the compositor; the window cannot open when no platform asked for can
// start. With another platform among them (or none, Qt's own choice), Qt finds out for
// itself.
std::string MissingDisplay(const DisplayRequest& request);

}  // namespace platform::qt
