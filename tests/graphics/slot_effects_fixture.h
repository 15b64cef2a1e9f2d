// Slots of hand-made pixels for the effect tests.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image_slot.h"

namespace effects_test {

using Pixels = std::vector<std::uint8_t>;

// One plain frame of w x h BgrtPixels at (x, y); with alpha the T bytes are kept as given and
// every block is mixed, without alpha they become 0.
void LoadPixels(TImageSlot& slot, int w, int h, const Pixels& bgrt, bool alpha, int x = 0,
                int y = 0);
// w x h pixels of one BGRT value.
Pixels Uniform(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t t);
// The four bytes of pixel (x, y) of the first frame.
Pixels PixelOf(const TImageSlot& slot, int x, int y);
// The T bytes of row y of the first frame.
Pixels TRow(const TImageSlot& slot, int y);
// An .sg file of one palette-RLE frame whose pixel (x, y) is the grey pick(x, y); with alpha
// the pixels carry varied 4-bit alpha values.
std::vector<std::uint8_t> PaletteMaskFile(int w, int h, int (*pick)(int, int), bool with_alpha);

}  // namespace effects_test
