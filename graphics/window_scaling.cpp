// Window scaling: the rectangle mapping and the separable box filters of the three reductions.
#include "graphics/window_scaling.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using platform::Rect;
using platform::Size;

// The non-zero weights of one window pixel over the s logical pixels of its block: each
// weight is the pixel's exact overlap with one logical pixel, in units of 1/d.
struct Tap {
  int offset;
  int weight;
};
struct PixelTaps {
  int count;
  std::array<Tap, 3> taps;
};

template <int D, int S>
struct BoxFilter {
  static constexpr int d = D;
  static constexpr int s = S;
  std::array<PixelTaps, D> pixels;
  std::uint32_t divisor;
};

constexpr BoxFilter<1, 2> kHalf{{{{2, {{{0, 1}, {1, 1}}}}}}, 4};
constexpr BoxFilter<5, 8> kFiveEighths{{{
                                           {2, {{{0, 5}, {1, 3}}}},
                                           {3, {{{1, 2}, {2, 5}, {3, 1}}}},
                                           {2, {{{3, 4}, {4, 4}}}},
                                           {3, {{{4, 1}, {5, 5}, {6, 2}}}},
                                           {2, {{{6, 3}, {7, 5}}}},
                                       }},
                                       64};
constexpr BoxFilter<4, 5> kFourFifths{{{
                                          {2, {{{0, 4}, {1, 1}}}},
                                          {2, {{{1, 3}, {2, 2}}}},
                                          {2, {{{2, 2}, {3, 3}}}},
                                          {2, {{{3, 1}, {4, 4}}}},
                                      }},
                                      25};

std::int64_t FloorDiv(std::int64_t v, std::int64_t d) {
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}
std::int64_t CeilDiv(std::int64_t v, std::int64_t d) { return -FloorDiv(-v, d); }

bool Holds(std::span<const std::uint8_t> pixels, Size size) {
  return size.width > 0 && size.height > 0 &&
         pixels.size() >= static_cast<std::uint64_t>(size.width) * size.height * 4;
}

// One block row of window pixels: first every logical row of the block is reduced across
// (three channel sums per window column), then the rows are combined down the block.
template <int D, int S>
void FilterBlockRow(const BoxFilter<D, S>& filter, int top, int left, int right,
                    const std::uint8_t* logical, std::size_t logical_pitch, std::uint8_t* window,
                    std::size_t window_pitch, std::vector<std::uint32_t>& across) {
  const std::size_t columns = static_cast<std::size_t>(right - left);
  across.resize(static_cast<std::size_t>(S) * columns * 3);
  const std::size_t source_top = static_cast<std::size_t>(top / D) * S;
  for (int r = 0; r < S; ++r) {
    const std::uint8_t* row = logical + (source_top + r) * logical_pitch;
    std::uint32_t* out = across.data() + static_cast<std::size_t>(r) * columns * 3;
    for (int x = left; x < right; ++x, out += 3) {
      const PixelTaps& taps = filter.pixels[x % D];
      const std::uint8_t* block = row + static_cast<std::size_t>(x / D) * S * 4;
      std::uint32_t b = 0, g = 0, red = 0;
      for (int t = 0; t < taps.count; ++t) {
        const std::uint8_t* p = block + taps.taps[t].offset * 4;
        const std::uint32_t w = static_cast<std::uint32_t>(taps.taps[t].weight);
        b += w * p[0];
        g += w * p[1];
        red += w * p[2];
      }
      out[0] = b;
      out[1] = g;
      out[2] = red;
    }
  }
  for (int i = 0; i < D; ++i) {
    const PixelTaps& taps = filter.pixels[i];
    std::uint8_t* out = window + static_cast<std::size_t>(top + i) * window_pitch +
                        static_cast<std::size_t>(left) * 4;
    for (std::size_t c = 0; c < columns; ++c, out += 4) {
      std::uint32_t b = 0, g = 0, red = 0;
      for (int t = 0; t < taps.count; ++t) {
        const std::uint32_t* h =
            across.data() + (static_cast<std::size_t>(taps.taps[t].offset) * columns + c) * 3;
        const std::uint32_t w = static_cast<std::uint32_t>(taps.taps[t].weight);
        b += w * h[0];
        g += w * h[1];
        red += w * h[2];
      }
      out[0] = static_cast<std::uint8_t>(b / filter.divisor);
      out[1] = static_cast<std::uint8_t>(g / filter.divisor);
      out[2] = static_cast<std::uint8_t>(red / filter.divisor);
      out[3] = 0;
    }
  }
}

template <int D, int S>
void FilterArea(const BoxFilter<D, S>& filter, const Rect& area,
                std::span<const std::uint8_t> logical, Size logical_size,
                std::span<std::uint8_t> window, Size window_size) {
  const std::size_t logical_pitch = static_cast<std::size_t>(logical_size.width) * 4;
  const std::size_t window_pitch = static_cast<std::size_t>(window_size.width) * 4;
  std::vector<std::uint32_t> across;
  for (int top = area.top; top < area.bottom; top += D) {
    FilterBlockRow(filter, top, area.left, area.right, logical.data(), logical_pitch, window.data(),
                   window_pitch, across);
  }
}

}  // namespace

std::optional<TWindowRatio> WindowRatioFor(Size logical, Size window) {
  const auto is = [&](int d, int s) {
    return std::int64_t{logical.width} * d == std::int64_t{window.width} * s &&
           std::int64_t{logical.height} * d == std::int64_t{window.height} * s;
  };
  if (window.width <= 0 || window.height <= 0) return std::nullopt;
  for (const TWindowRatio ratio : {TWindowRatio{1, 2}, TWindowRatio{5, 8}, TWindowRatio{4, 5}}) {
    if (is(ratio.d, ratio.s)) return ratio;
  }
  return std::nullopt;
}

Rect MapRectToWindow(const Rect& rect, Size logical, Size window) {
  if (logical.width <= 0 || logical.height <= 0) return rect;
  const auto scale_down = [](std::int32_t v, std::int32_t to, std::int32_t from) {
    return static_cast<std::int32_t>(FloorDiv(std::int64_t{v} * to, from));
  };
  const auto scale_up = [](std::int32_t v, std::int32_t to, std::int32_t from) {
    return static_cast<std::int32_t>(CeilDiv(std::int64_t{v} * to, from));
  };
  return {scale_down(rect.left, window.width, logical.width),
          scale_down(rect.top, window.height, logical.height),
          scale_up(rect.right, window.width, logical.width),
          scale_up(rect.bottom, window.height, logical.height)};
}

Rect WidenToBlocks(const Rect& area, TWindowRatio ratio, Size window) {
  const std::int64_t d = ratio.d;
  const Rect widened{static_cast<std::int32_t>(FloorDiv(area.left, d) * d),
                     static_cast<std::int32_t>(FloorDiv(area.top, d) * d),
                     static_cast<std::int32_t>(CeilDiv(area.right, d) * d),
                     static_cast<std::int32_t>(CeilDiv(area.bottom, d) * d)};
  return widened.Intersect(Rect::FromSize(window));
}

void Downsample(const Rect& area, std::span<const std::uint8_t> logical_pixels, Size logical,
                std::span<std::uint8_t> window_pixels, Size window) {
  const std::optional<TWindowRatio> ratio = WindowRatioFor(logical, window);
  if (!ratio || !Holds(logical_pixels, logical) || !Holds(window_pixels, window)) return;
  const Rect blocks = WidenToBlocks(area, *ratio, window);
  if (blocks.IsEmpty()) return;
  switch (ratio->d) {
    case 1:
      return FilterArea(kHalf, blocks, logical_pixels, logical, window_pixels, window);
    case 5:
      return FilterArea(kFiveEighths, blocks, logical_pixels, logical, window_pixels, window);
    case 4:
      return FilterArea(kFourFifths, blocks, logical_pixels, logical, window_pixels, window);
  }
}
