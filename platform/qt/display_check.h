// The display check made before Qt starts: Qt ends the process when its platform has no
// display to open, so the player finds out first and says why in one line.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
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
  // The names of the platform plugins Qt has, in lower case; not known when absent.
  std::optional<std::vector<std::string>> plugins{};
};

// A connection to the X server, held from the check until the toolkit has opened its own:
// an X server whose last client leaves resets (Xvfb's default, a session started for the
// player alone), and a connection made during that reset fails.
class X11Hold {
 public:
  X11Hold() = default;
  explicit X11Hold(xcb_connection_t* connection) : connection_(connection) {}
  ~X11Hold() { Release(); }
  X11Hold(X11Hold&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
  X11Hold& operator=(X11Hold&& other) noexcept;
  X11Hold(const X11Hold&) = delete;
  X11Hold& operator=(const X11Hold&) = delete;

  bool Holds() const { return connection_ != nullptr; }
  void Release();

 private:
  xcb_connection_t* connection_ = nullptr;
};

// What the check found: why the window cannot open (one line; empty when it can), and the X
// server's connection held while the toolkit starts.
struct DisplayCheck {
  std::string problem;
  X11Hold x11{};
};

// The platforms the player starts on when neither the environment nor the arguments name
// one: Wayland first in a Wayland session, X11 (XWayland there) when it cannot start.
std::string DefaultPlatforms(const DisplayEnvironment& environment);

// The request from the arguments ("-platform" and "-display", with one dash or two) over
// the environment's values.
DisplayRequest ReadDisplayRequest(std::span<const std::string> arguments,
                                  const DisplayEnvironment& environment);

// The names (in lower case) of the platform plugins in `folders`, as Qt reads them from each
// plugin's own description.
std::vector<std::string> PlatformPluginNames(std::span<const std::string> folders);
// The folders Qt looks for its platform plugins in.
std::vector<std::string> PlatformPluginFolders();

// Whether the window can open. Each platform asked for needs Qt's plugin of its name (when
// the request knows them); X11 ("xcb") is checked by a connection to its server, which stays
// held, and the colour depth of its screen, Wayland by a connection to the compositor. The
// window cannot open when no platform asked for can start; with another platform among them
// (or none, Qt's own choice), Qt finds out for itself.
DisplayCheck CheckDisplay(const DisplayRequest& request);

// Why a scale factor given to Qt (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS: a factor a
// screen, by position or as "name=factor", ';' between) cannot be used, in one line: each
// must be a positive number. Empty when all can (or none is given). Either may be null.
std::string ScaleFactorProblem(const char* scaleFactor, const char* screenScaleFactors);

}  // namespace platform::qt
