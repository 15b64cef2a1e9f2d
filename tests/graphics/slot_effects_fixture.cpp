// Slots of hand-made pixels for the effect tests.
#include "graphics/slot_effects_fixture.h"

#include "graphics/sg_fixture.h"
#include "tools/sg_writer.h"

namespace effects_test {

void LoadPixels(TImageSlot& slot, int w, int h, const Pixels& bgrt, bool alpha, int x, int y) {
  slot.LoadFromPixels(sg_test::PlainContext(), w, h, bgrt, alpha);
  TFrame& f = slot.MutableFrame(0);
  // Puts the caller's bytes over the loaded ones, so the T values and any stray colour under them
  // reach the test exactly as given; bgrt must therefore hold w * h * 4 bytes.
  if (alpha) f.data = bgrt;
  f.x = x;
  f.y = y;
  // Without this a later Changed() could report the loading instead of the effect under test.
  slot.ClearChanged();
}

Pixels Uniform(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t t) {
  Pixels p;
  for (int i = 0; i < w * h; ++i) p.insert(p.end(), {b, g, r, t});
  return p;
}

Pixels PixelOf(const TImageSlot& slot, int x, int y) {
  const TFrame& f = slot.GetFrame(0);
  // Rows are packed without padding, four bytes a pixel: pixel (2, 1) of a frame 5 wide starts at
  // (1 * 5 + 2) * 4 = 28. Nothing checks x and y, so they must lie inside the frame.
  const auto at = (static_cast<std::size_t>(y) * f.width + x) * 4;
  return Pixels(f.data.begin() + static_cast<std::ptrdiff_t>(at),
                f.data.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

Pixels TRow(const TImageSlot& slot, int y) {
  const TFrame& f = slot.GetFrame(0);
  Pixels t;
  for (int x = 0; x < f.width; ++x)
    t.push_back(f.data[(static_cast<std::size_t>(y) * f.width + x) * 4 + 3]);
  return t;
}

std::vector<std::uint8_t> PaletteMaskFile(int w, int h, int (*pick)(int, int), bool with_alpha) {
  tools::SgPicture p{w, h, {}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto grey = static_cast<std::uint8_t>(pick(x, y));
      // Alpha of the 4-bit form, varied so that the nibbles must be read past.
      const std::uint8_t a = with_alpha ? static_cast<std::uint8_t>(((x + y) % 15) * 16 + 15) : 255;
      p.bgra.insert(p.bgra.end(), {grey, grey, grey, a});
    }
  }
  return *tools::WriteSgFile(2, with_alpha, p);
}

}  // namespace effects_test
