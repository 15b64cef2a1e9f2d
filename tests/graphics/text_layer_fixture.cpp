/*
 * Makes text layers on the box font service and draws white text on a fresh black screen, so that
 * a test can read a glyph's coverage straight from the blue bytes.
 */
#include "text_layer_fixture.h"

namespace text_layer_test {

std::vector<std::uint8_t> Screen::Blue() const {
  std::vector<std::uint8_t> blue(pixels.size() / 4);
  for (std::size_t i = 0; i < blue.size(); ++i) blue[i] = pixels[4 * i];
  return blue;
}

const TBlitContext& Context() {
  static const TBlitContext context = TBlitContext::Create(0);
  return context;
}

TTextLayer MakeLayer(platform::BoxFontService& service, int cell, int weight, int decoration,
                     int capacity) {
  TTextLayer layer;
  layer.SetFontService(&service);
  layer.Create(cell, cell, weight, decoration, capacity, "", kUserGlyphCapacity);
  return layer;
}

Screen DrawWhite(TTextLayer& layer, std::string_view text, int x, int y, int width, int height,
                 int pitch, int line_step, bool outline) {
  Screen screen(width, height);
  // DrawString skips characters the layer does not hold, so without this step the screen would
  // stay black.
  layer.Prepare(text);
  layer.DrawString(Context(), screen.pixels.data(), width, height, x, y, 0, 0, 0, 0, text, 0xffffff,
                   1.0f, pitch, line_step, outline);
  return screen;
}

}  // namespace text_layer_test
