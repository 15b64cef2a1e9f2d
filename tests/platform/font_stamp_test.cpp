/*
 * Checks how a glyph's coverage is stamped onto a one-byte-per-pixel canvas: placed by a centre
 * column and a baseline row, merged with what is there, clipped at the edges and refused when a
 * buffer is too small. One tiny glyph serves throughout.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/fonts.h"

namespace {

using platform::Glyph;
using platform::StampGlyph;

// The four coverage values differ, so a shifted or swapped pixel shows. The advance, 4, differs
// from the width, 2, so centring by the wrong one shows too.
Glyph TwoByTwo() {
  Glyph glyph;
  glyph.width = 2;
  glyph.height = 2;
  glyph.left = 1;
  glyph.top = 2;
  glyph.advance = 4;
  glyph.coverage = {10, 20, 30, 40};
  return glyph;
}

TEST(StampGlyph, CentresTheAdvanceAndSitsOnTheBaseline) {
  // Pen at 3 - 4 / 2 = 1, first column 1 + 1 = 2; first row 3 - 2 = 1.
  std::vector<uint8_t> canvas(6 * 4, 0);
  StampGlyph(TwoByTwo(), canvas, 6, 4, 3, 3);
  const std::vector<uint8_t> expected = {
      0, 0, 0,  0,  0, 0,  //
      0, 0, 10, 20, 0, 0,  //
      0, 0, 30, 40, 0, 0,  //
      0, 0, 0,  0,  0, 0,
  };
  EXPECT_EQ(canvas, expected);
}

TEST(StampGlyph, RepeatedStrikesKeepTheLargerCoverage) {
  std::vector<uint8_t> canvas(6 * 4, 0);
  canvas[1 * 6 + 2] = 15;  // more than 10, less than 20
  StampGlyph(TwoByTwo(), canvas, 6, 4, 3, 3);
  // The second strike puts 10 over the 20 in column 3, which stays 20, and its own 20 lands in
  // column 4. Adding the strikes would give 30 there instead.
  StampGlyph(TwoByTwo(), canvas, 6, 4, 4, 3);  // one column right
  const std::vector<uint8_t> expected = {
      0, 0, 0,  0,  0,  0,  //
      0, 0, 15, 20, 20, 0,  //
      0, 0, 30, 40, 40, 0,  //
      0, 0, 0,  0,  0,  0,
  };
  EXPECT_EQ(canvas, expected);
}

TEST(StampGlyph, CutsOffWhatFallsOutsideOnEverySide) {
  struct Case {
    int centreX, baselineY;
    std::vector<uint8_t> expected;  // 3 x 2 canvas
  };
  // First column centreX - 2 + 1, first row baselineY - 2.
  const Case cases[] = {
      {0, 2, {20, 0, 0, 40, 0, 0}},  // columns -1..0
      {4, 2, {0, 0, 0, 0, 0, 0}},    // columns 3..4: right of the canvas
      {3, 2, {0, 0, 10, 0, 0, 30}},  // columns 2..3
      {1, 1, {30, 40, 0, 0, 0, 0}},  // rows -1..0
      {1, 4, {0, 0, 0, 0, 0, 0}},    // rows 2..3: below
      {-100, -100, {0, 0, 0, 0, 0, 0}},
  };
  // With centre 0 the first column is -1, so just the glyph's right column, 20 and 40, lands in
  // column 0. Pixels cut off must not wrap into a neighbouring row.
  for (const Case& c : cases) {
    std::vector<uint8_t> canvas(3 * 2, 0);
    StampGlyph(TwoByTwo(), canvas, 3, 2, c.centreX, c.baselineY);
    EXPECT_EQ(canvas, c.expected) << c.centreX << "," << c.baselineY;
  }
}

TEST(StampGlyph, RefusesCanvasesAndBitmapsSmallerThanTheirSize) {
  // One byte short of the 3 x 2 canvas passed below.
  std::vector<uint8_t> canvas(5, 0);
  EXPECT_THROW(StampGlyph(TwoByTwo(), canvas, 3, 2, 1, 1), std::invalid_argument);
  Glyph shortBitmap = TwoByTwo();
  shortBitmap.coverage.pop_back();
  std::vector<uint8_t> big(36, 0);
  EXPECT_THROW(StampGlyph(shortBitmap, big, 6, 6, 3, 3), std::invalid_argument);
  // The bitmap is refused before a pixel is written, so the canvas stays as it was.
  EXPECT_EQ(big, std::vector<uint8_t>(36, 0));
}

}  // namespace
