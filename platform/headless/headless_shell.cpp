// The headless shell: deterministic window, screen, display, dialogs and pointer for tests.
#include "platform/headless/headless_shell.h"

#include <algorithm>
#include <cstring>

namespace platform {

// --- the painted screen

void HeadlessScreen::Reset(Size size, PixelFormat format) {
  // Negative sizes become 0, as the casts below would otherwise turn them into huge allocations.
  size_ = {std::max(size.width, 0), std::max(size.height, 0)};
  format_ = format;
  bytes_.assign(
      static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height) * format.BytesPerPixel(),
      0);
  paints_.assign(static_cast<size_t>(size_.height), 0);
}

// Does no range check, so callers must stay inside the screen. At 2 bytes per pixel and a width of
// 100, (3, 2) is at (2 * 100 + 3) * 2 = 406.
size_t HeadlessScreen::Offset(int32_t x, int32_t y) const {
  return (static_cast<size_t>(y) * static_cast<size_t>(size_.width) + static_cast<size_t>(x)) *
         format_.BytesPerPixel();
}

uint32_t HeadlessScreen::Pixel(int32_t x, int32_t y) const {
  // Reads outside the screen give 0, the same value as a blank pixel.
  if (!Rect::FromSize(size_).Contains({x, y})) return 0;
  uint32_t value = 0;
  const size_t at = Offset(x, y);
  for (uint32_t i = 0; i < format_.BytesPerPixel(); ++i)
    value |= uint32_t{bytes_[at + i]} << (8 * i);
  return value;
}

// Leaves the paint counts alone; whoever writes pixels calls NotePainted once for the whole area.
void HeadlessScreen::StorePixel(int32_t x, int32_t y, uint32_t value) {
  const size_t at = Offset(x, y);
  for (uint32_t i = 0; i < format_.BytesPerPixel(); ++i)
    bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The span's length decides how much is copied, so it must end within the row or it runs on into
// the next one.
void HeadlessScreen::CopyRow(int32_t x, int32_t y, std::span<const uint8_t> pixels) {
  std::memcpy(bytes_.data() + Offset(x, y), pixels.data(), pixels.size());
}

void HeadlessScreen::NotePainted(int32_t top, int32_t bottom) {
  // Adds one per row for each call, however few columns were written.
  for (int32_t y = top; y < bottom; ++y) ++paints_[static_cast<size_t>(y)];
}

uint32_t HeadlessScreen::RowPaintCount(int32_t y) const {
  return y >= 0 && y < size_.height ? paints_[static_cast<size_t>(y)] : 0;
}

std::vector<int32_t> HeadlessScreen::PaintedRows() const {
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < size_.height; ++y) {
    if (paints_[static_cast<size_t>(y)] != 0) rows.push_back(y);
  }
  return rows;
}

// Clears the counts but keeps the pixels, so a test can see which rows the next frame touches.
void HeadlessScreen::ForgetPaints() { std::fill(paints_.begin(), paints_.end(), 0); }

// --- the display

class HeadlessShell::HeadlessDisplay final : public Display {
 public:
  explicit HeadlessDisplay(HeadlessShell& shell) : shell_(shell) {}

  std::unique_ptr<PrimarySurface> CreatePrimary() override {
    if (!shell_.surfacesAvailable_) return nullptr;
    return std::make_unique<Primary>(shell_);
  }
  std::unique_ptr<Surface> CreateSurface(Size size, PixelFormat format) override {
    if (!shell_.surfacesAvailable_) return nullptr;
    // The surface is given the shell's own loss counter, the one LoseSurfaces raises.
    return std::make_unique<Surface>(size, format, shell_.epoch_);
  }
  void WaitForVerticalBlank() override { ++shell_.vblankWaits_; }
  Size ScreenSize() const override { return shell_.screen_size_; }

 private:
  class Primary final : public PrimarySurface {
   public:
    // Remembers the counter as it stood at creation. Made at 0, the primary is lost once
    // LoseSurfaces moves the counter to 1, until Restore takes over the 1.
    explicit Primary(HeadlessShell& shell) : shell_(shell), myEpoch_(*shell.epoch_) {}
    PixelFormat Format() const override { return shell_.format_; }
    bool IsLost() const override { return myEpoch_ != *shell_.epoch_; }
    // Only accepts the new counter value; the pixels on the screen are neither cleared nor
    // redrawn.
    bool Restore() override {
      myEpoch_ = *shell_.epoch_;
      return true;
    }
    BlitResult Blit(Rect destination, const Surface& surface, Rect source) override {
      // Loss is reported ahead of bad arguments, and either surface being lost is enough.
      if (IsLost() || surface.IsLost()) return BlitResult::SurfaceLost;
      const BlitResult check = CheckBlit(destination, surface, source, shell_.format_);
      if (check != BlitResult::Done) return check;
      // Clips both rectangles to the client. A blit that lies wholly outside still counts as done,
      // but marks no row as painted.
      if (!ClipBlitPair(destination, source, Rect::FromSize(shell_.client_)))
        return BlitResult::Done;
      const size_t bpp = surface.Format().BytesPerPixel();
      const size_t rowBytes = static_cast<size_t>(source.Width()) * bpp;
      // Rows are copied byte for byte with no conversion, so the surface has to be in the screen's
      // format already.
      for (int32_t row = 0; row < source.Height(); ++row) {
        const size_t from = static_cast<size_t>(source.top + row) * surface.Pitch() +
                            static_cast<size_t>(source.left) * bpp;
        shell_.screen_.CopyRow(destination.left, destination.top + row,
                               surface.Pixels().subspan(from, rowBytes));
      }
      shell_.screen_.NotePainted(destination.top, destination.bottom);
      return BlitResult::Done;
    }

   private:
    HeadlessShell& shell_;
    uint32_t myEpoch_;
  };

  HeadlessShell& shell_;
};

// --- the shell

HeadlessShell::HeadlessShell(VirtualClock& clock, Size clientSize)
    : Shell(clock),
      virtualClock_(clock),
      client_(clientSize),
      display_(std::make_unique<HeadlessDisplay>(*this)),
      epoch_(std::make_shared<uint32_t>(0)) {
  // display_ is constructed before epoch_ and format_, which works because its constructor only
  // stores the reference to the shell.
  screen_.Reset(client_, format_);
}

HeadlessShell::~HeadlessShell() = default;

void HeadlessShell::PressKey(Key key, uint8_t modifiers, bool autoRepeat) {
  const KeyChord chord{key, modifiers};
  // Accelerators come first and use up the key even when no command results, so such a press never
  // also arrives as a key event.
  if (IsAcceleratorChord(Accelerators(), chord)) {
    if (auto command = TranslateAccelerator(Accelerators(), Menu(), chord, IsDialogOpen()))
      Post(ShellEvent::Command(*command));
    return;
  }
  if (IsSystemKey(key, modifiers)) {
    Post(ShellEvent::SystemKeyDown(key));
    return;
  }
  Post(ShellEvent::KeyDown(key, autoRepeat));
}

void HeadlessShell::ReleaseKey(Key key, uint8_t modifiers) {
  // Accelerators are not looked at here: releasing the key of a chord posts a KeyUp although its
  // press posted no KeyDown.
  if (IsSystemKey(key, modifiers)) return;
  Post(ShellEvent::KeyUp(key));
}

void HeadlessShell::SetDisplayFormat(PixelFormat format) {
  format_ = format;
  // The stored bytes are laid out for the old format, so the screen starts again blank before the
  // surfaces are lost.
  screen_.Reset(client_, format_);
  LoseSurfaces();
}

void HeadlessShell::LoseSurfaces() { ++*epoch_; }

void HeadlessShell::SetClientSize(Size size) {
  // Setting the same size keeps the pixels and paint counts; a real change blanks both but loses
  // no surface.
  if (size == client_) return;
  client_ = size;
  screen_.Reset(client_, format_);
}

Rect HeadlessShell::FrameRect() const {
  // The caption sits at the very top with no border above it. With the default origin (100, 60), a
  // 20 pixel menu bar and a 1280 x 960 client, the frame ends at (1386, 1067) and the client
  // starts at (103, 104).
  return {frameOrigin_.x, frameOrigin_.y, frameOrigin_.x + client_.width + 2 * kBorder,
          frameOrigin_.y + kCaption + menuBarHeight_ + client_.height + kBorder};
}

Point HeadlessShell::ClientOrigin() const {
  return {frameOrigin_.x + kBorder, frameOrigin_.y + kCaption + menuBarHeight_};
}

// Screen row y shows picture row y + offset, while columns are not shifted. The area must lie
// inside the screen, and its shifted rows inside the picture, because nothing is clipped here.
void HeadlessShell::PaintArea(const Rect& area, const PixelView32& picture, int32_t offset) {
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint8_t* row = picture.bytes.data() + static_cast<size_t>(y + offset) * picture.pitch;
    for (int32_t x = area.left; x < area.right; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * 4;
      screen_.StorePixel(x, y, PackPixel(format_, p[0], p[1], p[2]));
    }
  }
  screen_.NotePainted(area.top, area.bottom);
}

Display& HeadlessShell::GetDisplay() { return *display_; }

void HeadlessShell::WarpPointer(Point screen) {
  pointer_ = screen;
  // Each call is logged, even one that leaves the pointer where it was.
  warps_.push_back(screen);
}

void HeadlessShell::SetFullScreen(bool on) {
  // Only entering can be refused. The event goes out with the state unchanged, so a listener has
  // to read IsFullScreen; a granted request posts nothing.
  if (on && fullScreenRefused_) {
    Post(ShellEvent::Simple(EventKind::FullScreenChanged));
    return;
  }
  TakeFullScreen(on);
}

void HeadlessShell::SetFullScreenByTheDesktop(bool on) {
  TakeFullScreen(on);
  Post(ShellEvent::Simple(EventKind::FullScreenChanged));
}

void HeadlessShell::TakeFullScreen(bool on) {
  fullScreen_ = on;
  // Together with the test in ShowMenuOverlay this keeps the overlay from being shown outside full
  // screen.
  if (!on) overlay_ = false;
}

bool HeadlessShell::OpenFolder(std::string_view path) {
  folders_.emplace_back(path);
  return true;
}

void HeadlessShell::Block(uint32_t milliseconds, bool forTimer) {
  // Waiting for the timer costs no real time: the virtual clock jumps to it. Waiting for a
  // post is a real wait (another thread may post); if nothing comes, that time has passed.
  if (forTimer || !queue_.WaitForPost(milliseconds)) virtualClock_.Advance(milliseconds);
}

namespace {

// Headless dialog units: a 6 x 12 pixel average character.
constexpr Rect DialogUnitsToPixels(const Rect& box) {
  // Multiplies before dividing so that fractions are not lost early: 3 units across give 18 / 4 =
  // 4 pixels. A layout of 200 x 100 units becomes 300 x 150.
  return {box.left * 6 / 4, box.top * 12 / 8, box.right * 6 / 4, box.bottom * 12 / 8};
}

}  // namespace

// Runs a whole dialog within one call: it places the frame, calls the opened hook, plays the next
// scripted answer and records the result. The Deactivate and Activate events are posted around
// that.
std::optional<int> HeadlessShell::ShowModal(const DialogTemplate& layout,
                                            const DialogRequest& request,
                                            const DialogHooks& hooks) {
  minimized_ = false;  // a dialog brings a minimised window back first
  ShownDialog record;
  record.id = layout.id;
  record.title = layout.title;
  for (const DialogControl& control : layout.controls)
    record.texts.emplace_back(control.id, std::string(ControlText(control, request)));

  const Rect client = DialogUnitsToPixels(Rect::FromSize(layout.size));
  // A 300 x 150 client gives a frame of 306 x 177.
  const Size frame{client.Width() + 2 * kBorder, client.Height() + kCaption + kBorder};
  const Rect owner = FrameRect();
  record.position =
      hooks.place ? hooks.place(frame, owner, ScreenRect()) : Point{owner.left, owner.top};

  // The owner loses the focus to the dialog and gets it back when the dialog closes.
  Post(ShellEvent::Deactivate(true));
  if (hooks.opened) {
    // Stays empty when the layout has no OK button; otherwise it is that button's box in screen
    // pixels.
    Rect firstButton;
    for (const DialogControl& control : layout.controls) {
      if (control.id == kControlOk && control.kind == ControlKind::Button) {
        const Point origin{record.position.x + kBorder, record.position.y + kCaption};
        firstButton = DialogUnitsToPixels(control.box).Offset(origin.x, origin.y);
      }
    }
    hooks.opened(firstButton);
  }

  // With no answer queued the dialog is dismissed at once, without moving the clock or calling the
  // idle hook.
  if (answers_.empty()) {
    record.answer = kDismissAnswer;
  } else {
    // Taken off the queue before any hook runs, so a dialog opened from inside a hook gets the
    // following answer and cannot disturb this one.
    const PendingAnswer pending = std::move(answers_.front());
    answers_.pop_front();
    const ScriptedAnswer& scripted = pending.answer;
    // A think time of 25 ms advances the clock by 10, 10 and 5, with the idle hook called after
    // each step.
    for (uint32_t spent = 0; spent < scripted.thinkMilliseconds; spent += 10) {
      virtualClock_.Advance(std::min<uint32_t>(10, scripted.thinkMilliseconds - spent));
      if (hooks.idle) hooks.idle();
    }
    // Runs once the think time is over but before the termination check, so a termination it
    // requests still overrides the scripted answer.
    if (pending.meanwhile) pending.meanwhile();
    // A termination meanwhile ends the dialog as its quit ends a real one.
    record.answer = TerminationRequested() ? kDismissAnswer : scripted.answer;
    record.scripted = true;
  }
  // Recorded on closing, so a dialog nested in this one comes earlier in the list.
  shown_.push_back(record);
  Post(ShellEvent::Simple(EventKind::Activate));
  return record.answer;
}

}  // namespace platform
