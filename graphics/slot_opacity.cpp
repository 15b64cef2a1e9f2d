// Opacity edits of a slot's first frame: a rectangle of one opacity and the soft ramps along
// columns or rows that open holes and soften their edges in screen captures.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "graphics/image_slot.h"
#include "graphics/slot_effects.h"

namespace {

constexpr int kBlock = 16;

// A span along one axis, in 64 bits so that script values far outside cannot overflow.
struct Span {
  std::int64_t start = 0, length = 0;

  // Into stored coordinates.
  void Shift(int origin) { start -= origin; }
  // A negative start shortens the span.
  void CutStart() {
    if (start < 0) {
      length += start;
      start = 0;
    }
  }
  void CutEnd(int stored) { length = std::min<std::int64_t>(length, stored - start); }
};

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

std::uint8_t CoverageOf(std::uint8_t t) {
  if (t == 0) return BlockOpaque;
  return t == 255 ? BlockTransparent : BlockMixed;
}

std::uint8_t* Pixel(TFrame& f, int x, int y) {
  return &f.data[(static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                  static_cast<std::size_t>(x)) *
                 4];
}

// Writes T = t_at(column, row) into every pixel of the area, counted from its corner, with the
// colour scaled by the new coverage as premultiplied pixels hold it.
template <typename TAt>
void WriteTransparency(TFrame& f, const Area& a, const ProductTables& m, TAt t_at) {
  const std::uint8_t* table = m.MultiplyTable().data();
  for (int r = 0; r < a.h; ++r) {
    std::uint8_t* p = Pixel(f, a.x, a.y + r);
    for (int c = 0; c < a.w; ++c, p += 4) {
      const std::uint8_t t = t_at(c, r);
      const std::uint8_t* scale = table + static_cast<std::size_t>(255 - t) * 256;
      p[0] = scale[p[0]];
      p[1] = scale[p[1]];
      p[2] = scale[p[2]];
      p[3] = t;
    }
  }
}

// Calls block(bx, by, whole) for every coverage block the area touches; whole when the area
// holds the block (as far as the block lies inside the frame).
template <typename Block>
void ForEachTouchedBlock(TFrame& f, const Area& a, Block block) {
  if (f.coverage.empty()) return;
  for (int by = a.y / kBlock; by <= (a.y + a.h - 1) / kBlock && by < f.blocks_down; ++by) {
    for (int bx = a.x / kBlock; bx <= (a.x + a.w - 1) / kBlock && bx < f.blocks_across; ++bx) {
      const int x0 = bx * kBlock, y0 = by * kBlock;
      const int x1 = std::min(x0 + kBlock, f.width), y1 = std::min(y0 + kBlock, f.height);
      const bool whole = a.x <= x0 && a.y <= y0 && a.x + a.w >= x1 && a.y + a.h >= y1;
      block(f.coverage[static_cast<std::size_t>(by * f.blocks_across + bx)], whole);
    }
  }
}

// The T byte of each of n steps of a ramp from `from` to `to`; the ends are reached only
// when included. A single step with both ends takes `from`.
std::vector<std::uint8_t> RampTransparencies(std::int64_t n, double from, double to, float gamma,
                                             bool include_start, bool include_end) {
  std::vector<std::uint8_t> ts(static_cast<std::size_t>(n));
  const std::int64_t denominator = n + (include_start ? 0 : 1) - (include_end ? 1 : 0);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t index = include_start ? i : i + 1;
    const double value =
        denominator == 0 ? from : static_cast<double>(index) * (to - from) / denominator + from;
    ts[static_cast<std::size_t>(i)] = OpacityToTransparency(static_cast<float>(value), gamma);
  }
  return ts;
}

}  // namespace

TFrame* TImageSlot::PlainFirstFrame() {
  if (!HasFrames() || !blit_.tables) return nullptr;
  TFrame& f = frames_[0];
  if (f.storage != StoragePlain || !f.HasPixels()) return nullptr;
  return &f;
}

void TImageSlot::SetOpacityRect(int x, int y, int w, int h, float opacity) {
  TFrame* f = PlainFirstFrame();
  if (f == nullptr) return;
  Span across{x, w}, down{y, h};
  across.Shift(f->x);
  across.CutStart();
  across.CutEnd(f->width);
  down.Shift(f->y);
  down.CutStart();
  down.CutEnd(f->height);
  if (across.length <= 0 || down.length <= 0) return;
  const Area a{static_cast<int>(across.start), static_cast<int>(down.start),
               static_cast<int>(across.length), static_cast<int>(down.length)};
  const std::uint8_t t = OpacityToTransparency(opacity, 1.0f);
  GiveAlpha(*f);
  WriteTransparency(*f, a, *blit_.tables, [t](int, int) { return t; });
  const std::uint8_t state = CoverageOf(t);
  ForEachTouchedBlock(*f, a, [&](std::uint8_t& block, bool whole) {
    if (whole) {
      block = state;
    } else if (block != state) {
      block = BlockMixed;
    }
  });
  MarkChanged();
}

void TImageSlot::FadeHorizontal(int x, int y, int w, int h, float from, float to, float gamma,
                                bool include_start, bool include_end) {
  Fade(true, x, y, w, h, from, to, gamma, include_start, include_end);
}

void TImageSlot::FadeVertical(int x, int y, int w, int h, float from, float to, float gamma,
                              bool include_start, bool include_end) {
  Fade(false, x, y, w, h, from, to, gamma, include_start, include_end);
}

void TImageSlot::Fade(bool across, int x, int y, int w, int h, float from, float to, float gamma,
                      bool include_start, bool include_end) {
  TFrame* f = PlainFirstFrame();
  if (f == nullptr || w <= 0 || h <= 0) return;
  // The ramp runs along one axis; clipping that axis moves the ramp's ends with it, clipping
  // the other only shortens the rectangle.
  Span ramp = across ? Span{x, w} : Span{y, h};
  Span cross = across ? Span{y, h} : Span{x, w};
  const int ramp_stored = across ? f->width : f->height;
  const int cross_stored = across ? f->height : f->width;
  double start_value = from, end_value = to;
  ramp.Shift(across ? f->x : f->y);
  if (ramp.start < 0) {
    start_value -= (end_value - start_value) * static_cast<double>(ramp.start) /
                   static_cast<double>(ramp.length);
    ramp.CutStart();
    if (ramp.length <= 0) return;
  }
  if (ramp.start + ramp.length > ramp_stored) {
    end_value = (end_value - start_value) * static_cast<double>(ramp_stored - ramp.start) /
                    static_cast<double>(ramp.length) +
                start_value;
  }
  cross.Shift(across ? f->y : f->x);
  cross.CutStart();
  cross.CutEnd(cross_stored);
  const std::int64_t n = std::min<std::int64_t>(ramp.length, ramp_stored - ramp.start);
  if (n <= 0 || cross.length <= 0) return;
  const std::vector<std::uint8_t> ts =
      RampTransparencies(n, start_value, end_value, gamma, include_start, include_end);
  GiveAlpha(*f);
  const Area a = across ? Area{static_cast<int>(ramp.start), static_cast<int>(cross.start),
                               static_cast<int>(n), static_cast<int>(cross.length)}
                        : Area{static_cast<int>(cross.start), static_cast<int>(ramp.start),
                               static_cast<int>(cross.length), static_cast<int>(n)};
  WriteTransparency(*f, a, *blit_.tables,
                    [&](int c, int r) { return ts[static_cast<std::size_t>(across ? c : r)]; });
  ForEachTouchedBlock(*f, a, [](std::uint8_t& block, bool) { block = BlockMixed; });
  MarkChanged();
}
