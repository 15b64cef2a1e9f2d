// Window scaling: the rectangle mapping and the separable box filters of the three reductions.
#include "graphics/window_scaling.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using platform::Rect;
using platform::Size;

// The weights of the d window pixels of a block over its s logical pixels, along one axis
// (the same down the rows): each is the window pixel's exact overlap with a logical pixel,
// in units of 1/d. The 2-D sum over a block is divided by the square of a row's sum.
template <int D, int S>
struct BoxFilter;

// Halving (weights 1 and 1, divisor 4) is the plain mean of 2 x 2 pixels: HalveRow below.

template <>
struct BoxFilter<5, 8> {
  static constexpr std::uint8_t w[5][8] = {
      {5, 3, 0, 0, 0, 0, 0, 0}, {0, 2, 5, 1, 0, 0, 0, 0}, {0, 0, 0, 4, 4, 0, 0, 0},
      {0, 0, 0, 0, 1, 5, 2, 0}, {0, 0, 0, 0, 0, 0, 3, 5},
  };
  static constexpr std::uint32_t divisor = 64;
};

template <>
struct BoxFilter<4, 5> {
  static constexpr std::uint8_t w[4][5] = {
      {4, 1, 0, 0, 0}, {0, 3, 2, 0, 0}, {0, 0, 2, 3, 0}, {0, 0, 0, 1, 4}};
  static constexpr std::uint32_t divisor = 25;
};

std::int64_t FloorDiv(std::int64_t v, std::int64_t d) {
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}
std::int64_t CeilDiv(std::int64_t v, std::int64_t d) { return -FloorDiv(-v, d); }

bool Holds(std::span<const std::uint8_t> pixels, Size size) {
  return size.width > 0 && size.height > 0 &&
         pixels.size() >= static_cast<std::uint64_t>(size.width) * size.height * 4;
}

// One block: each logical row of the block is reduced across into d sums per channel, then
// the rows are combined down. The loops have fixed bounds and the weights are constants, so
// the compiler keeps only the non-zero products.
template <int D, int S>
void FilterBlock(const std::uint8_t* source, std::size_t source_pitch, std::uint8_t* out,
                 std::size_t out_pitch) {
  using F = BoxFilter<D, S>;
  std::uint32_t across[S][D][3];
#pragma GCC unroll 8
  for (int r = 0; r < S; ++r) {
    const std::uint8_t* row = source + static_cast<std::size_t>(r) * source_pitch;
#pragma GCC unroll 8
    for (int j = 0; j < D; ++j) {
      std::uint32_t b = 0, g = 0, red = 0;
#pragma GCC unroll 8
      for (int k = 0; k < S; ++k) {
        b += F::w[j][k] * std::uint32_t{row[k * 4]};
        g += F::w[j][k] * std::uint32_t{row[k * 4 + 1]};
        red += F::w[j][k] * std::uint32_t{row[k * 4 + 2]};
      }
      across[r][j][0] = b, across[r][j][1] = g, across[r][j][2] = red;
    }
  }
#pragma GCC unroll 8
  for (int i = 0; i < D; ++i) {
    std::uint8_t* o = out + static_cast<std::size_t>(i) * out_pitch;
#pragma GCC unroll 8
    for (int j = 0; j < D; ++j, o += 4) {
      std::uint32_t b = 0, g = 0, red = 0;
#pragma GCC unroll 8
      for (int r = 0; r < S; ++r) {
        b += F::w[i][r] * across[r][j][0];
        g += F::w[i][r] * across[r][j][1];
        red += F::w[i][r] * across[r][j][2];
      }
      o[0] = static_cast<std::uint8_t>(b / F::divisor);
      o[1] = static_cast<std::uint8_t>(g / F::divisor);
      o[2] = static_cast<std::uint8_t>(red / F::divisor);
      o[3] = 0;
    }
  }
}

// The area is whole blocks inside the window, so every block's logical pixels exist.
template <int D, int S>
void FilterArea(const Rect& area, std::span<const std::uint8_t> logical, Size logical_size,
                std::span<std::uint8_t> window, Size window_size) {
  const std::size_t logical_pitch = static_cast<std::size_t>(logical_size.width) * 4;
  const std::size_t window_pitch = static_cast<std::size_t>(window_size.width) * 4;
  for (int top = area.top; top < area.bottom; top += D) {
    const std::uint8_t* source_row =
        logical.data() + static_cast<std::size_t>(top / D) * S * logical_pitch;
    std::uint8_t* out_row = window.data() + static_cast<std::size_t>(top) * window_pitch;
    for (int left = area.left; left < area.right; left += D) {
      FilterBlock<D, S>(source_row + static_cast<std::size_t>(left / D) * S * 4, logical_pitch,
                        out_row + static_cast<std::size_t>(left) * 4, window_pitch);
    }
  }
}

// Halving: each window pixel is the mean of its 2 x 2 logical pixels, rounded down; n window
// pixels of one row from the two logical rows under it.
void HalveRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out,
              std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 2 <= n; i += 2, top += 16, bottom += 16, out += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    // Columns 0 and 1 of both rows in the low half, 2 and 3 in the high half.
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(low, _mm_srli_si128(low, 8)),
                                            _mm_add_epi16(high, _mm_srli_si128(high, 8)));
    const __m128i means = _mm_and_si128(_mm_packus_epi16(_mm_srli_epi16(sums, 2), zero), colour);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), means);
  }
#endif
  for (; i < n; ++i, top += 8, bottom += 8, out += 4) {
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<std::uint8_t>((top[c] + top[c + 4] + bottom[c] + bottom[c + 4]) / 4);
    out[3] = 0;
  }
}

template <>
void FilterArea<1, 2>(const Rect& area, std::span<const std::uint8_t> logical, Size logical_size,
                      std::span<std::uint8_t> window, Size window_size) {
  const std::size_t logical_pitch = static_cast<std::size_t>(logical_size.width) * 4;
  const std::size_t window_pitch = static_cast<std::size_t>(window_size.width) * 4;
  for (int row = area.top; row < area.bottom; ++row) {
    const std::uint8_t* top = logical.data() + static_cast<std::size_t>(row) * 2 * logical_pitch +
                              static_cast<std::size_t>(area.left) * 8;
    HalveRow(top, top + logical_pitch,
             window.data() + static_cast<std::size_t>(row) * window_pitch +
                 static_cast<std::size_t>(area.left) * 4,
             static_cast<std::size_t>(area.Width()));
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
      return FilterArea<1, 2>(blocks, logical_pixels, logical, window_pixels, window);
    case 5:
      return FilterArea<5, 8>(blocks, logical_pixels, logical, window_pixels, window);
    case 4:
      return FilterArea<4, 5>(blocks, logical_pixels, logical, window_pixels, window);
  }
}
