// Full screen is the toolkit's borderless form: the picture is scaled to the screen and the
// menu bar lies over it (or pushes it down, where the shell moves the client instead).
#include "shell/window_mode.h"

#include <utility>

#include "foundation/settings.h"
#include "graphics/compositor.h"
#include "platform/shell.h"
#include "shell/display_mode.h"

TWindowMode::TWindowMode(platform::Shell& shell, TSettings& settings, TOstrel& compositor,
                         std::function<void()> marksChanged)
    : shell_(shell),
      settings_(settings),
      compositor_(compositor),
      marksChanged_(std::move(marksChanged)) {}

platform::Size TWindowMode::FitResolutionToDesktop() {
  client_ = ::FitResolutionToDesktop(settings_, shell_.DesktopSize());
  return client_;
}

void TWindowMode::MarksChanged() {
  if (marksChanged_) marksChanged_();
}

void TWindowMode::Repaint() { shell_.InvalidateAll(); }

void TWindowMode::EnterFullScreen() {
  if (fullScreen_) return;
  switching_ = true;
  shell_.SetFullScreen(true);
  compositor_.CreatePrimarySurface();
  menuShown_ = false;
  shell_.ShowMenuOverlay(false);
  Repaint();
  fullScreen_ = true;
  switching_ = false;
}

void TWindowMode::LeaveFullScreen() {
  if (!fullScreen_) return;
  shell_.ShowMenuOverlay(false);
  shell_.SetFullScreen(false);
  compositor_.CreatePrimarySurface();
  Repaint();
  menuShown_ = false;
  fullScreen_ = false;
}

void TWindowMode::ToggleFullScreen() {
  if (!fullScreen_) {
    EnterFullScreen();
    settings_.FullScreenMode = 1;
  } else {
    LeaveFullScreen();
    settings_.FullScreenMode = 0;
  }
  MarksChanged();
}

void TWindowMode::ChangeResolution(int index) {
  if (settings_.ScreenResolution == index) return;
  const bool wasFullScreen = fullScreen_;
  if (wasFullScreen) ToggleFullScreen();
  settings_.SetScreenResolution(index);
  FitResolutionToDesktop();
  MarksChanged();
  compositor_.SetWindowSize(client_.width, client_.height);
  compositor_.ScaleToWindow(nullptr, {});
  shell_.SetClientSize(client_);
  // Only the largest size goes back to full screen; the others stay in a window.
  if (wasFullScreen && index == 0) {
    ToggleFullScreen();
  } else {
    Repaint();
  }
}

void TWindowMode::LeaveFullScreenOnDeactivate() {
  if (reactivate_ != Reactivate::Nothing) return;
  reactivate_ = fullScreen_ ? Reactivate::FullScreen : Reactivate::Windowed;
  LeaveFullScreen();
}

void TWindowMode::ReenterFullScreenOnActivate() {
  if (reactivate_ == Reactivate::FullScreen) EnterFullScreen();
  reactivate_ = Reactivate::Nothing;
}

void TWindowMode::FollowShellFullScreen() {
  const bool on = shell_.IsFullScreen();
  if (on == fullScreen_) return;
  fullScreen_ = on;
  menuShown_ = false;
  compositor_.CreatePrimarySurface();
  Repaint();
  settings_.FullScreenMode = on ? 1 : 0;
  MarksChanged();
}

void TWindowMode::TrackFullScreenMenu(int x, int y) {
  (void)x;
  if (!fullScreen_) return;
  if (shell_.MenuRevealOffset() == 0) {
    // The bar lies over the picture: it follows the pointer on the screen, so it also shows
    // over a letterbox band above the picture and hides once the pointer leaves its rows.
    // It is measured from the screen's top edge: a window manager may leave the frame of a
    // full-screen window anywhere, even above the screen.
    const bool overBar =
        shell_.PointerPosition().y - shell_.ScreenRect().top < shell_.MenuBarHeight();
    if (overBar && !menuShown_) ShowFullScreenMenu();
    if (!overBar && menuShown_) HideFullScreenMenu();
    return;
  }
  if (!menuShown_ && y < shell_.MenuBarHeight()) {
    ShowFullScreenMenu();
  } else if (menuShown_ && y >= 0) {
    HideFullScreenMenu();
  }
}

void TWindowMode::ShowFullScreenMenu() {
  if (menuShown_) return;
  menuShown_ = true;
  shell_.ShowMenuOverlay(true);
  Repaint();
}

void TWindowMode::HideFullScreenMenu() {
  if (!menuShown_) return;
  menuShown_ = false;
  shell_.ShowMenuOverlay(false);
  Repaint();
}

std::int32_t TWindowMode::MenuOffset() const { return menuShown_ ? shell_.MenuRevealOffset() : 0; }
