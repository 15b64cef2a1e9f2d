// Text layers: font state, measuring and clipping of texts.
#include "graphics/text_layer.h"

#include "graphics/screen_clip.h"

#include <algorithm>
#include <cstdint>

namespace {

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc); }

}  // namespace

void TTextLayer::Create(int width, int height, int weight, int decoration, int cache_capacity,
                        std::string_view face, int user_glyph_capacity) {
  Destroy();
  cell_width_ = width;
  cell_height_ = height;
  weight_ = weight;
  decoration_ = decoration;
  cache_capacity_ = cache_capacity;
  user_glyph_capacity_ = user_glyph_capacity;
  face_ = face;
}

void TTextLayer::ChangeFont(int weight, int decoration, int cache_capacity, std::string_view face) {
  Create(cell_width_, cell_height_, weight, decoration, cache_capacity, face, user_glyph_capacity_);
}

void TTextLayer::Prepare(std::string_view) {}

bool TTextLayer::GetOutlineOffset(int& dx, int& dy) const {
  if (!HasFrame()) return false;
  dx = -OutlineRadius();
  dy = -OutlineRadius();
  return true;
}

void TTextLayer::Measure(int& width, int& height, std::string_view text, int pitch, int line_step,
                         bool outline) const {
  std::int64_t w = 0, h = line_step, x = 0;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      x = 0;
      if (i + 1 < text.size() && text[i + 1] != '\0') h += line_step;
      continue;
    }
    if (IsLeadByte(b)) {
      // A lead byte with nothing after it is not a character: the text ends there.
      if (i + 1 >= text.size() || text[i + 1] == '\0') break;
      ++i;
      w = std::max(w, x + cell_width_);
      x += pitch;
    } else {
      w = std::max(w, x + cell_width_ / 2);
      x += pitch / 2;
    }
  }
  if (outline) {
    w += 2 * OutlineRadius();
    h += 2 * OutlineRadius();
  }
  width = ScreenCut::Narrow(w);
  height = ScreenCut::Narrow(h);
}

bool TTextLayer::ClipText(int& x, int& y, int& source_x, int& source_y, int& width, int& height,
                          int screen_width, int screen_height, std::string_view text, int pitch,
                          int line_step, bool outline) const {
  ScreenCut cut{x, y, width, height, source_x, source_y};
  if (width == 0 || height == 0) {
    int measured_width = 0, measured_height = 0;
    Measure(measured_width, measured_height, text, pitch, line_step, outline);
    cut.width = measured_width - cut.source_x;
    cut.height = measured_height - cut.source_y;
  }
  const bool visible = cut.ToScreen(screen_width, screen_height);
  cut.Store(x, y, width, height);
  source_x = ScreenCut::Narrow(cut.source_x);
  source_y = ScreenCut::Narrow(cut.source_y);
  return visible;
}

// Glyphs are drawn from the layer's glyph cache; until a glyph is known nothing is drawn.
void TTextLayer::DrawString(const TBlitContext&, std::uint8_t*, int, int, int, int, int, int, int,
                            int, std::string_view, int, float, int, int, bool) const {}
