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

std::uint8_t* PixelAt(std::uint8_t* data, int width, std::int64_t x, std::int64_t y) {
  return data + (y * width + x) * 4;
}

// The highest level whose block spacing still fits a frame.
constexpr std::int64_t kLevelLimit = 30;

// One level of the mosaic: the destination pixel at each block corner becomes the sum of the
// source's four samples s apart, each channel divided by 4 first.
void MosaicLevel(TFrame& dst, const TFrame& src, std::int64_t level) {
  const std::int64_t s = std::int64_t{1} << level, d = 2 * s;
  const std::int64_t rows = std::min((src.height + s - 1) / d, dst.height / d);
  const std::int64_t columns = std::min((src.width + s - 1) / d, dst.width / d);
  const std::uint8_t* from = src.data.data();
  std::uint8_t* to = dst.data.data();
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t c = 0; c < columns; ++c) {
      const std::int64_t x = c * d, y = r * d;
      const std::uint8_t* samples[4] = {
          from + (y * src.width + x) * 4, from + (y * src.width + x + s) * 4,
          from + ((y + s) * src.width + x) * 4, from + ((y + s) * src.width + x + s) * 4};
      std::uint8_t sum[4] = {0, 0, 0, 0};
      for (int ch = 0; ch < 3; ++ch) {
        unsigned total = 0;
        for (const std::uint8_t* p : samples) total += p[ch] >> 2;
        sum[ch] = static_cast<std::uint8_t>(total);
      }
      std::memcpy(PixelAt(to, dst.width, x, y), sum, 4);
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
      const std::int64_t end = std::min<std::int64_t>(left + s, f.width);
      for (std::int64_t x = left + 1; x < end; ++x) std::memcpy(first + x * 4, first + left * 4, 4);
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
  const ProductTables& m = *destination.blit_.tables;
  GiveAlpha(dst);
  std::vector<PaletteRlePixel> row(static_cast<std::size_t>(mask.width));
  for (int r = 0; r < h; ++r) {
    // Alpha nibbles of the mask are read past and never used.
    const std::size_t decoded = DecodePaletteRleRow(mask.StoredRow(r), mask.has_alpha, row);
    const std::size_t n = std::min(decoded, static_cast<std::size_t>(w));
    const std::uint8_t* from = &src.data[static_cast<std::size_t>(r) * src.width * 4];
    std::uint8_t* to = &dst.data[static_cast<std::size_t>(r) * dst.width * 4];
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t k = ramp[row[i].index];
      for (int c = 0; c < 3; ++c) to[i * 4 + c] = m.Multiply(k, from[i * 4 + c]);
      to[i * 4 + 3] = static_cast<std::uint8_t>(255 - k);
    }
  }
  MarkCoverageMixed(dst);
  destination.changed_ = true;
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
  changed_ = true;
}
