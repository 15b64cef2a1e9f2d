// Text layers for the tests: a layer drawn by the box font service, and a screen to draw on.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/blit_context.h"
#include "graphics/text_layer.h"
#include "platform/headless/box_fonts.h"

namespace text_layer_test {

// CP932 characters the tests use.
inline constexpr std::string_view kA = "\x82\xa0";       // あ
inline constexpr std::string_view kI = "\x82\xa2";       // い
inline constexpr std::string_view kU = "\x82\xa4";       // う
inline constexpr std::string_view kAtSign = "\x81\x97";  // ＠

// A BgrtPixel screen filled with one byte.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  Screen(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, fill) {}
  const std::uint8_t* At(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
  // The blue byte of every pixel, row by row: what white text leaves on black.
  std::vector<std::uint8_t> Blue() const;
};

const TBlitContext& Context();

// A layer of square cells made with the box service (kept by the caller).
TTextLayer MakeLayer(platform::BoxFontService& service, int cell, int weight = 0,
                     int decoration = DecorationShadow, int capacity = 2048);

// White text over the whole of a black screen, the text prepared first.
Screen DrawWhite(TTextLayer& layer, std::string_view text, int x, int y, int width, int height,
                 int pitch, int line_step, bool outline = false);

}  // namespace text_layer_test
