// Wipe patterns: bands of lines sweeping across the screen and the dissolve of 8 x 8 blocks.
#include "graphics/wipes.h"

#include <algorithm>

namespace {

using platform::Rect;

// The geometry of a band pattern: lines of `strip` lines each, `strips` strips a band,
// counted from the edge the band leaves, along rows or columns.
struct Band {
  int strip = 0;
  int strips = 0;
  bool rows = true;
  bool from_far_edge = false;

  int Depth() const { return strip * strips; }
  bool Drawn(std::int64_t line_in_band) const {
    const auto k = static_cast<std::size_t>(line_in_band / strip);
    const auto j = static_cast<unsigned>(line_in_band % strip);
    const unsigned mask = strip == 16 ? kWideBandMasks[k] : kNarrowBandMasks[k];
    return ((mask >> j) & 1u) != 0;
  }
  // The screen rectangle of lines [a, b), counted from the leaving edge.
  Rect Lines(std::int64_t a, std::int64_t b, int width, int height) const {
    const int extent = rows ? height : width;
    const auto lo = static_cast<int>(from_far_edge ? extent - b : a);
    const auto hi = static_cast<int>(from_far_edge ? extent - a : b);
    return rows ? Rect{0, lo, width, hi} : Rect{lo, 0, hi, height};
  }
};

Band BandOf(int pattern) {
  const bool wide = pattern <= 4;
  const int direction = (pattern - 1) % 4;
  return {wide ? 16 : 8, wide ? 16 : 8, direction < 2, direction % 2 == 1};
}

// Lines [start, end) that the steps touch, cut to the screen's extent; start is where the
// first step's band begins (the screen's edge for every step).
struct LineRange {
  std::int64_t start = 0, end = 0, band_start = 0;
};

LineRange LinesOf(const WipeSteps& steps, const Band& band, int extent) {
  const std::int64_t band_start = std::int64_t{steps.last} * band.strip;
  const std::int64_t start =
      steps.first == kEveryStep ? 0 : std::min<std::int64_t>(steps.first, steps.last) * band.strip;
  const std::int64_t end = band_start + band.Depth();
  return {std::clamp<std::int64_t>(start, 0, extent), std::clamp<std::int64_t>(end, 0, extent),
          band_start};
}

int Extent(const Band& band, int width, int height) { return band.rows ? height : width; }

Rect BlockRect(int block, int width, int height) {
  const int b = std::clamp(block, 0, 63);
  const auto x = static_cast<int>(std::int64_t{b % 8} * width / 8);
  const auto y = static_cast<int>(std::int64_t{b / 8} * height / 8);
  return {x, y, x + width / 8, y + height / 8};
}

// Calls stage(s, opacity) for every stage the steps draw, in drawing order.
template <typename Stage>
void ForEachStage(const WipeSteps& steps, Stage stage) {
  const std::int64_t first =
      steps.first == kEveryStep ? 0 : std::min<std::int64_t>(steps.first, steps.last) - 1;
  const std::int64_t full_end = std::min<std::int64_t>(steps.last - 1, kDissolveStages - 1);
  for (std::int64_t s = std::max<std::int64_t>(first, 0); s <= full_end; ++s)
    stage(static_cast<int>(s), 1.0f);
  if (steps.last >= 0 && steps.last < kDissolveStages) stage(steps.last, 0.5f);
}

template <typename Block>
void ForEachBlock(const WipeSteps& steps, int width, int height, const std::array<int, 64>& order,
                  Block block) {
  ForEachStage(steps, [&](int stage, float opacity) {
    for (int i = 0; i < 2; ++i)
      block(BlockRect(order[static_cast<std::size_t>(2 * stage + i)], width, height), opacity);
  });
}

}  // namespace

void BuildDissolveOrder(std::array<int, 64>& order, const DissolveSource& next) {
  std::array<int, 64> left{};
  for (int i = 0; i < 64; ++i) left[static_cast<std::size_t>(i)] = i;
  for (int remaining = 64; remaining >= 1; --remaining) {
    const int r = std::clamp(next(), 0, 32767);
    const int index = std::min(r * remaining / 32767, remaining - 1);
    order[static_cast<std::size_t>(64 - remaining)] = left[static_cast<std::size_t>(index)];
    std::copy(left.begin() + index + 1, left.begin() + remaining, left.begin() + index);
  }
}

std::vector<WipePiece> WipePieces(const WipeSteps& steps, int width, int height,
                                  const std::array<int, 64>& order) {
  std::vector<WipePiece> pieces;
  if (!IsWipePattern(steps.pattern) || width <= 0 || height <= 0) return pieces;
  if (steps.pattern == kDissolvePattern) {
    ForEachBlock(steps, width, height, order, [&](const Rect& r, float opacity) {
      if (!r.IsEmpty()) pieces.push_back({r, opacity});
    });
    return pieces;
  }
  const Band band = BandOf(steps.pattern);
  const LineRange lines = LinesOf(steps, band, Extent(band, width, height));
  // Lines behind this step's band were completed by the steps before; neighbouring lines
  // are drawn as one piece.
  auto drawn = [&](std::int64_t line) {
    return line < lines.band_start || band.Drawn(line - lines.band_start);
  };
  for (std::int64_t line = lines.start; line < lines.end;) {
    if (!drawn(line)) {
      ++line;
      continue;
    }
    std::int64_t end = line + 1;
    while (end < lines.end && drawn(end)) ++end;
    pieces.push_back({band.Lines(line, end, width, height), 1.0f});
    line = end;
  }
  return pieces;
}

std::vector<platform::Rect> WipeReports(const WipeSteps& steps, int width, int height,
                                        const std::array<int, 64>& order) {
  std::vector<Rect> reports;
  if (!IsWipePattern(steps.pattern) || width <= 0 || height <= 0) return reports;
  const Rect screen{0, 0, width, height};
  if (steps.pattern == kDissolvePattern) {
    ForEachBlock(steps, width, height, order, [&](const Rect& r, float) {
      if (const Rect cut = r.Intersect(screen); !cut.IsEmpty()) reports.push_back(cut);
    });
    return reports;
  }
  const Band band = BandOf(steps.pattern);
  const LineRange lines = LinesOf(steps, band, Extent(band, width, height));
  if (lines.start < lines.end) reports.push_back(band.Lines(lines.start, lines.end, width, height));
  return reports;
}

void DrawWipePieces(TImageSlot& slot, BlitTarget target, std::span<const WipePiece> pieces,
                    const platform::Rect& clip) {
  for (const WipePiece& piece : pieces) {
    const Rect r = piece.rect.Intersect(clip);
    if (r.IsEmpty()) continue;
    Blit(slot, target, r.left, r.top, r.left, r.top, r.Width(), r.Height(), piece.opacity,
         BlendNormal);
  }
}
