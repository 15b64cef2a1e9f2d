// TPresenter: brings the compositor's frame to the window, through display surfaces or by
// painting from memory, with a window-size buffer when the window is smaller than the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/display.h"
#include "platform/geometry.h"

namespace platform {
class Shell;
}

// How a 32-bit frame pixel becomes a pixel of the display.
enum class TDisplayConversion : std::uint8_t {
  None,    // 32-bit: blitted as it is
  Bgr24,   // the bytes blue, green, red
  Rgb24,   // the bytes red, green, blue
  Rgb555,  // 16 bits, 5 per channel
  Rgb565,  // 16 bits, 5, 6 and 5
  Unsupported,
};

// The conversion for a display format; Unsupported for anything but the five accepted ones.
TDisplayConversion ConversionFor(const platform::PixelFormat& format);

// Converts `area` of a 32-bit surface into the same area of `target` by the target's
// conversion; nothing for a format without one. The area is cut to both surfaces.
void ConvertToDisplay(const platform::Rect& area, const platform::Surface& source,
                      platform::Surface& target);

class TPresenter {
 public:
  using Rect = platform::Rect;
  using Size = platform::Size;

  // What would otherwise pass unseen: blits, lost surfaces met while presenting, presents
  // abandoned because the display stayed lost, and surfaces given up for memory.
  struct Counters {
    std::uint64_t blits = 0;
    std::uint64_t lost_surfaces = 0;
    std::uint64_t abandoned_presents = 0;
    std::uint64_t surfaces_given_up = 0;
  };

  // Builds the back buffer at the logical size: display surfaces when they are asked for
  // and the window's display offers them in an accepted format, memory otherwise. The
  // window-size buffer waits for SetWindowSize.
  void Create(Size logical, bool use_surfaces, platform::Shell* window);
  void Release();

  bool UsesSurfaces() const { return display_ != nullptr; }
  bool HasWindowBuffer() const { return window_surface_ || !window_memory_.empty(); }
  Size LogicalSize() const { return logical_; }
  Size WindowSize() const { return window_size_; }
  std::span<std::uint8_t> BackPixels();
  // Empty when there is no window-size buffer.
  std::span<std::uint8_t> WindowPixels();
  // The buffer that is shown (the window-size buffer when it exists) and its size.
  std::span<std::uint8_t> OutputPixels();
  Size OutputSize() const { return HasWindowBuffer() ? window_size_ : logical_; }

  // (Re)creates the primary surface and, for 16- and 24-bit displays, the conversion
  // surface; gives surfaces up for an unsupported display format.
  void CreatePrimarySurface();
  // Rebuilds the window-size buffer for a new client size.
  void SetWindowSize(Size size);
  // Restores lost surfaces, re-creating the primary when the display changed under it.
  void RestoreSurfaces();
  // Downsamples the changed areas into the window-size buffer and maps the rectangles to
  // window coordinates; with no row rectangles, the whole window. Without a window-size
  // buffer nothing changes.
  void ScaleToWindow(Rect* bounding, std::span<Rect> rows);
  // Surfaces only: blits `source` of the shown buffer (the back buffer when from_back_buffer)
  // to `destination` of the client; null means the whole buffer.
  void Present(const Rect* destination, const Rect* source, bool from_back_buffer);

  const Counters& GetCounters() const { return counters_; }

 private:
  // Puts memory buffers with the surfaces' pixels in their place and stops using surfaces.
  void GiveUpSurfaces();
  bool CreateBackSurface();
  void CreateWindowBuffer();
  platform::Surface* PresentedSurface(bool from_back_buffer);

  Size logical_;
  Size window_size_;
  platform::Shell* window_ = nullptr;
  platform::Display* display_ = nullptr;  // set while surfaces are in use
  std::unique_ptr<platform::PrimarySurface> primary_;
  platform::PixelFormat primary_format_;
  Size screen_size_;
  std::unique_ptr<platform::Surface> back_surface_;
  std::unique_ptr<platform::Surface> window_surface_;
  std::unique_ptr<platform::Surface> conversion_;
  std::vector<std::uint8_t> back_memory_;
  std::vector<std::uint8_t> window_memory_;
  Counters counters_;
};
