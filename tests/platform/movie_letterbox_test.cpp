// Where a movie's picture goes in the client: fitted, its display aspect kept, centred.
#include <gtest/gtest.h>

#include "platform/movie.h"

namespace {

using platform::Aspect;
using platform::DisplayAspect;
using platform::LetterboxRect;
using platform::Rect;
using platform::Size;

struct LetterboxCase {
  Size picture;
  int64_t sampleNum;
  int64_t sampleDen;
  Size client;
  int32_t x, y, w, h;
};

TEST(MovieLetterbox, FitsCentresAndKeepsTheDisplayAspect) {
  const LetterboxCase cases[] = {
      {{640, 360}, 1, 1, {1280, 960}, 0, 120, 1280, 720},
      {{640, 360}, 1, 1, {800, 600}, 0, 75, 800, 450},
      {{640, 480}, 1, 1, {1280, 960}, 0, 0, 1280, 960},
      {{640, 480}, 1, 1, {800, 600}, 0, 0, 800, 600},
      {{640, 480}, 1, 1, {640, 480}, 0, 0, 640, 480},
      {{320, 240}, 0, 0, {1024, 768}, 0, 0, 1024, 768},
      {{360, 640}, 1, 1, {1280, 960}, 370, 0, 540, 960},
      {{720, 480}, 8, 9, {1280, 960}, 0, 0, 1280, 960},
      {{720, 480}, 8, 9, {800, 600}, 0, 0, 800, 600},
      // 16:9 into 801 x 601: 801 * 9 / 16 = 450.56 rounds down to 450, the odd row of the
      // bars goes below (75 above, 76 below).
      {{640, 360}, 1, 1, {801, 601}, 0, 75, 801, 450},
      // 9:16 into 1281 x 960: 540 wide, 741 columns of bars, 370 left and 371 right.
      {{360, 640}, 1, 1, {1281, 960}, 370, 0, 540, 960},
  };
  for (const LetterboxCase& c : cases) {
    const Aspect aspect = DisplayAspect(c.picture, c.sampleNum, c.sampleDen);
    const Rect placed = LetterboxRect(Rect::FromSize(c.client), aspect);
    EXPECT_EQ(placed, (Rect{c.x, c.y, c.x + c.w, c.y + c.h}))
        << c.picture.width << "x" << c.picture.height << " into " << c.client.width << "x"
        << c.client.height;
  }
}

TEST(MovieLetterbox, DisplayAspectsReduceAndAnEmptyAreaPlacesNothing) {
  EXPECT_EQ(DisplayAspect({720, 480}, 8, 9).num, 4);
  EXPECT_EQ(DisplayAspect({720, 480}, 8, 9).den, 3);
  EXPECT_EQ(DisplayAspect({640, 360}, 0, 1).num, 16);
  EXPECT_TRUE(LetterboxRect(Rect{10, 10, 10, 50}, {4, 3}).IsEmpty());
  // Inside an area that is not at the origin.
  EXPECT_EQ(LetterboxRect(Rect{100, 50, 900, 650}, {16, 9}), (Rect{100, 125, 900, 575}));
}

}  // namespace
