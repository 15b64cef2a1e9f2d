// The display check made before Qt starts: Qt ends the process when its platform has no
// display to open, so the player finds out first and says why in one line.
#pragma once

#include <span>
#include <string>

namespace platform::qt {

// The platforms Qt would start on and the X display it would open, as the player asked.
struct DisplayRequest {
  std::string platforms;   // in QT_QPA_PLATFORM's form: names with options, ';' between
  std::string x11Display;  // in DISPLAY's form; empty when none is named
};

// The request from the arguments ("-platform" and "-display", with one dash or two) over
// the environment's values (either may be null).
DisplayRequest ReadDisplayRequest(std::span<const std::string> arguments,
                                  const char* platformVariable, const char* displayVariable);

// Why the window cannot open, in one line; empty when it can. Only the X11 platform alone is
// checked, by a connection to its server: with another platform among those asked for (or
// none, Qt's own choice), Qt finds out for itself.
std::string MissingDisplay(const DisplayRequest& request);

}  // namespace platform::qt
