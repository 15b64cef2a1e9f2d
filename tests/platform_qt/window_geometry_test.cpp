#include <gtest/gtest.h>

#include "platform/qt/window_geometry.h"

namespace {

// The picture's widget holds the whole picture inside its window at any scale: device sizes as
// the toolkit rounds them (each position and size on its own), the window a whole number of
// the size steps the window manager is asked for (two device pixels at 1.5).
TEST(WindowGeometry, ThePicturesWidgetHoldsTheWholePictureInsideTheWindow) {
  const auto device = [](int logical, qreal ratio) { return qRound(logical * ratio); };
  const struct {
    int picture;
    int bar;
    qreal ratio;
    int width;      // logical
    int height;     // logical
    int least = 0;  // the window's least width (its bar's)
  } cases[] = {
      {1280, 19, 1.0, 1280, 1280},  // one device pixel a logical pixel: the picture's size
      {1280, 19, 2.0, 640, 640},
      {1281, 19, 2.0, 641, 641},  // an odd picture: a device pixel to spare
      // 1.5 under a bar of 19 (28.5, shown as 29): 960 rows at 29 would run past a window
      // of 988.5 device pixels (989, cut to 988 by the steps of 2).
      {960, 19, 1.5, 640, 642},
      {1280, 19, 1.5, 853, 854},
      {1024, 19, 1.5, 684, 686},  // 1025 is no whole number of steps
      {768, 19, 1.5, 512, 514},
      {640, 19, 1.5, 428, 430},
      {480, 20, 1.5, 320, 320},    // an even bar: all exact
      {1000, 20, 1.75, 575, 572},  // rounding the logical size would give 999 (571)
      // A bar wider than the picture: the widget spans the window below it.
      {640, 19, 1.5, 468, 430, 467},
      {640, 19, 1.0, 640, 640, 467},
  };
  for (const auto& c : cases) {
    const int width = platform::qt::PictureWidgetWidth(c.picture, c.least, c.ratio);
    const int height = platform::qt::PictureWidgetHeight(c.picture, c.bar, c.ratio);
    EXPECT_EQ(width, c.width) << c.picture << " at " << c.ratio;
    EXPECT_EQ(height, c.height) << c.picture << " under " << c.bar << " at " << c.ratio;
    EXPECT_GE(device(width, c.ratio), c.picture);
    EXPECT_GE(device(c.bar + height, c.ratio), device(c.bar, c.ratio) + device(height, c.ratio));
  }
}

}  // namespace
