// The display check: the player's Qt options read as Qt reads them, and trial connections
// to the X server and the Wayland compositor.
#include "platform/qt/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/files.h"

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

// A connection to the X server at `display`, tried again for a while when it fails: the
// server may be in the reset that its last client's leaving began.
xcb_connection_t* ConnectToX11(const std::string& display, int& screenNumber) {
  constexpr int kTries = 5;
  for (int attempt = 1;; ++attempt) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection) == 0 || attempt == kTries) return connection;
    xcb_disconnect(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Why the X server at `display` cannot show the window; empty when it can, and then its
// connection is kept in `hold`.
std::optional<Problem> X11ServerProblem(const std::string& display, X11Hold& hold) {
  int screenNumber = 0;
  xcb_connection_t* connection = ConnectToX11(display, screenNumber);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return Problem{"no X server answers at DISPLAY \"" + display + "\""};
  }
  auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screen.rem; ++i) xcb_screen_next(&screen);
  const int depth = screen.rem ? screen.data->root_depth : kLeastScreenDepth;
  if (depth < kLeastScreenDepth) {
    xcb_disconnect(connection);
    return Problem{"the screen at DISPLAY \"" + display + "\" has a colour depth of " +
                       std::to_string(depth) + " bits; the player needs " +
                       std::to_string(kLeastScreenDepth) + " bits or more",
                   true};
  }
  hold = X11Hold(connection);
  return std::nullopt;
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

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// Why Qt has no plugin for the platform `name`; empty when it has one or is not known to lack
// one. Qt matches the names without regard to case.
std::optional<Problem> MissingPlugin(std::string_view name, const DisplayRequest& request) {
  if (!request.plugins) return std::nullopt;
  const std::vector<std::string>& plugins = *request.plugins;
  if (std::find(plugins.begin(), plugins.end(), Lowered(name)) != plugins.end())
    return std::nullopt;
  if (name.starts_with("wayland"))
    return Problem{"Qt's Wayland plugin is not installed (qt6-wayland)"};
  std::string known;
  for (const std::string& plugin : plugins) known += (known.empty() ? "" : ", ") + plugin;
  return Problem{"Qt has no platform plugin named \"" + std::string(name) +
                     "\" (it has: " + (known.empty() ? "none" : known) + ")",
                 true};
}

// Why one platform of the list cannot start; nullopt when it can, or when only Qt can tell.
std::optional<Problem> WhyNot(std::string_view platform, const DisplayRequest& request,
                              X11Hold& hold) {
  const std::string_view name = platform.substr(0, platform.find(':'));
  if (std::optional<Problem> missing = MissingPlugin(name, request)) return missing;
  if (name == "xcb") {
    if (request.x11Display.empty()) return Problem{"DISPLAY is not set"};
    return X11ServerProblem(request.x11Display, hold);
  }
  if (name.starts_with("wayland")) {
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

std::vector<std::string> PlatformPluginNames(std::span<const std::string> folders) {
  static constexpr std::string_view kPlatformInterface =
      "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() != ".so") continue;
      const QJsonObject description =
          QPluginLoader(QString::fromStdString(entry.path().string())).metaData();
      if (!description.value("IID").toString().startsWith(kPlatformInterface.data())) continue;
      for (const QJsonValue key : description.value("MetaData").toObject().value("Keys").toArray())
        names.push_back(Lowered(key.toString().toStdString()));
    }
  }
  return names;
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
  // Qt also looks beside the program.
  if (const std::string program = platform::ExecutableFolder(); !program.empty())
    folders.push_back(program + "/platforms");
  return folders;
}

DisplayCheck CheckDisplay(const DisplayRequest& request) {
  std::string_view platforms = request.platforms;
  DisplayCheck check;
  if (platforms.empty()) return check;
  std::string reasons;
  bool displayMissing = false;
  for (;;) {
    const size_t end = platforms.find(';');
    const std::optional<Problem> why = WhyNot(platforms.substr(0, end), request, check.x11);
    if (!why) return check;
    displayMissing = displayMissing || !why->displayThere;
    if (reasons.find(why->words) == std::string::npos)
      reasons += (reasons.empty() ? "" : "; ") + why->words;
    if (end == std::string_view::npos) break;
    platforms.remove_prefix(end + 1);
  }
  // A display that is there but cannot show the window is told as it is, without the
  // advice for one that is missing.
  check.problem = !displayMissing
                      ? reasons
                      : "the player needs a display to open its window, and " + reasons +
                            " (start it in a desktop session, or under a virtual X "
                            "server such as xvfb-run)";
  return check;
}

X11Hold& X11Hold::operator=(X11Hold&& other) noexcept {
  if (this != &other) {
    Release();
    connection_ = std::exchange(other.connection_, nullptr);
  }
  return *this;
}

void X11Hold::Release() {
  if (connection_ != nullptr) xcb_disconnect(std::exchange(connection_, nullptr));
}

std::string ScaleFactorProblem(const char* scaleFactor, const char* screenScaleFactors) {
  const auto positive = [](std::string_view number) {
    // As Qt reads a factor: a number in the C locale's form, white space around it allowed.
    const size_t first = number.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return false;
    const std::string text(
        number.substr(first, number.find_last_not_of(" \t\n\r\f\v") + 1 - first));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value) && value > 0;
  };
  const std::string factor = Value(scaleFactor);
  if (!factor.empty() && !positive(factor))
    return "QT_SCALE_FACTOR \"" + factor + "\" is not a positive number";
  const std::string list = Value(screenScaleFactors);
  std::string_view rest = list;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    if (const size_t named = entry.find('='); named != std::string_view::npos)
      entry.remove_prefix(named + 1);
    if (!entry.empty() && !positive(entry))
      return "QT_SCREEN_SCALE_FACTORS \"" + list + "\" holds \"" + std::string(entry) +
             "\", which is not a positive number";
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace platform::qt
