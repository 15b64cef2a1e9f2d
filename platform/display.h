// Display surfaces for the surface-blit presentation path, and views of 32-bit pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace platform {

// A packed RGB pixel format: bits per pixel and the mask of each channel (alpha 0: none).
struct PixelFormat {
  uint32_t bitsPerPixel = 32;
  uint32_t redMask = 0xff0000;
  uint32_t greenMask = 0xff00;
  uint32_t blueMask = 0xff;
  uint32_t alphaMask = 0;
  constexpr uint32_t BytesPerPixel() const { return (bitsPerPixel + 7) / 8; }
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

inline constexpr PixelFormat kFormatXrgb32{32, 0xff0000, 0xff00, 0xff, 0};
inline constexpr PixelFormat kFormatBgr24{24, 0xff0000, 0xff00, 0xff, 0};  // bytes B, G, R
inline constexpr PixelFormat kFormatRgb24{24, 0xff, 0xff00, 0xff0000, 0};  // bytes R, G, B
inline constexpr PixelFormat kFormatRgb565{16, 0xf800, 0x7e0, 0x1f, 0};
inline constexpr PixelFormat kFormatRgb555{16, 0x7c00, 0x3e0, 0x1f, 0};

// A read-only view of a top-down 32-bit picture, bytes blue, green, red and one ignored.
struct PixelView32 {
  std::span<const uint8_t> bytes;
  Size size;
  size_t pitch = 0;  // bytes from one row to the next
  // False when the sizes do not fit in the bytes given.
  bool IsValid() const;
};

// A picture in system memory in one pixel format, rows top-down, pitch width x bytes per
// pixel. A surface is lost when the display changes under it (a mode change); its pixels
// stay readable and writable, but it cannot take part in a blit until it is restored.
class Surface {
 public:
  Surface(Size size, PixelFormat format, std::shared_ptr<const uint32_t> displayEpoch);

  Size GetSize() const { return size_; }
  const PixelFormat& Format() const { return format_; }
  size_t Pitch() const { return pitch_; }
  std::span<uint8_t> Pixels() { return pixels_; }
  std::span<const uint8_t> Pixels() const { return pixels_; }

  bool IsLost() const { return *epoch_ != myEpoch_; }
  bool Restore();

 private:
  Size size_;
  PixelFormat format_;
  size_t pitch_;
  std::vector<uint8_t> pixels_;
  std::shared_ptr<const uint32_t> epoch_;
  uint32_t myEpoch_;
};

enum class BlitResult : uint8_t {
  Done,
  SurfaceLost,  // restore the surfaces (and re-create the primary when its format changed)
  Invalid,      // formats differ, sizes differ, or the source lies outside its surface
};

// The screen as the window shows it: blits land in the window's client area, clipped to it.
class PrimarySurface {
 public:
  virtual ~PrimarySurface() = default;
  // The display's pixel format now (it changes with a display-mode change).
  virtual PixelFormat Format() const = 0;
  // Copies `source` of the surface to `destination` (client coordinates, same size). The
  // parts of the destination outside the client are cut off together with the same edges
  // of the source. The surface must have the display's format.
  virtual BlitResult Blit(Rect destination, const Surface& surface, Rect source) = 0;
  virtual bool IsLost() const = 0;
  virtual bool Restore() = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  // Null when the display offers no surfaces (the paint-from-memory path must then serve).
  virtual std::unique_ptr<PrimarySurface> CreatePrimary() = 0;
  virtual std::unique_ptr<Surface> CreateSurface(Size size, PixelFormat format) = 0;
  virtual void WaitForVerticalBlank() = 0;
  virtual Size ScreenSize() const = 0;
};

// Cuts `destination` to `bounds`, moving the same edges of `source` by the same amounts, so
// both keep one size. Returns false when nothing is left.
bool ClipBlitPair(Rect& destination, Rect& source, const Rect& bounds);

// Checks a blit request against the surfaces: the surface in the display's format, equal
// sizes, the source inside the surface.
BlitResult CheckBlit(const Rect& destination, const Surface& surface, const Rect& source,
                     const PixelFormat& displayFormat);

// The client pixels a paint of `requested` can fill from a picture whose row r shows on client
// row r - offset: inside the client and inside the shifted picture.
Rect PaintableArea(const Rect& requested, Size client, Size picture, int32_t offset);

// Packs a blue, green, red triple into a pixel of `format` by its masks (the top bits of each
// channel). Used where the display itself converts a 32-bit picture.
uint32_t PackPixel(const PixelFormat& format, uint8_t blue, uint8_t green, uint8_t red);

}  // namespace platform
