// The headless shell: an in-memory window that tests drive and read back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/virtual_clock.h"
#include "platform/shell.h"

namespace platform {

// The client area as painted: bytes in the display's pixel format, rows top-down, and how
// often each row was painted, so a test can tell exactly which rows a frame touched.
class HeadlessScreen {
 public:
  void Reset(Size size, PixelFormat format);

  Size GetSize() const { return size_; }
  const PixelFormat& Format() const { return format_; }
  // The pixel's value in the display format (little-endian, as many bytes as a pixel has).
  uint32_t Pixel(int32_t x, int32_t y) const;
  uint32_t RowPaintCount(int32_t y) const;
  std::vector<int32_t> PaintedRows() const;
  void ForgetPaints();

  // Writers for the backend.
  void StorePixel(int32_t x, int32_t y, uint32_t value);
  void CopyRow(int32_t x, int32_t y, std::span<const uint8_t> pixels);
  void NotePainted(int32_t top, int32_t bottom);

 private:
  size_t Offset(int32_t x, int32_t y) const;
  Size size_;
  PixelFormat format_;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> paints_;
};

// One dialog as it was shown.
struct ShownDialog {
  int id = 0;
  std::string title;
  std::vector<std::pair<int, std::string>> texts;  // every control, in layout order
  Point position;                                  // frame top-left as placed
  int answer = 0;
  bool scripted = false;  // false: no answer was scripted and the dialog was dismissed
};

struct ScriptedAnswer {
  int answer = 1;
  // How long the player takes: the virtual clock moves in 10 ms steps, the idle hook runs
  // after each.
  uint32_t thinkMilliseconds = 0;
};

class HeadlessShell final : public Shell {
 public:
  explicit HeadlessShell(VirtualClock& clock, Size clientSize = {1280, 960});
  ~HeadlessShell() override;

  // --- what a test does
  // A key as the player presses it: accelerator chords turn into commands (or nothing),
  // chords with Alt into system keys, the rest into key events.
  void PressKey(Key key, uint8_t modifiers = kNoModifier, bool autoRepeat = false);
  void ReleaseKey(Key key, uint8_t modifiers = kNoModifier);
  // `meanwhile` is what the player does outside the program before answering (frees room
  // on the disk, puts a folder back).
  void ScriptDialogAnswer(ScriptedAnswer answer, std::function<void()> meanwhile = {}) {
    answers_.push_back({answer, std::move(meanwhile)});
  }
  // The display goes away, as a real backend finds it before a pass of its toolkit, or in
  // the middle of one.
  using Shell::EndSuddenly;
  using Shell::LoseDisplay;
  void SetMenuOpen(bool open) { menuOpen_ = open; }
  void SetHeldInput(HeldInput held) { held_ = std::move(held); }
  void SetDesktopSize(Size size) { desktop_ = size; }
  void SetScreenSize(Size size) { screen_size_ = size; }
  void SetMenuBarHeight(int32_t height) { menuBarHeight_ = height; }
  void SetFrameOrigin(Point origin) { frameOrigin_ = origin; }
  // The full-screen bar lies over the picture instead of pushing the client down.
  void SetMenuOverlaid(bool overlaid) { menuOverlaid_ = overlaid; }
  void SetMinimized(bool minimized) { minimized_ = minimized; }
  // A platform that moves the pointer for no program (Wayland's).
  void SetPointerWarpable(bool warpable) { warpable_ = warpable; }
  // The desktop refuses full screen: the window stays as it is, and the shell says so.
  void SetFullScreenRefused(bool refused) { fullScreenRefused_ = refused; }
  // The desktop puts the window in or out of full screen by its own doing, and the shell
  // says so.
  void SetFullScreenByTheDesktop(bool on);
  // The display: its pixel format (a change loses every surface), surfaces at all, and a
  // one-time loss of every surface, as a display-mode change causes.
  void SetDisplayFormat(PixelFormat format);
  void SetSurfacesAvailable(bool available) { surfacesAvailable_ = available; }
  void LoseSurfaces();

  // --- what a test reads
  const HeadlessScreen& Screen() const { return screen_; }
  HeadlessScreen& Screen() { return screen_; }
  const std::vector<ShownDialog>& ShownDialogs() const { return shown_; }
  CursorShape Cursor() const { return cursor_; }
  const std::string& Caption() const { return caption_; }
  bool IsShown() const { return shown_window_; }
  bool IsMenuOverlayShown() const { return overlay_; }
  bool IsScreenSaverInhibited() const { return screenSaverInhibited_; }
  const std::vector<std::string>& OpenedFolders() const { return folders_; }
  const std::vector<Point>& Warps() const { return warps_; }
  uint32_t VerticalBlankWaits() const { return vblankWaits_; }
  uint64_t MenuBarRefreshes() const { return menuRefreshes_; }
  VirtualClock& GetClock() { return virtualClock_; }

  // --- the shell service
  void SetCaption(std::string_view text) override { caption_ = text; }
  void SetClientSize(Size size) override;
  Size ClientSize() const override { return client_; }
  Rect FrameRect() const override;
  Point ClientOrigin() const override;
  int32_t MenuBarHeight() const override { return menuBarHeight_; }
  void Show() override { shown_window_ = true; }
  bool IsMinimized() const override { return minimized_; }
  Size DesktopSize() const override { return desktop_; }
  Size ScreenSize() const override { return screen_size_; }
  Rect ScreenRect() const override { return Rect::FromSize(screen_size_); }
  Display& GetDisplay() override;
  void RefreshMenuBar() override { ++menuRefreshes_; }
  bool IsMenuOpen() const override { return menuOpen_; }
  void SetCursor(CursorShape shape) override { cursor_ = shape; }
  Point PointerPosition() const override { return pointer_; }
  void WarpPointer(Point screen) override;
  bool CanWarpPointer() const override { return warpable_; }
  HeldInput QueryHeldInput() const override { return held_; }
  void SetFullScreen(bool on) override;
  bool IsFullScreen() const override { return fullScreen_; }
  void ShowMenuOverlay(bool shown) override { overlay_ = fullScreen_ && shown; }
  int32_t MenuRevealOffset() const override { return menuOverlaid_ ? 0 : menuBarHeight_; }
  bool OpenFolder(std::string_view path) override;
  void InhibitScreenSaver(bool inhibit) override { screenSaverInhibited_ = inhibit; }

  // Frame sizes in pixels of the headless window decorations.
  static constexpr int32_t kBorder = 3;
  static constexpr int32_t kCaption = 24;

 protected:
  void Pump() override {}
  void Block(uint32_t milliseconds, bool forTimer) override;
  void PaintArea(const Rect& area, const PixelView32& picture, int32_t offset) override;
  std::optional<int> ShowModal(const DialogTemplate& layout, const DialogRequest& request,
                               const DialogHooks& hooks) override;

 private:
  class HeadlessDisplay;
  friend class HeadlessDisplay;
  void TakeFullScreen(bool on);
  VirtualClock& virtualClock_;
  Size client_;
  Size desktop_{1920, 1080};
  Size screen_size_{1920, 1080};
  int32_t menuBarHeight_ = 20;
  Point frameOrigin_{100, 60};
  bool menuOverlaid_ = false;
  bool minimized_ = false;
  std::string caption_;
  bool shown_window_ = false;
  bool menuOpen_ = false;
  HeldInput held_;
  HeadlessScreen screen_;
  std::unique_ptr<HeadlessDisplay> display_;
  std::shared_ptr<uint32_t> epoch_;
  PixelFormat format_ = kFormatXrgb32;
  bool surfacesAvailable_ = true;
  struct PendingAnswer {
    ScriptedAnswer answer;
    std::function<void()> meanwhile;
  };
  std::deque<PendingAnswer> answers_;
  std::vector<ShownDialog> shown_;
  CursorShape cursor_ = CursorShape::Arrow;
  Point pointer_;
  std::vector<Point> warps_;
  bool warpable_ = true;
  bool fullScreen_ = false;
  bool fullScreenRefused_ = false;
  bool overlay_ = false;
  bool screenSaverInhibited_ = false;
  std::vector<std::string> folders_;
  uint32_t vblankWaits_ = 0;
  uint64_t menuRefreshes_ = 0;
};

}  // namespace platform
