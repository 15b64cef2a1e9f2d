#include <gtest/gtest.h>

#include <optional>
#include <span>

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

// A screen in device pixels is exactly the screen, whatever its logical size rounds to: the
// far edges the rounding leaves a pixel off end at the root's edge or at the next screen.
TEST(WindowGeometry, AScreenInDevicePixelsEndsAtTheEdgesKnownToThePixel) {
  const QRect beside[] = {{0, 0, 1707, 1067}, {2560, 0, 1707, 1067}};
  const struct {
    QRect logical;
    qreal ratio;
    std::optional<QSize> root;
    std::span<const QRect> screens;
    QRect device;
  } cases[] = {
      {{0, 0, 1707, 1067}, 1.5, QSize(2560, 1600), {}, {0, 0, 2560, 1600}},  // 2561 x 1601
      {{0, 0, 1067, 800}, 1.5, QSize(1600, 1200), {}, {0, 0, 1600, 1200}},   // 1601 wide
      {{0, 0, 571, 400}, 1.75, QSize(1000, 700), {}, {0, 0, 1000, 700}},     // 999 wide
      {{0, 0, 1280, 800}, 2.0, QSize(2560, 1600), {}, {0, 0, 2560, 1600}},
      {{0, 0, 1920, 1080}, 1.0, QSize(1920, 1080), {}, {0, 0, 1920, 1080}},
      // Side by side: the first ends where the second begins, the second at the root's edge.
      {beside[0], 1.5, QSize(5120, 1600), beside, {0, 0, 2560, 1600}},
      {beside[1], 1.5, QSize(5120, 1600), beside, {2560, 0, 2560, 1600}},
      // Nothing known to the pixel: the rounded size.
      {{0, 0, 1707, 1067}, 1.5, std::nullopt, {}, {0, 0, 2561, 1601}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::qt::DeviceScreenRect(c.logical, c.ratio, c.root, c.screens), c.device)
        << c.logical.x() << "," << c.logical.y() << " " << c.logical.width() << "x"
        << c.logical.height() << " at " << c.ratio;
  }
}

// A frame goes whole on the area nearest where it was wanted; larger than the area, it keeps
// its default button whole there (About at a large font on a 640 x 480 screen).
TEST(WindowGeometry, AFrameLiesOnTheAreaOrKeepsItsButtonThere) {
  const QRect area(0, 0, 1920, 1055);  // a panel below
  const QRect button(33, 60, 80, 24);
  const struct {
    QPoint wanted;
    QSize size;
    QRect button;
    QRect area;
    QPoint corner;
  } cases[] = {
      {{500, 400}, {288, 130}, button, area, {500, 400}},
      {{-600, -420}, {288, 130}, button, area, {0, 0}},
      {{1800, 1000}, {288, 130}, button, area, {1920 - 288, 1055 - 130}},
      {{0, 0}, {700, 525}, {280, 451, 140, 49}, {0, 0, 640, 480}, {0, 480 - 500}},
      {{0, 0}, {700, 525}, {280, 451, 140, 49}, {0, 0, 640, 600}, {0, 0}},
      {{0, 0}, {700, 525}, QRect(), {0, 0, 640, 480}, {0, 0}},  // no button: its corner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::qt::FrameCornerOnArea(c.wanted, c.size, c.button, c.area), c.corner)
        << c.wanted.x() << "," << c.wanted.y() << " " << c.size.width() << "x" << c.size.height();
  }
}

// A frame's device place from the logical one chosen for it is a pixel from the wanted one at
// most, and no further past the area's edges than the wanted one.
TEST(WindowGeometry, ALogicalPlaceKeepsAFrameOnTheArea) {
  const QRect area(0, 0, 2560, 1600);
  const QSize size(421, 149);
  for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
    for (const int x : {0, 1, 2, 3, 1000, 1001, 2137, 2138, 2139}) {
      const QPoint wanted(x, 1600 - 149 - x % 3);
      const QPoint logical = platform::qt::LogicalPointInside(wanted, size, area, {0, 0}, ratio);
      const QPoint device = platform::qt::DevicePoint(logical, {0, 0}, ratio);
      EXPECT_TRUE(area.contains(QRect(device, size))) << x << " at " << ratio;
      EXPECT_LE((device - wanted).manhattanLength(), 2) << x << " at " << ratio;
    }
  }
}

}  // namespace
