// TWindowMode: the game window's size by the resolution setting, full screen (entered and left
// by command, by a tick's setting change and by activation) and the full-screen menu reveal.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/geometry.h"

struct TSettings;
class TOstrel;
namespace platform {
class Shell;
}

class TWindowMode {
 public:
  // `marksChanged` sets the marks of the full-screen and resolution items afterwards.
  TWindowMode(platform::Shell& shell, TSettings& settings, TOstrel& compositor,
              std::function<void()> marksChanged = {});

  // The client size of the resolution setting, fitted to the desktop (start-up, before the
  // window shows, and every resolution change).
  platform::Size FitResolutionToDesktop();
  platform::Size ClientSize() const { return client_; }

  void EnterFullScreen();
  void LeaveFullScreen();
  // Command 40004, Alt+Enter, and a tick that changed FullScreenMode: FullScreenMode follows.
  void ToggleFullScreen();
  // Commands 40139, 40140, 40138, 40137: sizes 0-3.
  void ChangeResolution(int index);

  // Activation: full screen is left while another program has the focus, and comes back.
  void LeaveFullScreenOnDeactivate();
  void ReenterFullScreenOnActivate();
  // The shell's full screen is not what was asked of it (refused, or changed by the desktop's
  // own doing): the mode, FullScreenMode and the mark take the window's real state.
  void FollowShellFullScreen();

  // Pointer moves over the client (client coordinates as the window procedure passes them).
  void TrackFullScreenMenu(int x, int y);
  void ShowFullScreenMenu();
  void HideFullScreenMenu();

  bool IsFullScreen() const { return fullScreen_; }
  bool IsSwitching() const { return switching_; }
  bool IsMenuShown() const { return menuShown_; }
  // How far the revealed bar pushes the picture within the client.
  std::int32_t MenuOffset() const;

 private:
  enum class Reactivate : std::uint8_t { Windowed = 0, FullScreen = 1, Nothing = 2 };
  void Repaint();
  void MarksChanged();

  platform::Shell& shell_;
  TSettings& settings_;
  TOstrel& compositor_;
  std::function<void()> marksChanged_;
  platform::Size client_{1280, 960};
  bool fullScreen_ = false;
  bool menuShown_ = false;
  bool switching_ = false;
  Reactivate reactivate_ = Reactivate::Nothing;
};
