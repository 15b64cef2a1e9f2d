// A text layer of the compositor: the font of one kind of text, its glyph cell and
// decoration, how its texts measure, and the drawing of a text cue's part into a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/blit_context.h"

enum TextDecoration : int {
  DecorationNone = 0,
  DecorationShadow = 1,
  DecorationFrame = 2,
};

// What one text layer is built from; one per layer, given to the compositor at set-up.
struct TFontParameter {
  int width = 24;
  int height = 24;
  // Extra strikes when rasterising: a glyph is drawn weight + 1 times.
  int weight = 0;
  int cache_capacity = 2048;
  // Empty: the default Gothic face.
  std::string face;
  int decoration = DecorationShadow;
};

inline constexpr int kUserGlyphCapacity = 256;

class TTextLayer {
 public:
  void Create(int width, int height, int weight, int decoration, int cache_capacity,
              std::string_view face, int user_glyph_capacity);
  // Keeps the cell size; the rest comes from the arguments.
  void ChangeFont(int weight, int decoration, int cache_capacity, std::string_view face);
  void Destroy() { *this = TTextLayer{}; }

  // Makes every character of the text known to the glyph cache.
  void Prepare(std::string_view text);

  void GetCellSize(int& width, int& height) const {
    width = cell_width_;
    height = cell_height_;
  }
  bool HasFrame() const { return decoration_ == DecorationFrame; }
  int OutlineRadius() const { return weight_ < 2 ? 1 : 2; }
  // Where an outline cue goes relative to its text; false without a frame decoration.
  bool GetOutlineOffset(int& dx, int& dy) const;

  // The extent of the text. An outline reaches its radius past the glyphs on every side,
  // so it measures twice the radius wider and taller than the text it frames.
  void Measure(int& width, int& height, std::string_view text, int pitch, int line_step,
               bool outline) const;
  // Measures when width or height is 0 (less the source offset), then cuts the rectangle
  // to the screen, moving the source with a cut left or top edge. True when something is
  // left.
  bool ClipText(int& x, int& y, int& source_x, int& source_y, int& width, int& height,
                int screen_width, int screen_height, std::string_view text, int pitch,
                int line_step, bool outline) const;
  // Draws the window (source x, y, width, height) of the text, in text coordinates, at
  // (x, y) of a width x height BgrtPixel screen.
  void DrawString(const TBlitContext& context, std::uint8_t* pixels, int screen_width,
                  int screen_height, int x, int y, int source_x, int source_y, int width,
                  int height, std::string_view text, int colour, float opacity, int pitch,
                  int line_step, bool outline) const;

 private:
  int cell_width_ = 0, cell_height_ = 0;
  int weight_ = 0;
  int decoration_ = DecorationNone;
  int cache_capacity_ = 0;
  int user_glyph_capacity_ = 0;
  std::string face_;
};
