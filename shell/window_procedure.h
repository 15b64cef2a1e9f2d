// MainWindowProc: turns the game window's events into the input snapshot, paints the composed
// rows, asks before closing, follows activation and hands the rest to the shell's parts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/input_state.h"
#include "platform/dialogs.h"
#include "platform/geometry.h"
#include "platform/shell_events.h"

class TOstrel;
struct TSettings;
namespace platform {
class Shell;
}

// The parts of the shell that the window procedure hands events on to: the command table of
// the menu bar, the cursor, the full-screen menu reveal, the sound timer, CD audio and movies.
// Each does nothing until the program supplies it.
class TWindowHooks {
 public:
  virtual ~TWindowHooks() = default;
  // A menu or accelerator command.
  virtual void RunCommand(std::uint32_t /*id*/) {}
  // The skip command of the menu bar (turns skipping on or off and updates its check mark).
  virtual void ToggleSkipCommand() {}
  virtual void RestoreCursor(bool /*force*/) {}
  // True while full screen is being entered: pointer moves do not reveal the menu then.
  virtual bool IsFullScreenSwitching() const { return false; }
  virtual void TrackFullScreenMenu(int /*x*/, int /*y*/) {}
  virtual void LeaveFullScreenOnDeactivate() {}
  virtual void ReenterFullScreenOnActivate() {}
  // Full screen is not what the program last asked of the shell: the window mode follows it.
  virtual void FollowShellFullScreen() {}
  // How far the revealed full-screen menu bar pushes the picture down (0 when hidden).
  virtual std::int32_t MenuOffset() const { return 0; }
  // The 50 ms sound timer: the sound manager's update by that many seconds.
  virtual void UpdateSound(float /*seconds*/) {}
  virtual void OnCdNotify(std::uint32_t /*p1*/, std::uint32_t /*p2*/) {}
  virtual void OnMovieNotify(std::uint32_t /*p1*/, std::uint32_t /*p2*/) {}
  // While a movie plays through the movie player, the player paints the rectangles (or
  // nothing, when it has no picture) and this says true. MovieActivated follows activation.
  virtual bool PaintMovie(std::span<const platform::Rect> /*rectangles*/) { return false; }
  virtual void MovieActivated() {}
  // Placement and pointer glide for the Exit dialog.
  virtual platform::DialogHooks ExitDialogHooks() { return {}; }
};

// What the window procedure works on; the program makes one for the window's lifetime.
struct TWindowContext {
  platform::Shell& shell;
  TInputState& input;
  TOstrel& compositor;
  TSettings& settings;
  TWindowHooks& hooks;
  // Whether Ctrl went down as the skip key and its release has not been seen yet.
  bool ctrl_skip_down = false;
};

enum class TWindowOutcome : std::uint8_t {
  Continue,
  Quit,  // the window is gone: the frame loop ends the game run and the program
};

// Pointer position in design-frame units (1280 x 960): single-precision, truncated toward
// zero, also for negative client coordinates while a button holds the pointer.
std::int32_t DesignX(std::int32_t client_x, std::int32_t client_width);
std::int32_t DesignY(std::int32_t client_y, std::int32_t offset, std::int32_t client_height);

TWindowOutcome MainWindowProc(TWindowContext& context, const platform::ShellEvent& event);

// Paints client rectangles from the composed frame: through the surfaces when the compositor
// uses them, from memory otherwise. Picture row r shows at client row r - the menu offset.
void PaintWindow(TWindowContext& context, std::span<const platform::Rect> rectangles);
// Paints what has been invalidated since the last paint.
void PaintInvalidated(TWindowContext& context);

// Asks the window to close as its close box does: the Exit dialog decides.
void PostCloseRequest(platform::Shell& shell);

// Clears held buttons and keys that are no longer down, and ends a Ctrl skip whose release
// was lost. Runs on deactivation and after every dialog.
void ResynchroniseHeldInput(TWindowContext& context);
