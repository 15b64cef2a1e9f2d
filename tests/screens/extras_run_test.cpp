// An assembled game run headless from its title through the CG gallery and viewer and a scene
// replay, back to the title and into the game. The composed title, CG grid and scene grid
// are drawn with the installed fonts and stay in the build tree as PNG files for a person to
// look at.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "composed_png.h"
#include "extras_fixture.h"
#include "game/framed_text.h"
#include "game/interpreter.h"
#include "game/save_files.h"
#include "graphics/image.h"
#include "platform/fonts/freetype_fonts.h"
#include "screens/cg_mode.h"
#include "screens/scene_mode.h"
#include "screens/title_screen.h"
#include "script/game_state.h"
#include "sound/music_component.h"

namespace {

using screens_test::ExtrasFixture;

#ifdef YOMITE_TEST_OUTPUT
const std::string kOutput = YOMITE_TEST_OUTPUT;
#else
const std::string kOutput = ".";
#endif

// A picture that shows its own number of stripes, so each CG is told apart at a glance.
tools::SgPicture Cg(int stripes, uint32_t rgb) {
  tools::SgPicture p = screens_test::Solid(1280, 960, rgb);
  for (int s = 0; s < stripes; ++s) screens_test::Box(p, 100 + s * 120, 300, 60, 360, 0xf0e0d0);
  return p;
}

struct ExtrasRun : ExtrasFixture {
  ExtrasRun() {
    std::vector<TOstrel::TFontParameter> layers;
    for (const int size : {28, 32, 25, 20, 24, 16, 32}) {
      TOstrel::TFontParameter layer;
      layer.width = layer.height = size;
      layers.push_back(layer);
    }
    renderer.SetFontService(&fonts);
    renderer.Initialize(1280, 960, 1024, 256, 7, layers, 1.0f, false, nullptr);
    WriteArchive("misc/bg.pk", {{"CG01-01.sg", screens_test::JpegSgFile(Cg(1, 0x704030))},
                                {"CG01-02.sg", screens_test::JpegSgFile(Cg(2, 0x307040))},
                                {"CG01-03.sg", screens_test::JpegSgFile(Cg(3, 0x304070))}});
    WriteModule("hsc14", " BgmPlay name=\"bgm03\"\n Wait seconds=0.1\n Return\n");
  }

  void Click(int x, int y) {
    MoveTo(x, y);
    PressLeft();
    Tick();
    ReleaseLeft();
    Tick();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // The list the last tick built, composed and written as a PNG file.
  void WritePicture(const std::string& name) {
    renderer.ComposeNow();
    test_support::WriteComposedPng(renderer, kOutput + "/" + name);
  }

  // Pixels of the composed frame inside the box whose red and green are both above 200.
  int BrightInk(int x0, int y0, int w, int h) {
    const auto pixels = renderer.LockBackBuffer();
    int bright = 0;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 4];
        bright += p[2] > 200 && p[1] > 200 ? 1 : 0;
      }
    }
    return bright;
  }
  std::string Music() const {
    return std::string(gMusicComponent.MusicObject(0).Name().NarrowView());
  }

  platform::FreetypeFontService fonts;
};

TEST_F(ExtrasRun, FromTheTitleThroughTheExtrasIntoTheGame) {
  ASSERT_TRUE(StartGame(" Title\n Message text=\"はじまり\"\nstop:\n Jump target=stop\n"));
  // What the global save brings: three pictures of group 1, all of group 4, one of group 5,
  // and the scenes of entries 0, 4 and 13.
  Cgv(0) = 7.0f;
  Cgv(4) = 262143.0f;
  Cgv(6) = 1.0f;
  Hsc(14) = 1.0f;
  Hsc(1) = 1.0f;
  Hsc(5) = std::numeric_limits<float>::quiet_NaN();  // not 0: unlocked

  // The title fades in and its music starts.
  MoveTo(600, 480);
  Ticks(30);
  EXPECT_EQ(gWaitMode, WaitTitle);
  EXPECT_EQ(Music(), "bgm00");
  Tick();
  WritePicture("extras_title.png");

  // The CG gallery, the pointer over the complete group.
  Click(600, 480);
  EXPECT_EQ(gExtras.State, ExtrasCgModeOpen);
  MoveTo(800, 200);
  Tick();
  EXPECT_EQ(gExtras.State, ExtrasCgMode);
  WritePicture("extras_cg_grid.png");
  EXPECT_GT(BrightInk(34 + 150, 131 + 150, 85, 26), 20);   // "3/10" of group 1
  EXPECT_GT(BrightInk(757 + 150, 131 + 150, 85, 26), 20);  // "18/18" of group 4

  // The viewer: three pictures, then back to the grid and to the title.
  Click(100, 200);
  EXPECT_EQ(gCgMode.Phase, CgViewerShow);
  for (int picture = 0; picture < 3; ++picture) {
    Ticks(15);
    const uint32_t expected =
        std::vector<uint32_t>{0x704030, 0x307040, 0x304070}[static_cast<size_t>(picture)];
    EXPECT_TRUE(screens_test::Near(SlotPixel(kCgPictureSlot, 10, 10), expected)) << picture;
    Click(5, 5);
  }
  EXPECT_EQ(gCgMode.Phase, CgGrid);
  Ticks(15);
  EXPECT_FALSE(gCgMode.ReturnFade);
  PressRight();
  Tick();
  EXPECT_EQ(gExtras.State, ExtrasTitle);

  // Scene mode, a replay of entry 13, and back.
  Click(600, 540);
  MoveTo(800, 560);
  Tick();
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  WritePicture("extras_scene_grid.png");
  Click(800, 560);
  EXPECT_EQ(gInterpreter.TitleSequence, 1);
  EXPECT_EQ(Music(), "bgm03");
  for (int ticks = 0; gInterpreter.TitleSequence == 1 && ticks < 10; ++ticks) Tick();
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  EXPECT_EQ(Music(), "bgm00");
  Ticks(15);
  PressRight();
  Tick();
  EXPECT_EQ(gExtras.State, ExtrasTitle);

  // Start: the title fades to black and the script goes on after the title instruction.
  Click(600, 370);
  EXPECT_EQ(gExtras.TitlePhase, TitleFadeOut);
  Ticks(30);
  EXPECT_NE(gWaitMode, WaitTitle);
  EXPECT_EQ(objects.Variables.Floats()[kTitleStartVariable], 0.0f);
  ASSERT_NE(gAllText.At(0), nullptr);  // the game's first message is on its way
  for (int slot = kTitleBaseSlot; slot <= kLastExtrasSlot; ++slot) {
    EXPECT_FALSE(renderer.Slot(slot)->HasFrames()) << slot;
  }
}

// The title belongs to no game: however it is reached, nothing can be saved there until the
// game's first message, as on the title shown at start.
TEST_F(ExtrasRun, TheTitleReachedFromTheStorysEndRefusesSavingAsAtStart) {
  ASSERT_TRUE(StartGame(" Title\n Message text=\"おわり\"\n Jump target=@start\n"));
  MoveTo(600, 370);
  Ticks(30);
  ASSERT_EQ(gWaitMode, WaitTitle);
  EXPECT_FALSE(CanSave()) << "the title at start";
  Click(600, 370);
  for (int ticks = 0; gWaitMode != WaitTextComplete && ticks < 120; ++ticks) Tick();
  ASSERT_EQ(gWaitMode, WaitTextComplete);
  EXPECT_TRUE(CanSave()) << "the story's message";
  // The story's end: its own jump leads back to the title.
  Click(600, 370);
  for (int ticks = 0; gWaitMode != WaitTitle && ticks < 120; ++ticks) Tick();
  ASSERT_EQ(gWaitMode, WaitTitle);
  Ticks(30);
  EXPECT_FALSE(CanSave()) << "the title after the story";
  EXPECT_FALSE(SaveGame(renderer, 0, 0, true)) << "a forced save on the title";
  EXPECT_FALSE(folder.Exists("savedata/savedata.001"));
}

}  // namespace
