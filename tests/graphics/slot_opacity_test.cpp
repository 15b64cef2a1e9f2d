// Opacity edits of a slot's first frame: the rectangle of one opacity and the ramps.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/sg_fixture.h"
#include "graphics/slot_effects.h"
#include "graphics/slot_effects_fixture.h"
#include "tools/sg_writer.h"

namespace {

using namespace effects_test;

// T is 255 minus the whole part of 255 * opacity ^ gamma. For opacity 0.5 and gamma 2 that is 255
// - floor(63.75) = 192. Opacity outside 0 to 1 is held at the ends, and NaN in either argument
// gives a clear 255. With gamma -1 the power is 2, so 510 has to be held at 255, giving T 0.
TEST(OpacityToTransparency, Table) {
  const float nan = std::nanf("");
  struct Case {
    float opacity, gamma;
    int t;
  } const cases[] = {{-1.0f, 1.0f, 255},
                     {0.0f, 1.0f, 255},
                     {1.0f, 1.0f, 0},
                     {2.0f, 1.0f, 0},
                     {0.5f, 1.0f, 128},
                     {0.5f, 2.0f, 192},
                     {nan, 1.0f, 255},
                     {0.5f, nan, 255},
                     // A negative gamma passes 255 and is kept there instead of wrapping.
                     {0.5f, -1.0f, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(OpacityToTransparency(c.opacity, c.gamma), c.t) << c.opacity << " " << c.gamma;
  }
}

std::vector<std::uint8_t> Coverage(const TImageSlot& slot) { return slot.GetFrame(0).coverage; }

TEST(SetOpacityRect, OpensTheTopHalfOfACaptureWithoutAlpha) {
  TImageSlot slot;
  LoadPixels(slot, 64, 64, Uniform(64, 64, 40, 80, 120, 0), false);
  ASSERT_FALSE(slot.HasAlpha());
  slot.SetOpacityRect(0, 0, 64, 32, 0.0f);
  EXPECT_TRUE(slot.HasAlpha());
  EXPECT_TRUE(slot.Changed());
  // A block is 16 x 16 pixels, so 64 x 64 has 4 x 4 blocks and the 32 opened rows are the first 8
  // of them. The other 8 are mixed although their pixels are opaque, because a slot that gains
  // alpha starts with no finer knowledge of its blocks.
  std::vector<std::uint8_t> expected(16, BlockTransparent);
  std::fill(expected.begin() + 8, expected.end(), BlockMixed);
  EXPECT_EQ(Coverage(slot), expected);
  // Rows 31 and 32 are the two sides of the lower edge, which is exclusive. Colour is
  // premultiplied, so opacity 0 also clears it.
  EXPECT_EQ(PixelOf(slot, 10, 31), (Pixels{0, 0, 0, 255}));
  EXPECT_EQ(PixelOf(slot, 10, 32), (Pixels{40, 80, 120, 0}));
}

TEST(SetOpacityRect, ScalesColourAndTakesTheNewT) {
  TImageSlot slot;
  LoadPixels(slot, 4, 1, Uniform(4, 1, 200, 100, 50, 0), false);
  slot.SetOpacityRect(1, 0, 2, 1, 0.5f);
  // T 128: colour * 127 / 255.
  EXPECT_EQ(PixelOf(slot, 0, 0), (Pixels{200, 100, 50, 0}));
  // Cut down, not rounded: 200 * 127 / 255 = 99.6 becomes 99, and 50 * 127 / 255 = 24.9 becomes
  // 24.
  EXPECT_EQ(PixelOf(slot, 1, 0), (Pixels{99, 49, 24, 128}));
  EXPECT_EQ(PixelOf(slot, 2, 0), (Pixels{99, 49, 24, 128}));
}

TEST(SetOpacityRect, PartialBlocksKeepOnlyAnEqualState) {
  TImageSlot slot;
  // 20 x 20: blocks of 16 and 4 pixels.
  LoadPixels(slot, 20, 20, Uniform(20, 20, 1, 2, 3, 0), true);
  // Covers the four blocks whole, so the mixed state left by loading can become opaque. The steps
  // below build on this state and must keep their order.
  slot.SetOpacityRect(0, 0, 20, 20, 1.0f);
  EXPECT_EQ(Coverage(slot), (std::vector<std::uint8_t>(4, BlockOpaque)));
  // Partly covered, same state: kept.
  slot.SetOpacityRect(0, 0, 8, 8, 1.0f);
  EXPECT_EQ(Coverage(slot)[0], BlockOpaque);
  // Partly covered, another state: mixed; the narrow last block is whole at 16 ... 19.
  slot.SetOpacityRect(2, 2, 4, 4, 0.0f);
  slot.SetOpacityRect(16, 16, 4, 4, 0.0f);
  EXPECT_EQ(Coverage(slot),
            (std::vector<std::uint8_t>{BlockMixed, BlockOpaque, BlockOpaque, BlockTransparent}));
}

TEST(SetOpacityRect, WorksInStoredCoordinatesOfAnOffsetFrame) {
  TImageSlot slot;
  LoadPixels(slot, 16, 16, Uniform(16, 16, 9, 9, 9, 0), false, 10, 5);
  // Columns 8 to 11 of the picture are stored columns -2 to 1.
  slot.SetOpacityRect(8, 4, 4, 3, 0.0f);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Rows 4 to 6 of the picture are stored rows -1 to 1. Together with the columns that leaves
      // a 2 x 2 corner to write, and the loop goes one pixel further to see that the next ones
      // stay at 0.
      EXPECT_EQ(PixelOf(slot, x, y)[3], (x < 2 && y < 2) ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(OpacityEdits, NothingToWriteChangesNothing) {
  TImageSlot slot;
  LoadPixels(slot, 8, 8, Uniform(8, 8, 9, 9, 9, 0), false);
  const Pixels before = slot.GetFrame(0).data;
  // The six edits and fades after this one, like it, have nothing to write: a zero or negative
  // size, a start just past the last pixel (8 of 8), or an end exactly at 0 (-4 + 4, -10 + 10).
  // The slot must find this out before it switches to alpha or marks itself changed.
  slot.SetOpacityRect(0, 0, 0, 8, 0.0f);
  slot.SetOpacityRect(8, 0, 4, 4, 0.0f);
  slot.SetOpacityRect(-4, -4, 4, 9, 0.0f);
  slot.FadeHorizontal(0, 0, 0, 8, 0.0f, 1.0f, 1.0f, true, true);
  slot.FadeHorizontal(-10, 0, 10, 8, 0.0f, 1.0f, 1.0f, true, true);
  slot.FadeVertical(0, 8, 8, 8, 0.0f, 1.0f, 1.0f, true, true);
  slot.FadeVertical(0, 0, 8, -3, 0.0f, 1.0f, 1.0f, true, true);
  EXPECT_FALSE(slot.HasAlpha());
  EXPECT_FALSE(slot.Changed());
  EXPECT_EQ(slot.GetFrame(0).data, before);
}

TEST(OpacityEdits, NeedAPlainFirstFrame) {
  TImageSlot slot;
  slot.LoadSg(sg_test::PlainContext(),
              *tools::WriteSgFile(2, false, sg_test::PatternPicture(8, 8, false)));
  slot.ClearChanged();
  const Pixels before = slot.GetFrame(0).data;
  // Mirror unpacks such a frame first, but the opacity edits do not: they leave a packed frame and
  // its slot untouched.
  slot.SetOpacityRect(0, 0, 8, 8, 0.0f);
  slot.FadeHorizontal(0, 0, 8, 8, 0.0f, 1.0f, 1.0f, true, true);
  EXPECT_EQ(slot.GetFrame(0).data, before);
  EXPECT_FALSE(slot.HasAlpha());
  EXPECT_FALSE(slot.Changed());
}

struct FadeCase {
  const char* name;
  int x, w;
  float from, to, gamma;
  // Whether the first column has exactly the opacity from, and the last one exactly to. An end
  // that is left out lies one step outside the range.
  bool start, end;
  Pixels t;  // T of the 5 columns
};

TEST(FadeHorizontal, RampsAcrossColumns) {
  // Over 5 columns the step is 1/4 with both ends, 1/5 with one and 1/6 with neither. For
  // "neither" the first column has opacity 1/6, so T is 255 - floor(42.5) = 213. Gamma bends each
  // step afterwards: 1/4 with gamma 2 is 1/16, and T is 255 - 15 = 240.
  const FadeCase cases[] = {
      {"both ends", 0, 5, 0, 1, 1, true, true, {255, 192, 128, 64, 0}},
      {"start only", 0, 5, 0, 1, 1, true, false, {255, 204, 153, 102, 51}},
      {"end only", 0, 5, 0, 1, 1, false, true, {204, 153, 102, 51, 0}},
      {"neither", 0, 5, 0, 1, 1, false, false, {213, 170, 128, 85, 43}},
      {"gamma 2", 0, 5, 0, 1, 2, true, true, {255, 240, 192, 112, 0}},
      // From -2: from becomes 1/3 and the ramp runs over the 4 stored columns.
      {"cut on the left", -2, 6, 0, 1, 1, true, true, {170, 114, 57, 0, 0}},
      // To the stored width only: to becomes 0.5 over columns 2 to 4.
      {"cut on the right", 2, 6, 0, 1, 1, true, true, {0, 0, 255, 192, 128}},
      {"one pixel takes from", 1, 1, 0.5f, 1, 1, true, true, {0, 128, 0, 0, 0}},
  };
  for (const FadeCase& c : cases) {
    TImageSlot slot;
    LoadPixels(slot, 5, 3, Uniform(5, 3, 100, 100, 100, 0), false);
    // The height of 5 from row 1 reaches beyond the 3 stored rows. This cut is across the ramp and
    // must not alter the opacities; row 0 stays as loaded.
    slot.FadeHorizontal(c.x, 1, c.w, 5, c.from, c.to, c.gamma, c.start, c.end);
    EXPECT_EQ(TRow(slot, 0), Pixels(5, 0)) << c.name;
    EXPECT_EQ(TRow(slot, 1), c.t) << c.name;
    EXPECT_EQ(TRow(slot, 2), c.t) << c.name;
    EXPECT_EQ(Coverage(slot), Pixels{BlockMixed}) << c.name;
  }
}

TEST(FadeVertical, RampsDownRowsAndCutsColumnsOnly) {
  TImageSlot slot;
  LoadPixels(slot, 3, 5, Uniform(3, 5, 100, 100, 100, 0), false, 4, 10);
  // Rows 8 to 13 of the picture are stored rows -2 to 3; columns 3 to 5 are -1 to 1.
  slot.FadeVertical(3, 8, 3, 6, 0.0f, 1.0f, 1.0f, true, true);
  // The same cut as "cut on the left" in the horizontal table, turned by 90 degrees: 2 of 6 rows
  // are lost, so the ramp starts at 1/3 and reaches 1 at stored row 3. Row 4 is outside the fade.
  const Pixels column = {170, 114, 57, 0, 0};
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(PixelOf(slot, 0, y)[3], column[y]) << y;
    EXPECT_EQ(PixelOf(slot, 1, y)[3], column[y]) << y;
    EXPECT_EQ(PixelOf(slot, 2, y)[3], 0) << y;
  }
  // Colour follows the new coverage: 100 * (255 - 114) / 255.
  EXPECT_EQ(PixelOf(slot, 0, 1)[0], 55);
}

}  // namespace
