// A virtual desktop for the assembled player: child processes, Xvfb with a window manager,
// the X screen's pixels and windows read back, and real X input through xdotool.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

// Every wait polls its condition until this much time has gone (slow machines run the
// player under AddressSanitizer).
inline constexpr std::chrono::milliseconds kPatience = 60s;

// Polls `condition` every `every` until it holds or `timeout` has gone.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kPatience,
               std::chrono::milliseconds every = 50ms);

// A child process with its standard output and error in one file; killed when dropped.
class ChildProcess {
 public:
  // `environment` entries (NAME=value) replace or add to this process's own environment;
  // an empty `outputFile` drops the output.
  ChildProcess(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const std::string& folder,
               const std::string& outputFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The exit status (128 + the signal when a signal ended it), once it has ended.
  std::optional<int> Status();
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = kPatience);
  void Signal(int signal) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to its end; its exit status, or -1 when it cannot start or outlives `timeout`.
int RunCommand(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment,
               std::chrono::milliseconds timeout = kPatience);

// An area of the X screen, in screen pixels.
struct ScreenBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenBox&) const = default;
};

// The pixels of an area, one 0x00RRGGBB word each, row after row.
using ScreenPixels = std::vector<std::uint32_t>;

// The virtual screen and the window manager that manages it.
struct DesktopSetup {
  int width = 1920;
  int height = 1080;
  int depth = 24;
  std::string manager = "openbox";  // empty: none
  // With no manager: the root still names a check window, as a manager that answers the
  // check, and lists in _NET_SUPPORTED no full-screen state (a stand-in for a manager that
  // does no full screen).
  bool checkWithoutFullScreen = false;
};

// Xvfb on a display number it chose itself, with a window manager (openbox unless told).
class VirtualDesktop {
 public:
  // Empty with `whyNot` said when no X server can be started here; the window manager must
  // start once the server runs.
  static std::unique_ptr<VirtualDesktop> Start(const std::string& folder, std::string& whyNot,
                                               const DesktopSetup& setup = {});
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }
  ScreenBox Screen() const { return {0, 0, width_, height_}; }
  // The screen less the manager's panels (its _NET_WORKAREA; the whole screen without one).
  ScreenBox WorkArea() const;
  bool WindowManagerRuns() const;
  // How many clients the X server has (X-Resource's count), this fixture's own among them;
  // -1 when the server cannot tell.
  int Clients() const;
  // Ends the X server under its clients, as a session's end or a crash of the server does.
  void EndServer(int signal);
  // The X server stops answering its clients (a stopped process) until it is ended.
  void StopServer();

  ScreenPixels Capture(const ScreenBox& box) const;
  // The area once it has stayed the same for `quiet` (a loaded machine may pause a
  // transition for a while); empty when it never settles.
  ScreenPixels Settled(const ScreenBox& box, std::chrono::milliseconds quiet = 1s) const;
  // A managed window whose title is `title` (without a window manager, a shown one).
  std::optional<xcb_window_t> FindWindow(std::string_view title) const;
  // Where the window's client area lies on the screen, and its frame with the manager's
  // decoration around it.
  ScreenBox ClientBox(xcb_window_t window) const;
  ScreenBox FrameBox(xcb_window_t window) const;
  // The X windows inside a window, on the screen.
  std::vector<ScreenBox> ChildBoxes(xcb_window_t window) const;
  // Whether the window's _NET_WM_STATE holds `state` ("_NET_WM_STATE_FULLSCREEN").
  bool HasState(xcb_window_t window, std::string_view state) const;
  // Menus and other pop-ups shown: mapped override-redirect windows over the screen.
  std::vector<ScreenBox> Popups() const;
  int OpenPopups() const { return static_cast<int>(Popups().size()); }
  // The whole screen as a binary PPM picture, for a person to look at.
  void SavePicture(const std::string& file) const;
  // A plain window of another program, shown and given the focus, for the player to lose it.
  xcb_window_t ShowOtherWindow();
  void CloseOtherWindow(xcb_window_t window);

  // Real input: xdotool's arguments ("mousemove", "--sync", "10", "20", ...).
  bool Xdotool(const std::vector<std::string>& arguments) const;
  // The keys of a chord ("alt", "Return") pressed one after the other and let go in turn, a
  // few ms apart as a person's hands give them (a compositor nested in a window of the
  // screen misses the keys of a chord sent at once).
  bool PressChord(const std::vector<std::string>& keys) const;
  bool Activate(xcb_window_t window) const;
  // Whether the keyboard's focus is the window or one of its own.
  bool HasKeyboard(xcb_window_t window) const;
  // The pointer moved to a point of the screen, once the server has it there.
  bool MovePointer(int x, int y) const;
  std::pair<int, int> Pointer() const;
  // Once no one has moved the pointer for `still` (a dialog of the player glides it to its
  // button).
  bool PointerAtRest(std::chrono::milliseconds still = 500ms) const;

 private:
  VirtualDesktop() = default;
  void AnswerTheCheckWithoutFullScreen();
  std::string Title(xcb_window_t window) const;
  std::vector<std::uint32_t> CardinalProperty(xcb_window_t window, std::string_view name) const;
  xcb_atom_t Atom(std::string_view name) const;

  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> manager_;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 32;
};
