// The six resampling filters of free-standing images.
#include "graphics/resampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace {

using Channels = std::array<double, 4>;

// The last row needs only its width, not a full stride: 3 x 2 pixels at stride 4 take (1 * 4 + 3)
// * 4 = 28 bytes. Even the largest 32-bit sides stay just below the 64-bit limit.
bool Fits(size_t bytes, int32_t width, int32_t height, int32_t stride) {
  if (width < 1 || height < 1 || stride < width) return false;
  const uint64_t needed =
      (uint64_t(static_cast<uint32_t>(height) - 1) * static_cast<uint32_t>(stride) +
       static_cast<uint32_t>(width)) *
      4;
  return needed <= bytes;
}

// The size must be at least 1, or the bounds handed to std::clamp would be reversed; Fits ensures
// it for the pictures passed in.
int Clamp(int value, int size) { return std::clamp(value, 0, size - 1); }

// Byte access by pixel and channel, with indices clamped to the picture.
class SourceView {
 public:
  // Copies only the description of the picture; the bytes must outlive the view.
  explicit SourceView(TResampleSource src) : src_(src) {}
  int Width() const { return src_.width; }
  int Height() const { return src_.height; }
  // Clamping repeats the edge pixels outwards, so filters may ask for index -1 or one past the
  // end.
  const uint8_t* At(int x, int y) const {
    const size_t index =
        static_cast<size_t>(Clamp(y, src_.height)) * static_cast<size_t>(src_.stride) +
        static_cast<size_t>(Clamp(x, src_.width));
    return src_.bytes.data() + index * 4;
  }

 private:
  TResampleSource src_;
};

// Nothing is clamped here: x and y must lie inside the target, whose buffer Fits has checked.
uint8_t* TargetAt(const TResampleTarget& dst, int x, int y) {
  const size_t index =
      static_cast<size_t>(y) * static_cast<size_t>(dst.stride) + static_cast<size_t>(x);
  return dst.bytes.data() + index * 4;
}

// Where destination index i samples the source, by the pixel-centre rule.
template <typename Real>
Real SamplePosition(int i, int source_size, int target_size) {
  // From 4 pixels to 2, index 0 samples 0.5 * 4 / 2 - 0.5 = 0.5 and index 1 samples 2.5. When
  // enlarging, the first position is negative, such as -0.25 from 2 to 4, so callers must clamp.
  return (static_cast<Real>(i) + Real(0.5)) * static_cast<Real>(source_size) /
             static_cast<Real>(target_size) -
         Real(0.5);
}

// Drops the fraction, so 63.75 becomes 63. The clamp comes first because casting an out-of-range
// float to a byte is undefined.
uint8_t ToByteTruncated(float value) {
  return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// Halves go up, and the overshoot of the cubic filters is cut to 0 or 255.
uint8_t ToByteRounded(double value) {
  return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

int NearestIndex(float position) {
  const float whole = std::floor(position);
  return static_cast<int>(whole) + (position - whole >= 0.5f ? 1 : 0);
}

void Nearest(const TResampleTarget& dst, const SourceView& src) {
  // Every row samples the same columns.
  std::vector<int> columns(static_cast<size_t>(dst.width));
  for (int x = 0; x < dst.width; ++x) {
    columns[static_cast<size_t>(x)] =
        NearestIndex(SamplePosition<float>(x, src.Width(), dst.width));
  }
  for (int y = 0; y < dst.height; ++y) {
    const int sy = NearestIndex(SamplePosition<float>(y, src.Height(), dst.height));
    for (int x = 0; x < dst.width; ++x) {
      std::copy_n(src.At(columns[static_cast<size_t>(x)], sy), 4, TargetAt(dst, x, y));
    }
  }
}

// A bilinear sample position: the index before it and the share of the one after.
struct LinearTap {
  int index;
  float fraction;
};

// The index can be -1 at the near edge: position -0.25 gives index -1 and fraction 0.75. Both taps
// then clamp to pixel 0, which keeps its full weight.
LinearTap LinearTapAt(int i, int source_size, int target_size) {
  const float position = SamplePosition<float>(i, source_size, target_size);
  const int index = static_cast<int>(std::floor(position));
  return {index, position - static_cast<float>(index)};
}

void Bilinear(const TResampleTarget& dst, const SourceView& src) {
  // Every row samples the same columns.
  std::vector<LinearTap> columns(static_cast<size_t>(dst.width));
  for (int x = 0; x < dst.width; ++x) {
    columns[static_cast<size_t>(x)] = LinearTapAt(x, src.Width(), dst.width);
  }
  for (int y = 0; y < dst.height; ++y) {
    const auto [y0, fy] = LinearTapAt(y, src.Height(), dst.height);
    for (int x = 0; x < dst.width; ++x) {
      const auto [x0, fx] = columns[static_cast<size_t>(x)];
      const uint8_t* p00 = src.At(x0, y0);
      const uint8_t* p10 = src.At(x0 + 1, y0);
      const uint8_t* p01 = src.At(x0, y0 + 1);
      const uint8_t* p11 = src.At(x0 + 1, y0 + 1);
      uint8_t* out = TargetAt(dst, x, y);
      for (int c = 0; c < 4; ++c) {
        // The four weights add up to one. Each channel, alpha included, is blended by itself; the
        // colours are not weighted by alpha as they are in Area.
        const float value = p00[c] * (1 - fx) * (1 - fy) + p10[c] * fx * (1 - fy) +
                            p01[c] * (1 - fx) * fy + p11[c] * fx * fy;
        out[c] = ToByteTruncated(value);
      }
    }
  }
}

// Halves the picture by 2 x 2 averages until the next halving would pass the target.
void BoxPyramid(const TResampleTarget& dst, TResampleSource src) {
  // Two buffers take turns: one holds the level being read while the other receives the next.
  // Writing into the buffer being read would destroy it, as assign may move or overwrite its
  // bytes.
  std::vector<uint8_t> levels[2];
  int which = 0;
  TResampleSource level = src;
  if (src.width > 1) {
    // Goes on while both sides exceed the target, so the last level can end up smaller than it:
    // 100 x 100 to 60 x 60 is halved once to 50 x 50, which Bilinear then enlarges.
    while (level.height > 1 && level.width > dst.width && level.height > dst.height) {
      // An odd side loses its last column or row: a width of 5 gives 2, and column 4 is not read.
      const int w = level.width / 2;
      const int h = level.height / 2;
      std::vector<uint8_t>& next = levels[which];
      next.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
      const SourceView from(level);
      for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
          const uint8_t* a = from.At(2 * i, 2 * j);
          const uint8_t* b = from.At(2 * i + 1, 2 * j);
          const uint8_t* c = from.At(2 * i, 2 * j + 1);
          const uint8_t* d = from.At(2 * i + 1, 2 * j + 1);
          uint8_t* out =
              &next[(static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)) * 4];
          // The sum is at most 1020 and the shift truncates, so 1 + 2 + 2 + 2 gives 1.
          for (int k = 0; k < 4; ++k)
            out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
        }
      }
      level = {next, w, h, w};
      which ^= 1;
      if (w <= 1) break;
    }
  }
  // Makes the exact target size from the last level, or from the source itself when no halving
  // took place.
  Bilinear(dst, SourceView(level));
}

double BSplineWeight(double d) {
  // The sum below has no term for d - 2, so it holds only inside this range: at d = 3 it would
  // give (125 - 256 + 162 - 32) / 6 = -1/6 rather than 0.
  if (std::abs(d) >= 2) return 0;
  auto cube = [](double t) { return t > 0 ? t * t * t : 0.0; };
  // At d = 0 this is (8 - 4) / 6 = 2/3 and at d = 1 it is (27 - 32 + 6) / 6 = 1/6, so even a
  // sample right on a source pixel takes in its neighbours.
  return (cube(d + 2) - 4 * cube(d + 1) + 6 * cube(d) - 4 * cube(d - 1)) / 6;
}

// The weight is 1 at distance 0 and 0 at 1 and 2, so a sample right on a pixel returns that pixel.
// Between 1 and 2 it is negative, -0.09375 at 1.5, and results can therefore leave the byte range.
double CubicConvolutionWeight(double d) {
  const double t = std::abs(d);
  if (t < 1) return 1.25 * t * t * t - 2.25 * t * t + 1;
  if (t < 2) return -0.75 * t * t * t + 3.75 * t * t - 6 * t + 3;
  return 0;
}

// The four source indices and weights of one destination column or row.
struct CubicTaps {
  std::array<int, 4> index;
  std::array<double, 4> weight;
};

std::vector<CubicTaps> CubicTapsFor(int source_size, int target_size, double (*kernel)(double)) {
  std::vector<CubicTaps> taps(static_cast<size_t>(target_size));
  for (int i = 0; i < target_size; ++i) {
    const double position = SamplePosition<double>(i, source_size, target_size);
    const double whole = std::floor(position);
    const int base = static_cast<int>(whole);
    for (int j = -1; j <= 2; ++j) {
      // Only the index is clamped; the weight keeps the true distance. From 2 pixels to 4, index 0
      // lies at -0.25, so its taps -2, -1, 0, 1 become 0, 0, 0, 1 and the weights still add up to
      // one.
      taps[static_cast<size_t>(i)].index[static_cast<size_t>(j + 1)] = Clamp(base + j, source_size);
      taps[static_cast<size_t>(i)].weight[static_cast<size_t>(j + 1)] =
          kernel(j - (position - whole));
    }
  }
  return taps;
}

// One output pixel of the cubic filters from its 4 x 4 neighbourhood.
void CubicPixel(const std::array<const uint8_t*, 16>& pixels, const std::array<double, 16>& weights,
                uint8_t* out) {
  double alpha = 0;
  double all_weight = 0;
  double inked_weight = 0;
  bool alpha_equal = true;
  for (size_t k = 0; k < 16; ++k) {
    alpha += weights[k] * pixels[k][3];
    // Absolute values are summed because the convolution kernel has negative weights, which would
    // otherwise cancel in the ratio used below.
    all_weight += std::abs(weights[k]);
    if (pixels[k][3] != 0) inked_weight += std::abs(weights[k]);
    alpha_equal = alpha_equal && pixels[k][3] == pixels[0][3];
  }
  // Where all sixteen agree the value is passed on exactly, untouched by rounding in the weights.
  out[3] = alpha_equal ? pixels[0][3] : ToByteRounded(alpha);
  for (size_t c = 0; c < 3; ++c) {
    double sum = 0;
    int first = -1;
    bool equal = true;
    for (size_t k = 0; k < 16; ++k) {
      // The colour of a fully transparent pixel must not bleed into the result, so such pixels are
      // left out of the sum and of the agreement test.
      if (pixels[k][3] == 0) continue;
      if (first < 0) first = pixels[k][c];
      equal = equal && pixels[k][c] == first;
      sum += weights[k] * pixels[k][c];
    }
    if (first < 0) {
      out[c] = 0;
    } else if (equal) {
      out[c] = static_cast<uint8_t>(first);
    } else {
      // Scales the sum up for the weight lost to transparent pixels. Colours 100 and 200 at weight
      // 0.25 each, with the other half transparent, sum to 75, and 75 * 1 / 0.5 gives 150. The
      // test avoids dividing by zero when the remaining pixels all have weight 0.
      out[c] = ToByteRounded(inked_weight != 0 ? sum * all_weight / inked_weight : sum);
    }
  }
}

void Cubic(const TResampleTarget& dst, const SourceView& src, double (*kernel)(double)) {
  const std::vector<CubicTaps> columns = CubicTapsFor(src.Width(), dst.width, kernel);
  const std::vector<CubicTaps> rows = CubicTapsFor(src.Height(), dst.height, kernel);
  std::array<const uint8_t*, 16> pixels{};
  std::array<double, 16> weights{};
  for (int y = 0; y < dst.height; ++y) {
    const CubicTaps& row = rows[static_cast<size_t>(y)];
    for (int x = 0; x < dst.width; ++x) {
      const CubicTaps& column = columns[static_cast<size_t>(x)];
      for (size_t l = 0; l < 4; ++l) {
        for (size_t k = 0; k < 4; ++k) {
          pixels[l * 4 + k] = src.At(column.index[k], row.index[l]);
          // The kernel is separable, so a pixel's weight is the product of its column and row
          // weights. Pixels and weights must share this order, as CubicPixel pairs them by
          // position.
          weights[l * 4 + k] = column.weight[k] * row.weight[l];
        }
      }
      CubicPixel(pixels, weights, TargetAt(dst, x, y));
    }
  }
}

// The source pixels one destination index of the area filter covers, and their shares.
struct AreaTap {
  int index;
  double weight;
};

std::vector<std::vector<AreaTap>> AreaTapsFor(int source_size, int target_size) {
  std::vector<std::vector<AreaTap>> taps(static_cast<size_t>(target_size));
  for (int i = 0; i < target_size; ++i) {
    // Index i covers the source from e to f. From 5 pixels to 2, index 0 covers 0 to 2.5 and takes
    // pixels 0, 1, 2 with weights 1, 1, 0.5; index 1 takes 2, 3, 4 with 0.5, 1, 1.
    const double e = static_cast<double>(i) * source_size / target_size;
    const double f = static_cast<double>(i + 1) * source_size / target_size;
    const int first = static_cast<int>(std::floor(e));
    const int last = static_cast<int>(std::floor(f));
    auto& list = taps[static_cast<size_t>(i)];
    // A span inside a single pixel lists that pixel here and again below, with weights that exceed
    // its length; AreaAverage divides by their sum, so the value is still that pixel's.
    list.push_back({Clamp(first, source_size), 1 - (e - first)});
    for (int k = first + 1; k <= last - 1; ++k) list.push_back({Clamp(k, source_size), 1});
    // A span ending exactly on a pixel border adds no tap. One of weight 0 would still take part
    // in AreaAverage's agreement tests.
    if (f > last) list.push_back({Clamp(last, source_size), f - last});
  }
  return taps;
}

// The alpha-weighted average of one span; a channel whose pixels all agree keeps its value.
// Colours are weighted by w x A and divided by the sum of w x A, the same quotient as
// weighting by w x A / 255 and dividing by the sum of those, with fewer roundings.
template <typename PixelAt>
Channels AreaAverage(const std::vector<AreaTap>& taps, PixelAt pixel_at) {
  double total = 0, alpha_sum = 0, b = 0, g = 0, r = 0;
  // Needs at least one tap, which AreaTapsFor gives every index.
  const Channels first = pixel_at(taps.front().index);
  bool same_b = true, same_g = true, same_r = true, same_a = true;
  for (const AreaTap& tap : taps) {
    const Channels p = pixel_at(tap.index);
    // A transparent pixel adds nothing to the colours but still counts in total, so it only lowers
    // alpha. Blue 200 at alpha 255 beside blue 0 at alpha 0, equally weighted, gives blue 200 and
    // alpha 127.5.
    const double share = tap.weight * p[3];
    total += tap.weight;
    alpha_sum += share;
    b += share * p[0];
    g += share * p[1];
    r += share * p[2];
    same_b = same_b && p[0] == first[0];
    same_g = same_g && p[1] == first[1];
    same_r = same_r && p[2] == first[2];
    same_a = same_a && p[3] == first[3];
  }
  // With no alpha in the span the colour sums are zero too, and dividing by 1 gives 0 instead of
  // an undefined quotient.
  const double colour_basis = alpha_sum != 0 ? alpha_sum : 1;
  return {same_b ? first[0] : b / colour_basis, same_g ? first[1] : g / colour_basis,
          same_r ? first[2] : r / colour_basis,
          same_a ? first[3] : alpha_sum / (total != 0 ? total : 1)};
}

void Area(const TResampleTarget& dst, const SourceView& src) {
  const auto columns = AreaTapsFor(src.Width(), dst.width);
  const auto rows = AreaTapsFor(src.Height(), dst.height);
  const size_t across = static_cast<size_t>(dst.width);
  // The first pass narrows or widens every source row into this buffer, dst.width by source
  // height; the second averages its columns. It holds doubles so that rounding happens once, at
  // the final write.
  std::vector<Channels> between(across * static_cast<size_t>(src.Height()));
  for (int y = 0; y < src.Height(); ++y) {
    for (size_t x = 0; x < across; ++x) {
      between[static_cast<size_t>(y) * across + x] = AreaAverage(columns[x], [&](int sx) {
        const uint8_t* p = src.At(sx, y);
        return Channels{double(p[0]), double(p[1]), double(p[2]), double(p[3])};
      });
    }
  }
  for (int y = 0; y < dst.height; ++y) {
    for (size_t x = 0; x < across; ++x) {
      const Channels value = AreaAverage(rows[static_cast<size_t>(y)], [&](int sy) {
        // The row taps were clamped to the source height when built, so this index needs no check.
        return between[static_cast<size_t>(sy) * across + x];
      });
      uint8_t* out = TargetAt(dst, static_cast<int>(x), y);
      for (size_t c = 0; c < 4; ++c) out[c] = ToByteRounded(value[c]);
    }
  }
}

bool RunFilter(int32_t filter, const TResampleTarget& dst, const TResampleSource& src) {
  const SourceView view(src);
  // The enum has a fixed underlying type, so casting any number is valid; an unknown one matches
  // no case and ends in the false below.
  switch (static_cast<TResampleFilter>(filter)) {
    case TResampleFilter::kNearest:
      Nearest(dst, view);
      return true;
    case TResampleFilter::kBilinear:
      Bilinear(dst, view);
      return true;
    case TResampleFilter::kBoxPyramid:
      BoxPyramid(dst, src);
      return true;
    case TResampleFilter::kCubicBSpline:
      Cubic(dst, view, BSplineWeight);
      return true;
    case TResampleFilter::kCubicConvolution:
      Cubic(dst, view, CubicConvolutionWeight);
      return true;
    case TResampleFilter::kAreaAverage:
      Area(dst, view);
      return true;
  }
  return false;
}

}  // namespace

bool ResampleWith(int32_t filter, TResampleTarget dst, TResampleSource src) {
  // The filters write to the target unchecked and clamp against sizes of at least 1, so both
  // pictures must pass before any of them runs.
  if (!Fits(dst.bytes.size(), dst.width, dst.height, dst.stride) ||
      !Fits(src.bytes.size(), src.width, src.height, src.stride)) {
    return false;
  }
  try {
    return RunFilter(filter, dst, src);
  } catch (const std::bad_alloc&) {
    // Each filter makes its allocations before its first write to dst, so running out of memory
    // leaves the target as it was.
    return false;
  }
}

bool Resample(int32_t down_filter, int32_t up_filter, TResampleTarget dst, TResampleSource src) {
  const bool shrinks = dst.width <= src.width && dst.height <= src.height;
  const bool grows = dst.width >= src.width && dst.height >= src.height;
  // Equal sizes satisfy both tests and take this branch, so the picture still goes through
  // down_filter.
  if (shrinks) return ResampleWith(down_filter, dst, src);
  if (grows) return ResampleWith(up_filter, dst, src);
  // This check comes before the sizes are used for the buffer below, where a negative side would
  // turn into a huge allocation.
  if (!Fits(dst.bytes.size(), dst.width, dst.height, dst.stride) ||
      !Fits(src.bytes.size(), src.width, src.height, src.stride)) {
    return false;
  }
  try {
    std::vector<uint8_t> between(static_cast<size_t>(dst.width) * static_cast<size_t>(src.height) *
                                 4);
    // A 100 x 50 source for a 200 x 25 target goes through a packed 200 x 50 picture: down_filter
    // makes it although the width grows, and up_filter then takes the height to 25. Each pass runs
    // its filter over both axes, even the one whose size stays.
    const TResampleTarget wide{between, dst.width, src.height, dst.width};
    if (!ResampleWith(down_filter, wide, src)) return false;
    return ResampleWith(up_filter, dst, {between, dst.width, src.height, dst.width});
  } catch (const std::bad_alloc&) {
    return false;
  }
}
