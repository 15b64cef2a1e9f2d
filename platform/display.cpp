// Surfaces and the clipping and packing rules both display backends share.
#include "platform/display.h"

#include <bit>

namespace platform {

bool PixelView32::IsValid() const {
  if (size.width < 0 || size.height < 0) return false;
  // An empty picture is valid whatever its pitch and bytes, as no row is ever read.
  if (size.width == 0 || size.height == 0) return true;
  const uint64_t rowBytes = static_cast<uint64_t>(size.width) * 4;
  // The check of bytes.size() also keeps the subtraction below from wrapping.
  if (pitch < rowBytes || bytes.size() < rowBytes) return false;
  // pitch x (height - 1) + rowBytes <= bytes, by division: a huge pitch must not wrap the
  // product into a small need.
  const uint64_t rowsAfterFirst = static_cast<uint64_t>(size.height) - 1;
  // The last row needs no padding: a 2 x 3 picture in 28 bytes has rows of 8, and (28 - 8) / 2
  // allows a pitch up to 10.
  return rowsAfterFirst == 0 || pitch <= (bytes.size() - rowBytes) / rowsAfterFirst;
}

// The initialisers depend on the order of the members: the pitch needs the clamped size, the
// pixels need the pitch, and myEpoch_ reads epoch_ after the move. The epoch pointer must not be
// null.
Surface::Surface(Size size, PixelFormat format, std::shared_ptr<const uint32_t> displayEpoch)
    : size_{std::max(size.width, 0), std::max(size.height, 0)},
      format_(format),
      pitch_(static_cast<size_t>(size_.width) * format.BytesPerPixel()),
      pixels_(pitch_ * static_cast<size_t>(size_.height)),
      epoch_(std::move(displayEpoch)),
      myEpoch_(*epoch_) {}

// Adopts the display's current epoch, so IsLost() is false until that changes again; the pixels
// are left as they were.
bool Surface::Restore() {
  myEpoch_ = *epoch_;
  return true;
}

// Each edge moves by the same amount in both rectangles, without scaling. Across bounds 0..10, a
// destination of -5..15 with source 0..20 becomes 0..10 with source 5..15. A destination wholly
// outside ends with crossed edges, which the final test must see as empty.
bool ClipBlitPair(Rect& destination, Rect& source, const Rect& bounds) {
  if (destination.left < bounds.left) {
    source.left += bounds.left - destination.left;
    destination.left = bounds.left;
  }
  if (destination.top < bounds.top) {
    source.top += bounds.top - destination.top;
    destination.top = bounds.top;
  }
  if (destination.right > bounds.right) {
    source.right -= destination.right - bounds.right;
    destination.right = bounds.right;
  }
  if (destination.bottom > bounds.bottom) {
    source.bottom -= destination.bottom - bounds.bottom;
    destination.bottom = bounds.bottom;
  }
  return !destination.IsEmpty() && !source.IsEmpty();
}

BlitResult CheckBlit(const Rect& destination, const Surface& surface, const Rect& source,
                     const PixelFormat& displayFormat) {
  if (surface.Format() != displayFormat) return BlitResult::Invalid;
  if (destination.Width() != source.Width() || destination.Height() != source.Height())
    return BlitResult::Invalid;
  if (source.IsEmpty()) return BlitResult::Invalid;
  const Rect inside = Rect::FromSize(surface.GetSize());
  // The source lies inside the surface exactly when cutting it to the surface changes nothing.
  if (source.Intersect(inside) != source) return BlitResult::Invalid;
  return BlitResult::Done;
}

Rect PaintableArea(const Rect& requested, Size client, Size picture, int32_t offset) {
  // With an offset of 100, a picture 480 rows high covers client rows -100 to 379, so rows from
  // 380 down are left out.
  return requested.Intersect(Rect::FromSize(client))
      .Intersect(Rect::FromSize(picture).Offset(0, -offset));
}

namespace {

uint32_t PackChannel(uint32_t mask, uint8_t value) {
  // Without this return an absent channel would shift by 32, which is undefined for a 32-bit
  // value.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int width = std::popcount(mask);
  // Narrow channels drop low bits: red 255 under mask 0xf800 gives 255 >> 3 = 31, shifted by 11 to
  // 0xf800. Channels wider than 8 bits get zeros below. The mask's bits must be contiguous.
  const uint32_t top = width >= 8 ? static_cast<uint32_t>(value) << (width - 8)
                                  : static_cast<uint32_t>(value) >> (8 - width);
  return (top << shift) & mask;
}

}  // namespace

uint32_t PackPixel(const PixelFormat& format, uint8_t blue, uint8_t green, uint8_t red) {
  // The alpha bits, if the format has them, are all set, so the pixel is opaque.
  return PackChannel(format.redMask, red) | PackChannel(format.greenMask, green) |
         PackChannel(format.blueMask, blue) | format.alphaMask;
}

}  // namespace platform
