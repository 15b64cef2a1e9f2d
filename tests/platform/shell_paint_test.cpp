#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/headless/headless_shell.h"

namespace {

using platform::Rect;

// A 32-bit picture whose pixel (x, y) holds blue = x, green = y, red = 0x80.
struct Picture {
  platform::Size size;
  std::vector<uint8_t> bytes;
  explicit Picture(platform::Size s) : size(s), bytes(static_cast<size_t>(s.width * s.height) * 4) {
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t x = 0; x < s.width; ++x) {
        uint8_t* p = &bytes[static_cast<size_t>(y * s.width + x) * 4];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 0x80;
        p[3] = 0x55;  // whatever the compositor keeps here is not shown
      }
    }
  }
  platform::PixelView32 View() const { return {bytes, size, static_cast<size_t>(size.width) * 4}; }
};

uint32_t Expected(int32_t x, int32_t y) {
  return 0x800000u | (static_cast<uint32_t>(y & 0xff) << 8) | static_cast<uint32_t>(x & 0xff);
}

class Painting : public ::testing::Test {
 protected:
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock, {64, 48}};
  Picture picture{{64, 48}};

  void PaintInvalidated(int32_t offset) {
    const auto rects = shell.TakeInvalidated();
    shell.PaintFromBuffer(rects, picture.View(), offset);
  }
};

TEST_F(Painting, OnlyTheInvalidatedRowsArePainted) {
  shell.Invalidate({0, 4, 64, 8});
  shell.Invalidate({10, 20, 20, 22});
  shell.Invalidate({0, 40, 64, 90});  // clipped to the client
  shell.Invalidate({5, 5, 5, 30});    // empty
  PaintInvalidated(0);
  EXPECT_EQ(shell.Screen().PaintedRows(),
            (std::vector<int32_t>{4, 5, 6, 7, 20, 21, 40, 41, 42, 43, 44, 45, 46, 47}));
  EXPECT_EQ(shell.Screen().Pixel(63, 7), Expected(63, 7));
  EXPECT_EQ(shell.Screen().Pixel(10, 21), Expected(10, 21));
  EXPECT_EQ(shell.Screen().Pixel(9, 21), 0u);   // left of the small rectangle
  EXPECT_EQ(shell.Screen().Pixel(20, 21), 0u);  // right edge is exclusive
  EXPECT_EQ(shell.Screen().Pixel(0, 8), 0u);
  EXPECT_TRUE(shell.TakeInvalidated().empty());
}

TEST_F(Painting, AnOffsetShowsPictureRowsFurtherDownAndLeavesOtherRowsAlone) {
  shell.Invalidate({0, 0, 64, 2});
  shell.Invalidate({0, 44, 64, 48});
  PaintInvalidated(20);
  // Client row 0 shows picture row 20; client rows 28 and below have no picture row.
  EXPECT_EQ(shell.Screen().Pixel(3, 0), Expected(3, 20));
  EXPECT_EQ(shell.Screen().Pixel(3, 1), Expected(3, 21));
  EXPECT_EQ(shell.Screen().PaintedRows(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(shell.Screen().Pixel(3, 44), 0u);
}

TEST_F(Painting, InvalidateAllCoversTheClientOnceAndABadPictureIsRefused) {
  shell.Invalidate({0, 0, 10, 10});
  shell.InvalidateAll();
  EXPECT_EQ(shell.TakeInvalidated(), (std::vector<Rect>{{0, 0, 64, 48}}));

  const std::vector<uint8_t> tooShort(100);
  const Rect all{0, 0, 64, 48};
  shell.PaintFromBuffer({&all, 1}, {tooShort, {64, 48}, 256}, 0);
  EXPECT_TRUE(shell.Screen().PaintedRows().empty());
}

TEST_F(Painting, ASixteenBitDisplayShowsThePictureConverted) {
  shell.SetDisplayFormat(platform::kFormatRgb565);
  shell.InvalidateAll();
  PaintInvalidated(0);
  // blue 40 -> 5, green 8 -> 2, red 0x80 -> 16: 16 << 11 | 2 << 5 | 5
  EXPECT_EQ(shell.Screen().Pixel(40, 8), (16u << 11) | (2u << 5) | 5u);
}

TEST(PixelView, FitsOnlyWhenEveryRowLiesInsideTheBytes) {
  const std::vector<uint8_t> bytes(24);
  struct Case {
    platform::Size size;
    size_t pitch;
    bool valid;
  };
  const Case cases[] = {
      {{2, 2}, 16, true},   // 16 + 8 bytes: an exact fit
      {{2, 3}, 8, true},    // three packed rows
      {{2, 2}, 17, false},  // the last row runs one byte past the end
      {{7, 1}, 28, false},  // one row wider than the bytes
      {{2, 2}, 4, false},   // a pitch shorter than a row
      {{0, 5}, 0, true},    // nothing to read
      {{-1, 2}, 8, false},
      // A pitch so large that pitch x (rows - 1) + a row wraps round to a few bytes.
      {{1, 2}, SIZE_MAX - 1, false},
      {{1, 3}, SIZE_MAX / 2 + 1, false},
  };
  for (const Case& c : cases) {
    const platform::PixelView32 view{bytes, c.size, c.pitch};
    EXPECT_EQ(view.IsValid(), c.valid)
        << c.size.width << "x" << c.size.height << " pitch " << c.pitch;
  }
}

}  // namespace
