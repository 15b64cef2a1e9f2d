/*
 * Keeps a picture as B, G, R, A bytes and draws into it in two ways. Fill, Set and
 * VerticalGradient replace the bytes, alpha included, while Blend, BlendDisc, Border and Text end
 * in BlendPixel, which composites one pixel and drops those outside the picture. Text and
 * TextWidth open the same enlarged font and walk the same code points, so measuring a text and
 * drawing it agree.
 */
#include "demo/canvas.h"

#include <algorithm>
#include <vector>

#include "platform/fonts.h"

namespace demo {
namespace {

// Pen positions and glyph sizes count quarter pixels until they are divided by this.
constexpr int kTextOversampling = 4;
constexpr const char* kTextFace = "IPAGothic";

// Shifts 0, 8, 16 and 24 pick blue, green, red and alpha, the byte order of the picture.
std::uint8_t Channel(Argb colour, int shift) {
  return static_cast<std::uint8_t>((colour >> shift) & 0xFF);
}

// The code points of a UTF-8 text; a broken sequence gives U+FFFD for its first byte.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A stray continuation byte has length 0, and a sequence cut off by the end of the text is too
    // long. Stepping one byte lets decoding resume at the next lead byte.
    if (length == 0 || i + length > utf8.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead: E3 81 82 starts as 3, becomes 0xC1, then 0x3042.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(length);
  }
  return out;
}

std::unique_ptr<platform::Font> OpenTextFont(platform::FontService& fonts, int em, bool bold) {
  return fonts.OpenFont(
      {kTextFace, em * kTextOversampling, bold ? platform::kWeightBold : platform::kWeightNormal});
}

}  // namespace

Canvas::Canvas(int width, int height, Argb fill) {
  picture_.width = width;
  picture_.height = height;
  picture_.bgra.resize(static_cast<size_t>(width) * height * 4);
  Fill(0, 0, width, height, fill);
}

// The position is not checked, so the caller must keep it inside the picture.
Argb Canvas::At(int x, int y) const {
  const std::uint8_t* p = &picture_.bgra[(static_cast<size_t>(y) * picture_.width + x) * 4];
  return static_cast<Argb>(p[3]) << 24 | static_cast<Argb>(p[2]) << 16 |
         static_cast<Argb>(p[1]) << 8 | p[0];
}

void Canvas::Set(int x, int y, Argb colour) {
  std::uint8_t* p = &picture_.bgra[(static_cast<size_t>(y) * picture_.width + x) * 4];
  p[0] = Channel(colour, 0);
  p[1] = Channel(colour, 8);
  p[2] = Channel(colour, 16);
  p[3] = Channel(colour, 24);
}

void Canvas::Fill(int x, int y, int w, int h, Argb colour) {
  // A rectangle wholly outside leaves x0 >= x1 or y0 >= y1, so the loops do nothing.
  const int x0 = std::max(x, 0), x1 = std::min(x + w, picture_.width);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, picture_.height);
  for (int row = y0; row < y1; ++row) {
    for (int col = x0; col < x1; ++col) {
      std::uint8_t* p = &picture_.bgra[(static_cast<size_t>(row) * picture_.width + col) * 4];
      p[0] = Channel(colour, 0);
      p[1] = Channel(colour, 8);
      p[2] = Channel(colour, 16);
      p[3] = Channel(colour, 24);
    }
  }
}

void Canvas::VerticalGradient(int x, int y, int w, int h, Argb top, Argb bottom) {
  for (int row = 0; row < h; ++row) {
    Argb colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = Channel(top, shift), b = Channel(bottom, shift);
      // Row 0 gives exactly the top colour and row h - 1 the bottom one: 0 to 100 over 5 rows is
      // 0, 25, 50, 75, 100. The max avoids dividing by zero for a single row.
      const int mixed = a + (b - a) * row / std::max(h - 1, 1);
      colour |= static_cast<Argb>(mixed) << shift;
    }
    Fill(x, y + row, w, 1, colour);
  }
}

void Canvas::BlendPixel(int x, int y, Argb colour, int coverage) {
  if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height || coverage <= 0) return;
  std::uint8_t* p = &picture_.bgra[(static_cast<size_t>(y) * picture_.width + x) * 4];
  const int sa = Channel(colour, 24) * coverage / 255;
  const int da = p[3];
  const int oa = sa + da * (255 - sa) / 255;
  // Two fully transparent pixels leave nothing to weigh, and the division by oa below would be by
  // zero.
  if (oa == 0) return;
  for (int c = 0; c < 3; ++c) {
    const int s = Channel(colour, c * 8);
    const int d = p[c];
    // Colours are weighted by alpha and divided back to stay straight: 200 at alpha 128 over
    // opaque 100 gives 38300 / 255 = 150.
    p[c] = static_cast<std::uint8_t>((s * sa + d * da * (255 - sa) / 255) / oa);
  }
  p[3] = static_cast<std::uint8_t>(oa);
}

void Canvas::Blend(int x, int y, int w, int h, Argb colour) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) BlendPixel(col, row, colour, 255);
  }
}

void Canvas::BlendDisc(int cx, int cy, int radius, Argb colour) {
  for (int row = -radius; row <= radius; ++row) {
    for (int col = -radius; col <= radius; ++col) {
      if (row * row + col * col <= radius * radius) BlendPixel(cx + col, cy + row, colour, 255);
    }
  }
}

void Canvas::Border(int x, int y, int w, int h, int thickness, Argb colour) {
  Blend(x, y, w, thickness, colour);
  Blend(x, y + h - thickness, w, thickness, colour);
  // The sides leave out the corners, which a translucent colour would otherwise darken twice.
  Blend(x, y + thickness, thickness, h - 2 * thickness, colour);
  Blend(x + w - thickness, y + thickness, thickness, h - 2 * thickness, colour);
}

int Canvas::Text(platform::FontService& fonts, int x, int y, int em, std::string_view utf8,
                 Argb colour, bool bold) {
  const std::unique_ptr<platform::Font> font = OpenTextFont(fonts, em, bold);
  constexpr int n = kTextOversampling;
  // The baseline lies 7/8 of the em below the top: 28 pixels for an em of 32.
  const int baseline = y * n + em * n * 7 / 8;
  int pen = x * n;
  for (const char32_t c : CodePoints(utf8)) {
    const platform::Glyph glyph = font->Rasterise(c);
    // Coverage summed over n x n cells of the large glyph gives the picture's pixel.
    const int left = pen + glyph.left, top = baseline - glyph.top;
    const int px0 = left / n, py0 = top / n;
    // The extra cell takes in a partly covered last pixel: left 6 and width 8 touch pixels 1 to 3.
    const int pw = (left + glyph.width) / n - px0 + 1, ph = (top + glyph.height) / n - py0 + 1;
    std::vector<int> sum(static_cast<size_t>(pw) * ph, 0);
    for (int gy = 0; gy < glyph.height; ++gy) {
      for (int gx = 0; gx < glyph.width; ++gx) {
        const int value = glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx];
        const int sx = (left + gx) / n - px0, sy = (top + gy) / n - py0;
        sum[static_cast<size_t>(sy) * pw + sx] += value;
      }
    }
    for (int sy = 0; sy < ph; ++sy) {
      for (int sx = 0; sx < pw; ++sx) {
        BlendPixel(px0 + sx, py0 + sy, colour, sum[static_cast<size_t>(sy) * pw + sx] / (n * n));
      }
    }
    // Adding up in enlarged units avoids a rounding error for each character.
    pen += glyph.advance;
  }
  return pen / n;
}

int Canvas::TextWidth(platform::FontService& fonts, int em, std::string_view utf8, bool bold) {
  const std::unique_ptr<platform::Font> font = OpenTextFont(fonts, em, bold);
  int pen = 0;
  for (const char32_t c : CodePoints(utf8)) pen += font->Rasterise(c).advance;
  return pen / kTextOversampling;
}

}  // namespace demo
