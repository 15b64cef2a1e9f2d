// The per-frame slot effects (mirror, tone map with spots, per-channel gamma), their tables,
// and the alpha and coverage bookkeeping every effect shares.
#include "graphics/slot_effects.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "graphics/image_slot.h"

namespace {

constexpr int kMaxSpot = 4096;
constexpr std::uint32_t kNoiseSeed = 0x4BF89830u;

std::uint8_t Channel(int colour, int shift) {
  return static_cast<std::uint8_t>((colour >> shift) & 0xff);
}

std::size_t PixelCount(const TFrame& frame) {
  return static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

// Calls paint(pixel, index) for every pixel of the frame through a pointer held outside the
// loop: byte writes could otherwise alias the frame's own fields and reload them each pixel.
template <typename Paint>
void EachPixel(TFrame& f, Paint paint) {
  std::uint8_t* p = f.data.data();
  const std::size_t n = PixelCount(f);
  for (std::size_t i = 0; i < n; ++i, p += 4) paint(p, i);
}

// Straight colour back from premultiplied: min(c * 255 / (255 - T), 255), for 0 < T < 255.
std::uint8_t Unpremultiply(unsigned c, unsigned t) {
  return static_cast<std::uint8_t>(std::min(c * 255u / (255u - t), 255u));
}

void MirrorRows(TFrame& f) {
  const auto width = static_cast<std::size_t>(f.width);
  for (int r = 0; r < f.height; ++r) {
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(&f.data[r * width * 4]);
    std::reverse(row, row + width);
  }
}

void FlipRows(TFrame& f) {
  const auto row_bytes = static_cast<std::size_t>(f.width) * 4;
  for (int r = 0, s = f.height - 1; r < s; ++r, --s) {
    std::swap_ranges(f.data.begin() + static_cast<std::ptrdiff_t>(r * row_bytes),
                     f.data.begin() + static_cast<std::ptrdiff_t>((r + 1) * row_bytes),
                     f.data.begin() + static_cast<std::ptrdiff_t>(s * row_bytes));
  }
}

// The gradient entry of a luminance, scaled back by the pixel's coverage where it has alpha.
struct ToneTarget {
  const ToneGradient& gradient;
  const ProductTables& m;

  void Paint(std::uint8_t* p, int luminance, bool alpha) const {
    const auto& entry = gradient[static_cast<std::size_t>(std::clamp(luminance, 0, 255))];
    if (!alpha) {
      p[0] = entry[0];
      p[1] = entry[1];
      p[2] = entry[2];
      p[3] = 0;
      return;
    }
    const auto e = static_cast<std::uint8_t>(255 - p[3]);
    for (int c = 0; c < 3; ++c) p[c] = m.Multiply(e, entry[static_cast<std::size_t>(c)]);
  }
};

// The luminance sum of the straight colour: floor((B + 4G + 2R) * 255 / (255 - T)).
int StraightSum(const std::uint8_t* p) { return LuminanceSum(p) * 255 / (255 - p[3]); }

void ToneFrame(TFrame& f, const ToneTarget& target) {
  if (!f.has_alpha) {
    EachPixel(f,
              [&](std::uint8_t* p, std::size_t) { target.Paint(p, LuminanceSum(p) / 7, false); });
    return;
  }
  EachPixel(f, [&](std::uint8_t* p, std::size_t) {
    if (p[3] == 255) {
      // Nothing of it shows; its colour stays the premultiplied 0.
      p[0] = p[1] = p[2] = 0;
    } else {
      target.Paint(p, StraightSum(p) / 7, true);
    }
  });
}

void ToneFrameWithSpots(TFrame& f, const ToneTarget& target, std::span<const std::uint16_t> spots) {
  const bool alpha = f.has_alpha;
  EachPixel(f, [&](std::uint8_t* p, std::size_t i) {
    if (alpha && p[3] == 255) {
      p[0] = p[1] = p[2] = 0;
      return;
    }
    std::int64_t v = alpha ? StraightSum(p) : LuminanceSum(p);
    // A spot pulls the luminance towards white before the gradient.
    v += (1785 - v) * spots[i] / kMaxSpot;
    target.Paint(p, static_cast<int>(std::clamp<std::int64_t>(v / 7, 0, 255)), alpha);
  });
}

void GammaFrame(TFrame& f, const std::array<std::array<std::uint8_t, 256>, 3>& tables,
                const ProductTables& m) {
  const std::uint8_t* blue = tables[0].data();
  const std::uint8_t* green = tables[1].data();
  const std::uint8_t* red = tables[2].data();
  const bool alpha = f.has_alpha;
  EachPixel(f, [&](std::uint8_t* p, std::size_t) {
    const unsigned t = p[3];
    if (!alpha || t == 0 || t == 255) {
      p[0] = blue[p[0]];
      p[1] = green[p[1]];
      p[2] = red[p[2]];
      return;
    }
    // Straight colour through the tables, then premultiplied again.
    const auto keep = static_cast<std::uint8_t>(255 - t);
    p[0] = m.Multiply(keep, blue[Unpremultiply(p[0], t)]);
    p[1] = m.Multiply(keep, green[Unpremultiply(p[1], t)]);
    p[2] = m.Multiply(keep, red[Unpremultiply(p[2], t)]);
  });
}

}  // namespace

// Tables.

std::uint8_t OpacityToTransparency(float opacity, float gamma) {
  if (!(opacity > 0.0f)) return 255;
  if (opacity >= 1.0f) return 0;
  const double scaled = std::pow(static_cast<double>(opacity), static_cast<double>(gamma)) * 255.0;
  // A negative gamma goes past 255 and would wrap; NaN shows nothing.
  const double kept = std::isnan(scaled) ? 0.0 : std::clamp(scaled, 0.0, 255.0);
  return static_cast<std::uint8_t>(255 - static_cast<int>(kept));
}

ToneGradient BuildToneGradient(int low, int middle, int high) {
  ToneGradient g{};
  for (int c = 0; c < 3; ++c) {
    const double lo = Channel(low, 8 * c), mid = Channel(middle, 8 * c), hi = Channel(high, 8 * c);
    for (int j = 0; j < 128; ++j) {
      const double a = lo + (mid - lo) * j / 128.0;
      const double b = mid + (hi - mid) * j / 128.0;
      g[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)] =
          static_cast<std::uint8_t>(std::clamp(a, 0.0, 255.0));
      g[static_cast<std::size_t>(128 + j)][static_cast<std::size_t>(c)] =
          static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
    }
  }
  return g;
}

std::array<std::uint8_t, 256> BuildGammaTable(float exponent) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  if (std::isnan(exponent)) return table;
  const double g = std::fabs(static_cast<double>(exponent));
  for (int i = 0; i < 256; ++i) {
    // The small allowance keeps exact powers (an exponent of 1) from landing one below.
    const double v = std::pow(i / 255.0, g) * 255.0 + 1e-9;
    const auto entry = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    table[static_cast<std::size_t>(exponent < 0 ? 255 - i : i)] = entry;
  }
  return table;
}

std::array<std::uint8_t, 256> BuildRuleRamp(std::span<const std::uint8_t> palette, int low,
                                            int high) {
  std::array<std::uint8_t, 256> ramp{};
  for (std::size_t i = 0; i < 256 && i * 4 + 2 < palette.size(); ++i) {
    const int l = LuminanceSum(&palette[i * 4]) / 7;
    if (l <= low) {
      ramp[i] = 0;
    } else if (l >= high) {
      ramp[i] = 255;
    } else {
      ramp[i] = static_cast<std::uint8_t>(std::int64_t{l - low} * 255 / (std::int64_t{high} - low));
    }
  }
  return ramp;
}

void FillNoiseField(float noise, std::span<std::uint16_t> field) {
  std::fill(field.begin(), field.end(), 0);
  if (!(noise > 0.0f)) return;
  const double threshold = std::min(std::floor(static_cast<double>(noise) * 65536.0), 65536.0);
  std::uint32_t state = kNoiseSeed;
  for (std::uint16_t& cell : field) {
    state = state * 5u + 0x7384BA9Fu;
    const std::uint32_t v = state >> 16;
    if (v < threshold) {
      const double spot = std::floor(v / 65535.0 / static_cast<double>(noise) * kMaxSpot);
      cell = static_cast<std::uint16_t>(std::clamp(spot, 0.0, double{kMaxSpot}));
    }
  }
}

// Each cell of the pass takes a quarter of itself and shares from its right neighbour and
// the three cells below it: the result of a walk in which every cell hands eighths and
// sixteenths to its eight neighbours and then overwrites its own target cell.
void SmoothNoiseField(std::span<const std::uint16_t> from, std::span<std::uint16_t> to, int width,
                      int height) {
  const auto w = static_cast<std::size_t>(width);
  auto at = [&](int r, int c) -> unsigned {
    if (r >= height || c < 0 || c >= width) return 0;
    return from[static_cast<std::size_t>(r) * w + static_cast<std::size_t>(c)];
  };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const unsigned sum = (at(r, c) >> 2) + (at(r, c + 1) >> 3) + (at(r + 1, c - 1) >> 4) +
                           (at(r + 1, c) >> 3) + (at(r + 1, c + 1) >> 4);
      to[static_cast<std::size_t>(r) * w + static_cast<std::size_t>(c)] =
          static_cast<std::uint16_t>(sum);
    }
  }
}

std::vector<std::uint16_t> ToneNoise(float noise, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint16_t> a, b;
  try {
    a.resize(n);
    b.resize(n);
  } catch (const std::bad_alloc&) {
    return {};
  }
  FillNoiseField(noise, a);
  SmoothNoiseField(a, b, width, height);
  SmoothNoiseField(b, a, width, height);
  SmoothNoiseField(a, b, width, height);
  for (std::uint16_t& v : b) v = std::min<std::uint16_t>(v, kMaxSpot);
  return b;
}

// Bookkeeping shared by the effects.

void GiveAlpha(TFrame& frame) {
  if (frame.has_alpha) return;
  for (std::size_t i = 3; i < frame.data.size(); i += 4) frame.data[i] = 0;
  frame.has_alpha = true;
  TImageSlot::BuildCoverage(0, frame);
}

void MarkCoverageMixed(TFrame& frame) {
  std::fill(frame.coverage.begin(), frame.coverage.end(), BlockMixed);
}

template <typename Edit>
void TImageSlot::EachPlainFrame(Edit edit) {
  for (int i = 0; i < FrameCount(); ++i) {
    Unpack(i);
    TFrame& f = frames_[static_cast<std::size_t>(i)];
    // Huffman-coded frames with alpha stay kept and are left alone.
    if (f.storage != StoragePlain || !f.HasPixels()) continue;
    edit(f);
    MarkChanged();
  }
}

// The per-frame effects.

void TImageSlot::Mirror(bool horizontally, bool vertically) {
  if (!horizontally && !vertically) return;
  // The frame keeps its offset in the full picture, so a trimmed picture shifts.
  EachPlainFrame([&](TFrame& f) {
    if (horizontally) MirrorRows(f);
    if (vertically) FlipRows(f);
    MarkCoverageMixed(f);
  });
}

void TImageSlot::ApplyTone(int low, int middle, int high, float noise) {
  if (!blit_.tables) return;
  const ToneGradient gradient = BuildToneGradient(low, middle, high);
  const ToneTarget target{gradient, *blit_.tables};
  // NaN and negative noise give no spots, which is the tone without noise.
  const bool spots = noise > 0.0f;
  EachPlainFrame([&](TFrame& f) {
    if (!spots) {
      ToneFrame(f, target);
      return;
    }
    const std::vector<std::uint16_t> field = ToneNoise(noise, f.width, f.height);
    // Without scratch for the field the frame stays as it was.
    if (field.empty()) return;
    ToneFrameWithSpots(f, target, field);
  });
}

void TImageSlot::ApplyGamma(float red, float green, float blue) {
  if (!blit_.tables) return;
  const std::array<std::array<std::uint8_t, 256>, 3> tables = {
      BuildGammaTable(blue), BuildGammaTable(green), BuildGammaTable(red)};
  EachPlainFrame([&](TFrame& f) { GammaFrame(f, tables, *blit_.tables); });
}
