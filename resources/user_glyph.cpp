// The at-sign picture: an outer ring open at the lower right, an inner ring and the stem
// that joins them, in white on transparency.
#include "resources/user_glyph.h"

#include <array>
#include <cmath>

#include "graphics/image.h"

namespace {

bool IsInk(int x, int y) {
  const double dx = x + 0.5 - kUserGlyphSize / 2.0;
  const double dy = y + 0.5 - kUserGlyphSize / 2.0;
  const double r = std::sqrt(dx * dx + dy * dy);
  const bool openCorner = dx > 4 && dy > 2 && dy < 12;
  const bool outer = r >= 17 && r <= 21 && !openCorner;
  const bool inner = r >= 5 && r <= 9;
  const bool stem = dx >= 7 && dx <= 11 && dy >= -9 && dy <= 10;
  return outer || inner || stem;
}

}  // namespace

TImage MakeUserGlyphPicture() {
  TImage picture;
  picture.Create(kUserGlyphSize, kUserGlyphSize, 0u);
  std::array<std::uint8_t, 4> ink = {255, 255, 255, 255};  // A, R, G, B
  for (int y = 0; y < kUserGlyphSize; ++y) {
    for (int x = 0; x < kUserGlyphSize; ++x) {
      if (IsInk(x, y)) picture.SetPixels(x, y, 1, ink);
    }
  }
  return picture;
}
