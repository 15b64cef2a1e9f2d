// A picture of the sample game being drawn: shapes, gradients and text in straight-alpha
// B, G, R, A, ready for the .sg writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/sg_writer.h"

namespace platform {
class FontService;
}

namespace demo {

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;
inline constexpr Argb kTransparent = 0x00000000;

constexpr Argb Opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

class Canvas {
 public:
  Canvas(int width, int height, Argb fill = kTransparent);

  int Width() const { return picture_.width; }
  int Height() const { return picture_.height; }
  const tools::SgPicture& Picture() const { return picture_; }
  Argb At(int x, int y) const;

  // One pixel, inside the picture.
  void Set(int x, int y, Argb colour);
  // Replaces the pixels of the rectangle (clipped to the picture).
  void Fill(int x, int y, int w, int h, Argb colour);
  // Replaces the pixels with a top-to-bottom blend of the two colours.
  void VerticalGradient(int x, int y, int w, int h, Argb top, Argb bottom);
  // Lays the colour over the pixels (source-over); the alpha of the colour is its strength.
  void Blend(int x, int y, int w, int h, Argb colour);
  void BlendDisc(int cx, int cy, int radius, Argb colour);
  void Border(int x, int y, int w, int h, int thickness, Argb colour);
  // A UTF-8 text from (x, y), the top of its line, at an em height of `em` pixels; returns
  // the pen's x after it. Drawn at four times the size and averaged down, so edges are soft.
  int Text(platform::FontService& fonts, int x, int y, int em, std::string_view utf8, Argb colour,
           bool bold = false);
  // The width Text would take.
  static int TextWidth(platform::FontService& fonts, int em, std::string_view utf8,
                       bool bold = false);

 private:
  void BlendPixel(int x, int y, Argb colour, int coverage);

  tools::SgPicture picture_;
};

}  // namespace demo
