// The display check: the player's Qt options read as Qt reads them, and a trial connection
// to the X server.
#include "platform/qt/display_check.h"

#include <xcb/xcb.h>

#include <string_view>

namespace platform::qt {
namespace {

// Qt takes "--name" as "-name".
bool IsOption(std::string_view argument, std::string_view name) {
  if (argument.starts_with("--")) argument.remove_prefix(1);
  return argument.size() == name.size() + 1 && argument[0] == '-' && argument.substr(1) == name;
}

// Whether every platform of the list is X11 ("xcb", with or without options).
bool OnlyX11(std::string_view platforms) {
  if (platforms.empty()) return false;
  for (;;) {
    const size_t end = platforms.find(';');
    const std::string_view entry = platforms.substr(0, end);
    if (entry.substr(0, entry.find(':')) != "xcb") return false;
    if (end == std::string_view::npos) return true;
    platforms.remove_prefix(end + 1);
  }
}

bool X11ServerAnswers(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

}  // namespace

DisplayRequest ReadDisplayRequest(std::span<const std::string> arguments,
                                  const char* platformVariable, const char* displayVariable) {
  DisplayRequest request{platformVariable != nullptr ? platformVariable : "",
                         displayVariable != nullptr ? displayVariable : ""};
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (IsOption(arguments[i], "platform")) request.platforms = arguments[i + 1];
    if (IsOption(arguments[i], "display")) request.x11Display = arguments[i + 1];
  }
  return request;
}

std::string MissingDisplay(const DisplayRequest& request) {
  if (!OnlyX11(request.platforms)) return {};
  if (request.x11Display.empty()) {
    return "the player needs a display to open its window, and DISPLAY is not set (start it "
           "in a desktop session, or under a virtual X server such as xvfb-run)";
  }
  if (!X11ServerAnswers(request.x11Display)) {
    return "the player needs a display to open its window, and no X server answers at "
           "DISPLAY \"" +
           request.x11Display + "\"";
  }
  return {};
}

}  // namespace platform::qt
