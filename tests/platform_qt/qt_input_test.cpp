#include <gtest/gtest.h>

#include "platform/qt/qt_input.h"

namespace {

using platform::Key;
using platform::qt::MapToClient;

TEST(QtInput, KeysTranslateBothWays) {
  EXPECT_EQ(platform::qt::TranslateKey(Qt::Key_Return), Key::Enter);
  EXPECT_EQ(platform::qt::TranslateKey(Qt::Key_Enter), Key::Enter);  // keypad Enter
  EXPECT_EQ(platform::qt::TranslateKey(Qt::Key_PageDown), Key::PageDown);
  EXPECT_EQ(platform::qt::TranslateKey(Qt::Key_Q), platform::LetterKey('Q'));
  EXPECT_EQ(platform::qt::TranslateKey(Qt::Key_F5), Key::Other);
  EXPECT_EQ(platform::qt::QtKeysFor(Key::Enter), (std::vector<int>{Qt::Key_Return, Qt::Key_Enter}));
  EXPECT_EQ(platform::qt::QtKeysFor(platform::LetterKey('W')), std::vector<int>{Qt::Key_W});
}

TEST(QtInput, ButtonsMakeTheHeldMask) {
  EXPECT_EQ(platform::qt::TranslateButtons(Qt::LeftButton | Qt::ForwardButton), 0x11);
  EXPECT_EQ(platform::qt::TranslateButtons(Qt::BackButton | Qt::MiddleButton), 0x0c);
  EXPECT_EQ(platform::qt::TranslateButton(Qt::BackButton), platform::MouseButton::Extra1);
  EXPECT_EQ(platform::qt::TranslateButton(Qt::TaskButton), std::nullopt);
}

TEST(QtInput, FullScreenLetterboxMapsBackToClientPixels) {
  // 1280 x 960 on 1920 x 1080: 1440 x 1080, bars of 240 at the sides.
  const QRect shown = platform::qt::LetterboxRect({1280, 960}, {1920, 1080});
  EXPECT_EQ(shown, QRect(240, 0, 1440, 1080));
  EXPECT_EQ(MapToClient({240, 0}, shown, {1280, 960}), (platform::Point{0, 0}));
  EXPECT_EQ(MapToClient({1679.9, 1079.9}, shown, {1280, 960}), (platform::Point{1279, 959}));
  EXPECT_EQ(MapToClient({960, 540}, shown, {1280, 960}), (platform::Point{640, 480}));
  // In the bar left of the picture the pointer is outside the client, not at column 0.
  EXPECT_EQ(MapToClient({239, 10}, shown, {1280, 960}).x, -1);
  // 800 x 600 on a 5:4 screen: bars above and below.
  EXPECT_EQ(platform::qt::LetterboxRect({800, 600}, {1280, 1024}), QRect(0, 32, 1280, 960));
}

// The picture's widget holds the whole picture inside its window at any scale: device sizes as
// the toolkit rounds them (each position and size on its own), the window a whole number of
// the size steps the window manager is asked for (two device pixels at 1.5).
TEST(QtInput, ThePicturesWidgetHoldsTheWholePictureInsideTheWindow) {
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
