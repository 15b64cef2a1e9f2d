// The blitter: draws a region of a slot's first frame, in whatever form it is stored, into a
// 32-bit destination at an opacity and in a blend mode.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/image_slot.h"

enum BlendMode : int {
  BlendNormal = 0,
  BlendAdd = 1,
};

// A destination of BgrtPixels: width x height, rows one after another.
struct BlitTarget {
  std::span<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// Draws the source rectangle (sx, sy, w, h) in full-picture coordinates (w or h 0: to the
// edge) at (dx, dy). Writes nothing outside the clipped rectangle and never fails. The
// processor path comes from the CPU flags the slot copied at its load.
void Blit(TImageSlot& slot, BlitTarget target, int dx, int dy, int sx, int sy, int w, int h,
          float opacity, int mode);
