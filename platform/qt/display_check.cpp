// The display check: the player's Qt options read as Qt reads them, and trial connections
// to the X server and the Wayland compositor.
#include "platform/qt/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform::qt {
namespace {

// Qt takes "--name" as "-name".
bool IsOption(std::string_view argument, std::string_view name) {
  if (argument.starts_with("--")) argument.remove_prefix(1);
  return argument.size() == name.size() + 1 && argument[0] == '-' && argument.substr(1) == name;
}

std::string Value(const char* variable) { return variable != nullptr ? variable : ""; }

// The toolkit paints in no fewer bits a pixel than this.
constexpr int kLeastScreenDepth = 15;

// Why a platform cannot start: no display to open, or one that is there and cannot show
// the window.
struct Problem {
  std::string words;
  bool displayThere = false;
};

// Why the X server at `display` cannot show the window; empty when it can.
std::optional<Problem> X11ServerProblem(const std::string& display) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
  std::optional<Problem> problem;
  if (xcb_connection_has_error(connection) != 0) {
    problem = Problem{"no X server answers at DISPLAY \"" + display + "\""};
  } else {
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem; ++i) xcb_screen_next(&screen);
    if (screen.rem && screen.data->root_depth < kLeastScreenDepth) {
      problem = Problem{"the screen at DISPLAY \"" + display + "\" has a colour depth of " +
                            std::to_string(screen.data->root_depth) + " bits; the player needs " +
                            std::to_string(kLeastScreenDepth) + " bits or more",
                        true};
    }
  }
  xcb_disconnect(connection);
  return problem;
}

bool CompositorAnswers(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

// Why one platform of the list cannot start; nullopt when it can, or when only Qt can tell.
std::optional<Problem> WhyNot(std::string_view platform, const DisplayRequest& request) {
  const std::string_view name = platform.substr(0, platform.find(':'));
  if (name == "xcb") {
    if (request.x11Display.empty()) return Problem{"DISPLAY is not set"};
    return X11ServerProblem(request.x11Display);
  }
  if (name.starts_with("wayland")) {
    if (!request.waylandPlugin)
      return Problem{"Qt's Wayland plugin is not installed (qt6-wayland)"};
    if (request.waylandSocket.empty())
      return Problem{"XDG_RUNTIME_DIR, where the Wayland compositor's socket is, is not set"};
    if (!CompositorAnswers(request.waylandSocket))
      return Problem{"no Wayland compositor answers at \"" + request.waylandSocket + "\""};
  }
  return std::nullopt;
}

}  // namespace

std::string DefaultPlatforms(const DisplayEnvironment& environment) {
  const bool waylandSession =
      (environment.waylandDisplay != nullptr && *environment.waylandDisplay != '\0') ||
      Value(environment.sessionType) == "wayland";
  return waylandSession ? "wayland;xcb" : "xcb";
}

DisplayRequest ReadDisplayRequest(std::span<const std::string> arguments,
                                  const DisplayEnvironment& environment) {
  DisplayRequest request{Value(environment.platform), Value(environment.x11Display), {}};
  // As the Wayland client library finds the compositor.
  std::string socket = Value(environment.waylandDisplay);
  if (socket.empty()) socket = "wayland-0";
  if (socket.front() == '/') {
    request.waylandSocket = socket;
  } else if (const std::string folder = Value(environment.runtimeFolder); !folder.empty()) {
    request.waylandSocket = folder + "/" + socket;
  }
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (IsOption(arguments[i], "platform")) request.platforms = arguments[i + 1];
    if (IsOption(arguments[i], "display")) request.x11Display = arguments[i + 1];
  }
  return request;
}

bool HasPlatformPlugin(std::span<const std::string> folders, const std::string& prefix) {
  for (const std::string& folder : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(".so")) return true;
    }
  }
  return false;
}

std::vector<std::string> PlatformPluginFolders() {
  std::vector<std::string> folders;
  if (const char* own = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH")) folders.emplace_back(own);
  const std::string pluginPath = Value(std::getenv("QT_PLUGIN_PATH"));
  std::string_view paths = pluginPath;
  while (!paths.empty()) {
    const size_t end = paths.find(':');
    if (end != 0) folders.push_back(std::string(paths.substr(0, end)) + "/platforms");
    if (end == std::string_view::npos) break;
    paths.remove_prefix(end + 1);
  }
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
  return folders;
}

std::string MissingDisplay(const DisplayRequest& request) {
  std::string_view platforms = request.platforms;
  if (platforms.empty()) return {};
  std::string reasons;
  bool displayMissing = false;
  for (;;) {
    const size_t end = platforms.find(';');
    const std::optional<Problem> why = WhyNot(platforms.substr(0, end), request);
    if (!why) return {};
    displayMissing = displayMissing || !why->displayThere;
    if (reasons.find(why->words) == std::string::npos)
      reasons += (reasons.empty() ? "" : "; ") + why->words;
    if (end == std::string_view::npos) break;
    platforms.remove_prefix(end + 1);
  }
  // A display that is there but cannot show the window is told as it is, without the
  // advice for one that is missing.
  if (!displayMissing) return reasons;
  return "the player needs a display to open its window, and " + reasons +
         " (start it in a desktop session, or under a virtual X server such as xvfb-run)";
}

}  // namespace platform::qt
