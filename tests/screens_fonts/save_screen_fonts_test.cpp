// The save screen composed on the real compositor with the installed Japanese Gothic: four
// slots from the writer with thumbnails and Japanese captions, one saved through the screen
// by the running game over its background, the pointer over an empty slot. The picture
// stays in the build tree for a person to look at; the test checks the thumbnails' colours
// and the captions' ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "composed_png.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "platform/fonts/freetype_fonts.h"
#include "screens/save_load_screen.h"
#include "screens/screen_fixture.h"
#include "screens/system_screens.h"
#include "tools/pk_writer.h"
#include "tools/png_fixture_writer.h"
#include "tools/sg_writer.h"

namespace {

using screens_test::ScreenRun;
using screens_test::SlotFile;

// A thumbnail that runs from one colour at the top to another at the bottom (R, G, B).
std::vector<uint8_t> GradientPng(std::array<uint8_t, 3> top, std::array<uint8_t, 3> bottom) {
  tools::PngFixture png;
  png.header.width = 158;
  png.header.height = 118;
  png.header.color_type = 2;
  for (int y = 0; y < 118; ++y) {
    for (int x = 0; x < 158; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int v = top[static_cast<size_t>(c)] +
                      (bottom[static_cast<size_t>(c)] - top[static_cast<size_t>(c)]) * y / 117;
        png.samples.push_back(static_cast<uint8_t>(std::min(255, v + (x / 20 % 2) * 8)));
      }
    }
  }
  return tools::WritePngFixture(png);
}

// The game's background: a sky over a floor, with a window.
std::vector<uint8_t> RoomPicture() {
  tools::SgPicture picture{1280, 960, {}};
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      const bool window = x > 700 && x < 1100 && y > 150 && y < 500;
      const bool floor = y > 640;
      const uint8_t b = window ? 240 : floor ? 40 : static_cast<uint8_t>(120 + y / 8);
      const uint8_t g = window ? 220 : floor ? 70 : static_cast<uint8_t>(60 + y / 10);
      const uint8_t r = window ? 180 : floor ? 110 : 50;
      picture.bgra.insert(picture.bgra.end(), {b, g, r, 255});
    }
  }
  return *tools::WriteSgFile(0, false, picture);
}

const uint8_t* Pixel(std::span<const uint8_t> pixels, int x, int y) {
  return &pixels[(static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 4];
}

TEST(SaveScreenFonts, ThumbnailsAndJapaneseCaptions) {
  platform::FreetypeFontService fonts;
  ScreenRun run(&fonts);
  run.WriteSystemPictures();
  run.WriteSlot(1, SlotFile("第一章 桜の坂道で", GradientPng({250, 180, 200}, {120, 60, 90}),
                            {2026, 4, 1, 3, 9, 15, 0, 0}));
  run.WriteSlot(2, SlotFile("第二章 雨上がりの約束", GradientPng({120, 170, 230}, {30, 50, 110}),
                            {2026, 6, 2, 14, 21, 3, 42, 0}));
  run.WriteSlot(6,
                SlotFile("終章 いつかまた会う日まで", GradientPng({250, 220, 120}, {160, 90, 20}),
                         {2026, 12, 4, 24, 23, 59, 1, 0}));
  run.WriteSlot(8, SlotFile("夏祭りの夜", GradientPng({60, 40, 120}, {240, 120, 60}),
                            {2026, 8, 6, 15, 19, 30, 0, 0}));
  run.folder.Write("misc/bg.pk", tools::WritePk({{"room.sg", RoomPicture()}}).bytes);
  ASSERT_TRUE(run.Start(R"(
  Caption text="第三章 図書室の秘密"
  Background picture="room" transition=0
  Message text="はじめのことば"
stop:
  Jump target=stop
)"));
  ASSERT_TRUE(run.TickUntilShown("はじめのことば"));
  // Slot 4 saved from the game through the screen itself.
  run.ChooseScreenCommand(true);
  const TSlotPosition fourth = gSlotPositions[3];
  run.Click(fourth.X - 100, fourth.Y + 20);
  ASSERT_EQ(gSlotInfo[3].Used, 1);
  // The pointer over slot 7's frame.
  const TSlotPosition seventh = gSlotPositions[6];
  run.input.X = seventh.X - 200;
  run.input.Y = seventh.Y + 60;
  run.Tick();
  run.renderer.ComposeNow();
  test_support::WriteComposedPng(run.renderer,
                                 std::string(YOMITE_TEST_OUTPUT) + "/save_screen_ipa_gothic.png");

  const auto pixels = run.renderer.LockBackBuffer();
  // Slot 1's thumbnail: its top row in the gradient's first colour (B, G, R in memory).
  const uint8_t* top = Pixel(pixels, gSlotPositions[0].X + 1, gSlotPositions[0].Y);
  EXPECT_EQ(top[2], 250);
  EXPECT_EQ(top[1], 180);
  EXPECT_EQ(top[0], 200);
  // White ink in slot 2's caption lines and none in empty slot 3's.
  auto whiteIn = [&](int k, int dy, int h) {
    const TSlotPosition p = gSlotPositions[static_cast<size_t>(k)];
    int white = 0;
    for (int y = p.Y + dy; y < p.Y + dy + h; ++y) {
      for (int x = p.X - 330; x < p.X - 10; ++x) {
        const uint8_t* q = Pixel(pixels, x, y);
        white += q[0] > 200 && q[1] > 200 && q[2] > 200 ? 1 : 0;
      }
    }
    return white;
  };
  EXPECT_GT(whiteIn(1, 54, 24), 100);
  EXPECT_GT(whiteIn(1, 86, 16), 40);
  // The slot saved from the game: its caption from the script, its thumbnail the scene.
  EXPECT_GT(whiteIn(3, 54, 24), 100);
  EXPECT_TRUE(gSlotInfo[3].HasThumbnail);
  const uint8_t* window = Pixel(pixels, gSlotPositions[3].X + 110, gSlotPositions[3].Y + 40);
  EXPECT_GT(window[0], 200);  // the room's window, scaled down
  EXPECT_GT(window[1], 190);
  EXPECT_EQ(whiteIn(2, 0, 120), 0);
}

}  // namespace
