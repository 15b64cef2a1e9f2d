// The slot effects of scene transitions: the rule-mask dissolve (a palette mask's luminance
// decides where the source shows) and the mosaic of growing block sums.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/image_slot.h"
#include "graphics/slot_effects.h"

namespace {

bool PlainWithPixels(const TImageSlot& slot) {
  const TFrame& f = slot.GetFrame(0);
  return slot.HasFrames() && f.storage == StoragePlain && f.HasPixels();
}

// The highest level whose block spacing still fits a frame.
constexpr std::int64_t kLevelLimit = 30;

std::uint32_t Load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A quarter of each colour channel, T cleared: four of these sum without carries.
std::uint32_t Quarter(std::uint32_t pixel) { return (pixel >> 2) & 0x003F3F3Fu; }

// One level of the mosaic: the destination pixel at each block corner becomes the sum of the
// source's four samples s apart, each channel divided by 4 first.
void MosaicLevel(TFrame& dst, const TFrame& src, std::int64_t level) {
  const std::int64_t s = std::int64_t{1} << level, d = 2 * s;
  const std::int64_t rows = std::min((src.height + s - 1) / d, dst.height / d);
  const std::int64_t columns = std::min((src.width + s - 1) / d, dst.width / d);
  const std::int64_t source_row = std::int64_t{src.width} * 4;
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::uint8_t* upper = src.data.data() + r * d * source_row;
    const std::uint8_t* lower = upper + s * source_row;
    std::uint8_t* out = dst.data.data() + r * d * std::int64_t{dst.width} * 4;
    for (std::int64_t c = 0; c < columns; ++c) {
      const std::int64_t x = c * d * 4, right = x + s * 4;
      const std::uint32_t sum = Quarter(Load(upper + x)) + Quarter(Load(upper + right)) +
                                Quarter(Load(lower + x)) + Quarter(Load(lower + right));
      std::memcpy(out + x, &sum, 4);
    }
  }
}

// Every s x s block takes the pixel at its top-left corner.
void FillBlocksFromCorners(TFrame& f, std::int64_t s) {
  if (s <= 1) return;
  const auto row_bytes = static_cast<std::size_t>(f.width) * 4;
  std::uint8_t* data = f.data.data();
  for (std::int64_t top = 0; top < f.height; top += s) {
    std::uint8_t* first = data + static_cast<std::size_t>(top) * row_bytes;
    for (std::int64_t left = 0; left < f.width; left += s) {
      const std::uint32_t corner = Load(first + left * 4);
      const std::int64_t end = std::min<std::int64_t>(left + s, f.width);
      for (std::int64_t x = left + 1; x < end; ++x) std::memcpy(first + x * 4, &corner, 4);
    }
    const std::int64_t bottom = std::min<std::int64_t>(top + s, f.height);
    for (std::int64_t y = top + 1; y < bottom; ++y)
      std::memcpy(data + static_cast<std::size_t>(y) * row_bytes, first, row_bytes);
  }
}

}  // namespace

bool TImageSlot::ApplyRuleMask(TImageSlot& destination, const TImageSlot& source, int low,
                               int high) const {
  const TFrame& mask = GetFrame(0);
  if (!HasFrames() || mask.storage != StoragePaletteRle || !mask.HasPixels()) return false;
  if (!PlainWithPixels(destination) || !PlainWithPixels(source)) return false;
  if (!destination.blit_.tables) return false;
  TFrame& dst = destination.frames_[0];
  const TFrame& src = source.GetFrame(0);
  // Only the area all three frames hold; each is addressed with its own width.
  const int w = std::min({mask.width, dst.width, src.width});
  const int h = std::min({mask.height, dst.height, src.height});
  const std::array<std::uint8_t, 256> ramp = BuildRuleRamp(mask.Palette(), low, high);
  const std::uint8_t* table = destination.blit_.tables->MultiplyTable().data();
  GiveAlpha(dst);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* from = &src.data[static_cast<std::size_t>(r) * src.width * 4];
    std::uint8_t* to = &dst.data[static_cast<std::size_t>(r) * dst.width * 4];
    // n pixels of one palette entry: the source scaled by its weight, T from it.
    auto cut = [&](std::size_t n, std::uint8_t index) {
      const std::uint8_t k = ramp[index];
      const std::uint8_t* scale = table + static_cast<std::size_t>(k) * 256;
      const auto t = static_cast<std::uint8_t>(255 - k);
      // Local pointers: byte stores could otherwise alias the captured ones.
      std::uint8_t* out = to;
      const std::uint8_t* in = from;
      for (std::uint8_t* const end = out + n * 4; out < end; out += 4, in += 4) {
        const std::uint8_t pixel[4] = {scale[in[0]], scale[in[1]], scale[in[2]], t};
        std::memcpy(out, pixel, 4);
      }
      to = out;
      from = in;
    };
    // Alpha nibbles of the mask are read past and never used; pixels the row's stream does
    // not reach stay as they were.
    WalkPaletteRleRow(
        mask.StoredRow(r), mask.has_alpha, 0, static_cast<std::size_t>(w),
        [&](std::size_t n, PaletteRlePixel pixel) { cut(n, pixel.index); },
        [&](std::size_t n, const PaletteRleLiteral& literal) {
          for (std::size_t i = 0; i < n; ++i) cut(1, literal.Pixel(i).index);
        });
  }
  MarkCoverageMixed(dst);
  destination.MarkChanged();
  return true;
}

void TImageSlot::Mosaic(const TImageSlot& source, int first_level, int count) {
  if (!PlainWithPixels(*this) || !PlainWithPixels(source)) return;
  TFrame& dst = frames_[0];
  // With one slot the source is the destination itself: each level reads what earlier
  // levels left in the block corners.
  const TFrame& src = source.GetFrame(0);
  const std::int64_t end = std::int64_t{first_level} + count;
  for (std::int64_t level = std::max<std::int64_t>(first_level, 0);
       level < std::min(end, kLevelLimit + 1); ++level) {
    MosaicLevel(dst, src, level);
  }
  const std::int64_t fill = end <= 0 ? 1 : std::int64_t{1} << std::min(end, kLevelLimit + 1);
  FillBlocksFromCorners(dst, fill);
  // Samples are written opaque and corners copied over blocks: the old coverage no longer holds.
  MarkCoverageMixed(dst);
  MarkChanged();
}
