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

}  // namespace
