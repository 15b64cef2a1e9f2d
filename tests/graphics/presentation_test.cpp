/*
 * Checks the way a finished frame takes from the logical back buffer to the screen, against a
 * headless shell that records what was painted. Tests fill the back buffer, let ScaleToWindow
 * reduce the changed areas into the window buffer if the window has another size, and then either
 * Present through surfaces or read the bits meant for the memory path. Start has to come before
 * any of this, and may be called again for another window size or display format. The halving
 * filter is also tested on its own, without a compositor.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/window_scaling.h"
#include "platform/headless/headless_shell.h"

namespace {

using platform::PixelFormat;
using platform::Rect;
using platform::Size;

constexpr Size kLogical{1280, 960};

struct Colour {
  std::uint8_t b, g, r;
};

// The area is half-open and is not clipped, so it has to lie within the 1280 x 960 back buffer.
// Pixels outside it keep what they had.
void FillBack(TOstrel& o, const Rect& area, Colour c) {
  const auto pixels = o.LockBackBuffer();
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kLogical.width + x) * 4;
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0;
    }
  }
}

// Channel c (0 blue, 1 green, 2 red) of a window-buffer pixel.
int WindowChannel(TOstrel& o, int x, int y, int c = 0) {
  // Rows are as long as the output is wide, and there must be a window buffer: at full size it is
  // empty.
  const auto pixels = o.LockWindowBuffer();
  return pixels[(static_cast<std::size_t>(y) * o.GetOutputWidth() + x) * 4 + c];
}

class PresentationTest : public ::testing::Test {
 protected:
  // The shell refers to the clock and the compositor gets the shell, so the members are declared
  // in this order and destroyed in the reverse one.
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock, kLogical};
  TOstrel o;

  // The flag only asks for surfaces; the display may not allow them, so tests check UsesDirectDraw
  // afterwards.
  void Start(bool surfaces, Size window = kLogical) {
    shell.SetClientSize(window);
    o.Initialize(kLogical.width, kLogical.height, 4, 16, 0, {}, 1.0f, surfaces, &shell);
    o.SetWindowSize(window.width, window.height);
  }
};

TEST_F(PresentationTest, FullSizeWindowHasNoWindowBufferAndPresentsTheBackBuffer) {
  Start(true);
  ASSERT_TRUE(o.UsesDirectDraw());
  EXPECT_TRUE(o.LockWindowBuffer().empty());
  FillBack(o, {0, 64, 1280, 96}, {0x10, 0x20, 0x30});

  std::vector<Rect> rows(static_cast<std::size_t>(o.GetTileRows()));
  rows[2] = {0, 64, 1280, 96};
  Rect bounding{0, 64, 1280, 96};
  const std::vector<Rect> before = rows;
  // With a window of the logical size there is nothing to scale, so the rectangles must come back
  // unchanged.
  o.ScaleToWindow(&bounding, rows);
  EXPECT_EQ(rows, before);
  EXPECT_EQ(bounding, (Rect{0, 64, 1280, 96}));

  o.Present(&rows[2], &rows[2], false);
  // The bottom edge is exclusive, so the band from 64 to 96 paints rows 64 to 95.
  EXPECT_EQ(shell.Screen().PaintedRows().front(), 64);
  EXPECT_EQ(shell.Screen().PaintedRows().back(), 95);
  EXPECT_EQ(shell.Screen().Pixel(5, 70) & 0xffffff, 0x302010u);
  EXPECT_EQ(shell.VerticalBlankWaits(), 1u);
}

// Known answers worked out from the weights: a logical pixel's share of a window pixel is
// its overlap, so a single white column lights its neighbours in proportion.
TEST_F(PresentationTest, BoxFiltersGiveTheOverlapWeightedMeans) {
  struct Case {
    Size window;
    Rect white;  // logical
    int x, y;    // window pixel
    int expected;
  };
  // At 1024 x 768 a window pixel spans 5/4 of a logical one. Window pixel 1 covers logical 1.25 to
  // 2.5, which is 3 quarters of column 1 and 2 of column 2, so a white column 2 gives 2/5 of 255 =
  // 102. At 800 x 600 it spans 8/5: window pixel 0 takes 5 fifths of column 0 and 3 of column 1,
  // and 3/8 of 255 is 95 rounded down.
  const Case cases[] = {
      {{640, 480}, {0, 0, 1, 2}, 0, 0, 127},      // two white, two black
      {{640, 480}, {0, 0, 64, 64}, 10, 10, 255},  // white area
      {{1024, 768}, {0, 0, 64, 64}, 30, 30, 255},
      {{1024, 768}, {2, 0, 3, 40}, 1, 0, 102},  // 2 x 5 x 255 / 25
      {{1024, 768}, {2, 0, 3, 40}, 2, 0, 102},
      {{1024, 768}, {2, 0, 3, 40}, 0, 0, 0},
      {{800, 600}, {1, 0, 2, 40}, 0, 0, 95},  // 3 x 8 x 255 / 64
      {{800, 600}, {1, 0, 2, 40}, 1, 0, 63},  // 2 x 8 x 255 / 64
      {{800, 600}, {8, 0, 16, 8}, 5, 0, 255},
      {{800, 600}, {8, 0, 16, 8}, 9, 4, 255},
      {{800, 600}, {8, 0, 16, 8}, 4, 0, 0},
      {{800, 600}, {8, 0, 16, 8}, 10, 4, 0},
      {{800, 600}, {8, 0, 16, 8}, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.width << " pixel " << c.x << "," << c.y);
    // Every case needs a back buffer that is black again: some expect 0 or 102 where an earlier
    // one painted white.
    Start(false, c.window);
    FillBack(o, c.white, {255, 255, 255});
    // Made anew for each case, because ScaleToWindow rewrites the rectangles into window
    // coordinates.
    Rect changed{0, 0, 64, 64};
    o.ScaleToWindow(nullptr, {&changed, 1});
    EXPECT_EQ(WindowChannel(o, c.x, c.y, 0), c.expected);
    EXPECT_EQ(WindowChannel(o, c.x, c.y, 2), c.expected);
    EXPECT_EQ(WindowChannel(o, c.x, c.y, 3), 0);
  }
}

// Halving, on its vector path and its tail, over areas of odd and even edges: every window
// pixel of the area is the mean of its 2 x 2 logical pixels rounded down, byte 3 is 0, and
// nothing outside the area is written.
TEST(WindowHalving, EveryPixelIsTheFlooredMeanOfItsFour) {
  const Size logical{38, 12}, window{19, 6};
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(logical.width) * logical.height * 4);
  // The second term shifts the pattern every 11 bytes, so neighbouring pixels and rows differ.
  // Byte 3 gets values as well, which shows that the output's 0 there is set and not averaged.
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>(i * 37 + i / 11 * 101);
  // These areas are in window pixels, not logical ones. Their widths of 19, 15, 5 and 1 all leave
  // pixels over after any even-sized step, and two of them start at an odd column or end before
  // the last row.
  for (const Rect& area :
       {Rect{0, 0, 19, 6}, Rect{3, 1, 18, 5}, Rect{4, 0, 9, 1}, Rect{18, 2, 19, 6}}) {
    SCOPED_TRACE(testing::Message() << area.left << "," << area.top);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(window.width) * window.height * 4, 0xAA);
    Downsample(area, frame, logical, out, window);
    for (int y = 0; y < window.height; ++y) {
      for (int x = 0; x < window.width; ++x) {
        const std::uint8_t* o = &out[(static_cast<std::size_t>(y) * window.width + x) * 4];
        if (!area.Contains({x, y})) {
          ASSERT_EQ(o[0], 0xAA);
          continue;
        }
        for (int c = 0; c < 3; ++c) {
          auto at = [&](int lx, int ly) {
            return frame[(static_cast<std::size_t>(ly) * logical.width + lx) * 4 + c];
          };
          // The bytes are added as int, up to 1020, so the sum does not wrap before the division
          // rounds it down.
          const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                          at(2 * x + 1, 2 * y + 1);
          ASSERT_EQ(o[c], sum / 4) << x << "," << y;
        }
        ASSERT_EQ(o[3], 0);
      }
    }
  }
}

TEST_F(PresentationTest, ChangedRowsAreMappedAndWidenedToWholeBlocks) {
  Start(false, {1024, 768});
  const auto window = o.LockWindowBuffer();
  // Marks the buffer, so that pixels the scaling never touches can be told from black ones.
  std::fill(window.begin(), window.end(), std::uint8_t{0xAA});
  FillBack(o, {0, 0, 1280, 960}, {255, 255, 255});
  // A row without changes is an inside-out rectangle, left and top at the far edges and right and
  // bottom at 0. Mapping must keep it that way, as {1024, 768, 0, 0}, so that it still counts as
  // empty.
  std::vector<Rect> rows(static_cast<std::size_t>(o.GetTileRows()), Rect{1280, 960, 0, 0});
  rows[0] = {0, 0, 32, 32};
  Rect bounding{0, 0, 32, 32};
  o.ScaleToWindow(&bounding, rows);
  // 32 x 4/5 = 25.6, and the far edge is rounded up to 26 so that the partly covered pixel is
  // included. The reported rectangle stays at 26, although the pixels are written in whole blocks
  // of 4, up to 28.
  EXPECT_EQ(rows[0], (Rect{0, 0, 26, 26}));
  EXPECT_EQ(rows[1], (Rect{1024, 768, 0, 0}));
  EXPECT_EQ(bounding, (Rect{0, 0, 26, 26}));
  EXPECT_EQ(WindowChannel(o, 27, 27), 255);  // widened to 28
  EXPECT_EQ(WindowChannel(o, 28, 0), 0xAA);
  EXPECT_EQ(WindowChannel(o, 0, 28), 0xAA);
}

TEST_F(PresentationTest, SetWindowSizeRebuildsOnlyForANewNonZeroSize) {
  Start(false, {1024, 768});
  const auto first = o.LockWindowBuffer();
  // A mark that a rebuilt buffer would lose. The view must not be used after the size really
  // changes.
  first[0] = 0x55;
  o.SetWindowSize(0, 768);
  o.SetWindowSize(1024, 0);
  o.SetWindowSize(1024, 768);
  EXPECT_EQ(o.LockWindowBuffer()[0], 0x55) << "the buffer was rebuilt";

  // The width is 4/5 of the logical one but the height is unscaled. The buffer is still made anew,
  // cleared, and only the scaling does nothing.
  o.SetWindowSize(1024, 960);
  EXPECT_EQ(o.GetOutputWidth(), 1024);
  EXPECT_EQ(o.GetOutputHeight(), 960);
  EXPECT_EQ(o.LockWindowBuffer()[0], 0);
  // Not one of the three ratios: the buffer stays as it is.
  FillBack(o, {0, 0, 1280, 960}, {255, 255, 255});
  o.ScaleToWindow(nullptr, {});
  EXPECT_EQ(WindowChannel(o, 0, 0), 0);

  // Back at the logical size the window buffer is dropped, and the bits to show are those of the
  // back buffer itself.
  o.SetWindowSize(1280, 960);
  EXPECT_TRUE(o.LockWindowBuffer().empty());
  EXPECT_EQ(o.GetOutputWidth(), 1280);
  EXPECT_EQ(o.GetGdiBits().data(), o.LockBackBuffer().data());
}

TEST_F(PresentationTest, MemoryPathShowsTheWindowBufferWhenThereIsOne) {
  Start(false, {640, 480});
  EXPECT_FALSE(o.UsesDirectDraw());
  // Both views must start at the same address: the memory path shows the window buffer itself, not
  // a copy of it.
  EXPECT_EQ(o.GetGdiBits().data(), o.LockWindowBuffer().data());
  EXPECT_EQ(o.GetGdiBits().size(), 640u * 480u * 4u);
  EXPECT_EQ(o.GetOutputWidth(), 640);
  // Present belongs to the surface path only.
  o.Present(nullptr, nullptr, false);
  EXPECT_TRUE(shell.Screen().PaintedRows().empty());
}

TEST_F(PresentationTest, DisplayFormatsAreConvertedAsTheirMasksSay) {
  struct Case {
    PixelFormat format;
    std::uint32_t expected;
  };
  // The pixel is blue 0x40, green 0x80, red 0xff. Five bits keep 0x40 >> 3 = 8 and 0xff >> 3 = 31;
  // green keeps 0x80 >> 2 = 32 with six bits and 0x80 >> 3 = 16 with five. The 24-bit values are
  // read with the first byte lowest.
  const Case cases[] = {
      {platform::kFormatRgb565, (8u) | (32u << 5) | (31u << 11)},
      {platform::kFormatRgb555, (8u) | (16u << 5) | (31u << 10)},
      {platform::kFormatBgr24, 0xff8040u},  // bytes 40 80 ff
      {platform::kFormatRgb24, 0x4080ffu},  // bytes ff 80 40
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.redMask);
    // The format has to be set before Start, so that the surfaces are set up for it.
    shell.SetDisplayFormat(c.format);
    Start(true);
    ASSERT_TRUE(o.UsesDirectDraw());
    FillBack(o, {0, 0, 4, 4}, {0x40, 0x80, 0xff});
    o.Present(nullptr, nullptr, false);
    EXPECT_EQ(shell.Screen().Pixel(1, 1), c.expected);
    EXPECT_EQ(shell.Screen().Pixel(5, 1), 0u);
  }
}

TEST_F(PresentationTest, UnusableDisplaysFallBackToMemory) {
  struct Case {
    const char* what;
    PixelFormat format;
    bool surfaces;
  };
  const Case cases[] = {
      {"16-bit 444", {16, 0xf00, 0xf0, 0xf, 0}, true},
      {"32-bit with alpha", {32, 0xff0000, 0xff00, 0xff, 0xff000000}, true},
      {"no surfaces", platform::kFormatXrgb32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell.SetDisplayFormat(c.format);
    shell.SetSurfacesAvailable(c.surfaces);
    // Surfaces are asked for in every case, so it is the display that rules them out. Both buffers
    // must still have their full sizes, since the memory path needs them.
    Start(true, {800, 600});
    EXPECT_FALSE(o.UsesDirectDraw());
    EXPECT_EQ(o.LockBackBuffer().size(), 1280u * 960u * 4u);
    EXPECT_EQ(o.LockWindowBuffer().size(), 800u * 600u * 4u);
  }
}

TEST_F(PresentationTest, RectanglesPastTheEdgeAreCutAlike) {
  struct Case {
    Rect destination, source;
    Rect painted;  // destination after the cut
    int source_left;
  };
  // Whatever is cut from one rectangle is cut from the other, so the picture is neither moved nor
  // stretched. In the first case the source passes 1280 by 10, so both lose 10 columns on the
  // right. In the second the source starts at -10, so the destination starts at 20 instead of 10.
  // In the third the destination starts at -10, so the source starts at 110.
  const Case cases[] = {
      {{0, 0, 290, 8}, {1000, 0, 1290, 8}, {0, 0, 280, 8}, 1000},
      {{10, 0, 110, 8}, {-10, 0, 90, 8}, {20, 0, 110, 8}, 0},
      {{-10, 0, 90, 8}, {100, 0, 200, 8}, {0, 0, 90, 8}, 110},
  };
  Start(true);
  // Each column holds its own number, low byte in blue and high byte in green, so a pixel on the
  // screen tells which column it came from. Red is 1, so even column 0 differs from an unpainted
  // pixel.
  for (int x = 0; x < 1280; ++x)
    FillBack(o, {x, 0, x + 1, 8},
             {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 1});
  for (const Case& c : cases) {
    // Clears what the previous case painted, or the checks just outside the edges would find it.
    shell.Screen().Reset(kLogical, platform::kFormatXrgb32);
    o.Present(&c.destination, &c.source, false);
    // The distance from a screen column to its source column: 1000, -20 and 110 in the three
    // cases.
    const int shift = c.source_left - c.painted.left;
    for (int x = c.painted.left; x < c.painted.right; ++x)
      ASSERT_EQ(shell.Screen().Pixel(x, 3) & 0xffff, static_cast<std::uint32_t>(x + shift)) << x;
    EXPECT_EQ(shell.Screen().Pixel(c.painted.right, 3), 0u);
    if (c.painted.left > 0) {
      EXPECT_EQ(shell.Screen().Pixel(c.painted.left - 1, 3), 0u);
    }
  }
}

TEST_F(PresentationTest, LostSurfacesAreRestoredAndTheWindowInvalidated) {
  Start(true, {640, 480});
  FillBack(o, {0, 0, 1280, 960}, {255, 255, 255});
  o.ScaleToWindow(nullptr, {});
  // Empties the list of invalidated areas, so that the one read below can only come from the loss.
  shell.TakeInvalidated();
  shell.LoseSurfaces();
  const Rect area{0, 0, 640, 32};
  o.Present(&area, &area, false);
  EXPECT_EQ(o.Presenter().GetCounters().lost_surfaces, 1u);
  // The whole window is invalidated, not just the 32 rows presented, because everything on the
  // surfaces was lost.
  EXPECT_EQ(shell.TakeInvalidated(), (std::vector<Rect>{{0, 0, 640, 480}}));
  // Nothing was presented before the loss, so the white pixel shows that the same Present call
  // restored the surfaces and still painted.
  EXPECT_EQ(shell.Screen().Pixel(3, 3) & 0xffffff, 0xffffffu);
  EXPECT_TRUE(o.UsesDirectDraw());
}

TEST_F(PresentationTest, ADisplayChangeRebuildsTheConversionOrGivesSurfacesUpKeepingTheFrame) {
  Start(true);
  FillBack(o, {0, 0, 4, 4}, {0x40, 0x80, 0xff});
  shell.SetDisplayFormat(platform::kFormatRgb565);
  o.Present(nullptr, nullptr, false);
  // Red 31 << 11, green 32 << 5 and blue 8 add up to 0xFC08, so the new format is taken up without
  // another Start.
  EXPECT_EQ(shell.Screen().Pixel(1, 1), 0xFC08u);
  EXPECT_TRUE(o.UsesDirectDraw());

  // An 8-bit display cannot be converted to, so restoring gives the surfaces up and goes over to
  // memory. The red byte of the first pixel must survive that change.
  shell.SetDisplayFormat({8, 0xe0, 0x1c, 0x3, 0});
  o.RestoreSurfaces();
  EXPECT_FALSE(o.UsesDirectDraw());
  EXPECT_EQ(o.LockBackBuffer()[2], 0xff) << "the frame went with the surfaces";
  EXPECT_EQ(o.GetGdiBits().data(), o.LockBackBuffer().data());
}

}  // namespace
