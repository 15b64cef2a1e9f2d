// Presentation: the surface path with display conversion and lost-surface restore, the memory
// path, and the window-size buffer filled by the box filters.
#include "graphics/presentation.h"

#include <algorithm>
#include <cstring>

#include "graphics/window_scaling.h"
#include "platform/shell.h"

using platform::PixelFormat;
using platform::Rect;
using platform::Size;
using platform::Surface;

namespace {

// How often one present tries again while the display keeps losing its surfaces; after that
// the paint is dropped and the next paint tries afresh.
constexpr int kPresentAttempts = 3;

// A negative side counts as zero, since casting it straight to size_t would ask for a huge buffer.
// At four bytes a pixel, 640 x 480 gives 1,228,800 bytes.
std::size_t BufferBytes(Size size) {
  return static_cast<std::size_t>(std::max(size.width, 0)) *
         static_cast<std::size_t>(std::max(size.height, 0)) * 4;
}

// The pitch must be exactly width * 4, because frame pixels are handled as one packed block:
// GiveUpSurfaces copies them with a single memcpy, and ScaleToWindow hands them to Downsample
// without a pitch.
bool IsFrameSurface(const Surface& surface, Size size) {
  return surface.GetSize() == size && surface.Format() == platform::kFormatXrgb32 &&
         surface.Pitch() == static_cast<std::size_t>(size.width) * 4 &&
         surface.Pixels().size() >= BufferBytes(size);
}

// Writes the low byte first whatever the byte order of the host.
void Store16(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
}

template <std::size_t Bytes, typename Convert>
void ConvertEach(const std::uint8_t* in, std::uint8_t* out, int count, Convert convert) {
  // The input steps four bytes a pixel and the output Bytes; the converters below leave the fourth
  // input byte unread.
  for (int i = 0; i < count; ++i, in += 4, out += Bytes) convert(in, out);
}

// The conversion is chosen once a row, not once a pixel.
void ConvertRow(TDisplayConversion conversion, const std::uint8_t* in, std::uint8_t* out,
                int count) {
  switch (conversion) {
    case TDisplayConversion::Bgr24:
      return ConvertEach<3>(in, out, count, [](const std::uint8_t* p, std::uint8_t* q) {
        q[0] = p[0], q[1] = p[1], q[2] = p[2];
      });
    case TDisplayConversion::Rgb24:
      return ConvertEach<3>(in, out, count, [](const std::uint8_t* p, std::uint8_t* q) {
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
      });
    // The low bits of each channel are cut off, not rounded. Blue 255, green 128, red 64 become 31
    // + (16 << 5) + (8 << 10) = 0x221F, stored as 1F 22.
    case TDisplayConversion::Rgb555:
      return ConvertEach<2>(in, out, count, [](const std::uint8_t* p, std::uint8_t* q) {
        Store16(q, (p[0] >> 3) + ((p[1] >> 3) << 5) + ((p[2] >> 3) << 10));
      });
    // Green keeps six bits here, which moves red up to bit 11. The same blue 255, green 128, red
    // 64 become 31 + (32 << 5) + (8 << 11) = 0x441F.
    case TDisplayConversion::Rgb565:
      return ConvertEach<2>(in, out, count, [](const std::uint8_t* p, std::uint8_t* q) {
        Store16(q, (p[0] >> 3) + ((p[1] >> 2) << 5) + ((p[2] >> 3) << 11));
      });
    case TDisplayConversion::None:
    case TDisplayConversion::Unsupported:
      return;
  }
}

}  // namespace

TDisplayConversion ConversionFor(const PixelFormat& format) {
  if (format == platform::kFormatXrgb32) return TDisplayConversion::None;
  if (format == platform::kFormatBgr24) return TDisplayConversion::Bgr24;
  if (format == platform::kFormatRgb24) return TDisplayConversion::Rgb24;
  if (format == platform::kFormatRgb555) return TDisplayConversion::Rgb555;
  if (format == platform::kFormatRgb565) return TDisplayConversion::Rgb565;
  return TDisplayConversion::Unsupported;
}

void ConvertToDisplay(const Rect& area, const Surface& source, Surface& target) {
  const TDisplayConversion conversion = ConversionFor(target.Format());
  // ConvertEach reads four bytes for each source pixel, so a source of another depth is turned
  // away before any pointer is formed.
  if (conversion == TDisplayConversion::None || conversion == TDisplayConversion::Unsupported ||
      source.Format().BytesPerPixel() != 4)
    return;
  // The same coordinates index both surfaces, so the area must lie inside the two of them; the row
  // pointers below are not checked again.
  const Rect cut =
      area.Intersect(Rect::FromSize(source.GetSize())).Intersect(Rect::FromSize(target.GetSize()));
  if (cut.IsEmpty()) return;
  const std::size_t bytes = target.Format().BytesPerPixel();
  for (int y = cut.top; y < cut.bottom; ++y) {
    // Rows are found through each surface's own pitch, so padding at the end of a row does no harm
    // on either side.
    const std::uint8_t* in = source.Pixels().data() + static_cast<std::size_t>(y) * source.Pitch() +
                             static_cast<std::size_t>(cut.left) * 4;
    std::uint8_t* out = target.Pixels().data() + static_cast<std::size_t>(y) * target.Pitch() +
                        static_cast<std::size_t>(cut.left) * bytes;
    ConvertRow(conversion, in, out, cut.Width());
  }
}

// --- set-up

void TPresenter::Release() {
  // The surfaces go before the pointer to the display that made them. The counters are left alone
  // and run on across later calls of Create.
  conversion_.reset();
  primary_.reset();
  window_surface_.reset();
  back_surface_.reset();
  back_memory_ = {};
  window_memory_ = {};
  display_ = nullptr;
  window_ = nullptr;
  logical_ = window_size_ = screen_size_ = {};
  primary_format_ = {};
}

void TPresenter::Create(Size logical, bool use_surfaces, platform::Shell* window) {
  Release();
  logical_ = {std::max(logical.width, 0), std::max(logical.height, 0)};
  // With the window size equal to the logical size there is no window-size buffer, and the back
  // buffer itself is the output.
  window_size_ = logical_;
  window_ = window;
  if (use_surfaces && window_ != nullptr) {
    display_ = &window_->GetDisplay();
    CreatePrimarySurface();
    // CreatePrimarySurface may already have given surfaces up and cleared display_, which
    // CreateBackSurface would dereference.
    if (display_ != nullptr && !CreateBackSurface()) GiveUpSurfaces();
  }
  if (display_ == nullptr && back_memory_.empty()) back_memory_.assign(BufferBytes(logical_), 0);
}

// On failure an unsuitable surface may still sit in back_surface_; the caller has to follow with
// GiveUpSurfaces, which drops it.
bool TPresenter::CreateBackSurface() {
  back_surface_ = display_->CreateSurface(logical_, platform::kFormatXrgb32);
  return back_surface_ && IsFrameSurface(*back_surface_, logical_);
}

// Safe to reach twice: the first call clears display_, so a second neither counts again nor
// overwrites the memory buffers. The pixels must be copied out before the surfaces are reset
// below.
void TPresenter::GiveUpSurfaces() {
  if (display_ == nullptr) return;
  ++counters_.surfaces_given_up;
  back_memory_.assign(BufferBytes(logical_), 0);
  // A surface that is absent or not packed is not copied, and the memory stays zeroed.
  if (back_surface_ && IsFrameSurface(*back_surface_, logical_))
    std::memcpy(back_memory_.data(), back_surface_->Pixels().data(), back_memory_.size());
  window_memory_ = {};
  // Window memory exists only while the sizes differ, because HasWindowBuffer takes a non-empty
  // vector to mean that this buffer is the one shown.
  if (window_size_ != logical_) {
    window_memory_.assign(BufferBytes(window_size_), 0);
    if (window_surface_ && IsFrameSurface(*window_surface_, window_size_))
      std::memcpy(window_memory_.data(), window_surface_->Pixels().data(), window_memory_.size());
  }
  conversion_.reset();
  primary_.reset();
  window_surface_.reset();
  back_surface_.reset();
  display_ = nullptr;
}

void TPresenter::CreatePrimarySurface() {
  conversion_.reset();
  primary_.reset();
  if (display_ == nullptr) return;
  primary_ = display_->CreatePrimary();
  if (!primary_) return GiveUpSurfaces();
  // Format and screen size are remembered so that RestoreSurfaces can tell whether the display
  // changed and this method must run again.
  primary_format_ = primary_->Format();
  screen_size_ = display_->ScreenSize();
  switch (ConversionFor(primary_format_)) {
    case TDisplayConversion::None:
      return;
    case TDisplayConversion::Unsupported:
      return GiveUpSurfaces();
    default:
      // Only the 16- and 24-bit formats get here. The pitch is not tested, as ConvertToDisplay
      // steps by whatever the surface reports.
      conversion_ = display_->CreateSurface(logical_, primary_format_);
      if (!conversion_ || conversion_->GetSize() != logical_) GiveUpSurfaces();
  }
}

void TPresenter::CreateWindowBuffer() {
  if (window_size_ == logical_) return;
  if (display_ != nullptr) {
    window_surface_ = display_->CreateSurface(window_size_, platform::kFormatXrgb32);
    // GiveUpSurfaces has already built the window memory at window_size_, so nothing remains to be
    // done after it.
    if (!window_surface_ || !IsFrameSurface(*window_surface_, window_size_)) GiveUpSurfaces();
    return;
  }
  window_memory_.assign(BufferBytes(window_size_), 0);
}

void TPresenter::SetWindowSize(Size size) {
  // An empty or unchanged size keeps the present buffers and their pixels.
  if (size.width <= 0 || size.height <= 0 || size == window_size_) return;
  window_surface_.reset();
  window_memory_ = {};
  // The new size must be set before the two calls below, which size their buffers by it. The new
  // buffer holds no scaled frame until ScaleToWindow runs.
  window_size_ = size;
  CreatePrimarySurface();
  CreateWindowBuffer();
}

void TPresenter::RestoreSurfaces() {
  if (display_ == nullptr) return;
  if (primary_) {
    primary_->Restore();
    if (primary_->Format() != primary_format_ || display_->ScreenSize() != screen_size_)
      CreatePrimarySurface();
  }
  // Re-creating the primary may have ended in GiveUpSurfaces, which leaves no surfaces to restore.
  if (display_ == nullptr) return;
  // The conversion surface is lost with the others; left lost, every blit from
  // it would fail again.
  for (Surface* surface : {back_surface_.get(), window_surface_.get(), conversion_.get()}) {
    if (surface != nullptr) surface->Restore();
  }
}

// --- buffers

std::span<std::uint8_t> TPresenter::BackPixels() {
  // The span points into the current buffer and goes stale once surfaces are given up, so fetch it
  // again after SetWindowSize, RestoreSurfaces or Present.
  return back_surface_ ? back_surface_->Pixels() : std::span<std::uint8_t>(back_memory_);
}

std::span<std::uint8_t> TPresenter::WindowPixels() {
  return window_surface_ ? window_surface_->Pixels() : std::span<std::uint8_t>(window_memory_);
}

std::span<std::uint8_t> TPresenter::OutputPixels() {
  return HasWindowBuffer() ? WindowPixels() : BackPixels();
}

// --- showing a frame

void TPresenter::ScaleToWindow(Rect* bounding, std::span<Rect> rows) {
  const std::span<std::uint8_t> window = WindowPixels();
  // Without a window buffer the rectangles stay in logical coordinates, which are then those of
  // the output as well.
  if (window.empty()) return;
  const std::span<const std::uint8_t> back = BackPixels();
  if (bounding != nullptr) *bounding = MapRectToWindow(*bounding, logical_, window_size_);
  if (rows.empty()) {
    Downsample(Rect::FromSize(window_size_), back, logical_, window, window_size_);
    return;
  }
  for (Rect& row : rows) {
    // Each row is overwritten with its window rectangle, so passing the same rows in a second time
    // would map them twice.
    row = MapRectToWindow(row, logical_, window_size_);
    if (!row.IsEmpty()) Downsample(row, back, logical_, window, window_size_);
  }
}

Surface* TPresenter::PresentedSurface(bool from_back_buffer) {
  return window_surface_ && !from_back_buffer ? window_surface_.get() : back_surface_.get();
}

void TPresenter::Present(const Rect* destination, const Rect* source, bool from_back_buffer) {
  if (display_ == nullptr) return;
  const Size bounds = PresentedSurface(from_back_buffer)->GetSize();
  const Rect whole = Rect::FromSize(bounds);
  Rect to = destination ? *destination : whole;
  Rect from = source ? *source : whole;
  // The second call swaps the roles and sees what the first has left of both rectangles, so its
  // answer alone decides whether there is anything to blit.
  platform::ClipBlitPair(to, from, whole);
  if (!platform::ClipBlitPair(from, to, whole)) return;
  for (int attempt = 0; attempt < kPresentAttempts; ++attempt) {
    Surface* shown = PresentedSurface(from_back_buffer);
    // The conversion is repeated on every attempt, since RestoreSurfaces may have put a new
    // conversion surface in place. It fills the same area `from`, so the blit's source rectangle
    // fits either surface.
    if (conversion_) {
      ConvertToDisplay(from, *shown, *conversion_);
      shown = conversion_.get();
    }
    display_->WaitForVerticalBlank();
    ++counters_.blits;
    // Any result other than a lost surface ends the present, and the blit is counted whatever its
    // result.
    if (primary_->Blit(to, *shown, from) != platform::BlitResult::SurfaceLost) return;
    ++counters_.lost_surfaces;
    RestoreSurfaces();
    window_->InvalidateAll();
    // RestoreSurfaces may have given surfaces up, and then primary_ is null and another attempt
    // would dereference it.
    if (display_ == nullptr) return;
  }
  // Three lost blits in a row lead here, adding 3 to blits, 3 to lost_surfaces and 1 to this
  // counter.
  ++counters_.abandoned_presents;
}
