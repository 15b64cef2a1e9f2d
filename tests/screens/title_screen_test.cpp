// The title tick by tick: the fade-in and its music, the menu's buttons, the start fade and
// its result, the extras screens' openings, and the pictures released at the end.
#include <gtest/gtest.h>

#include "extras_fixture.h"
#include "game/interpreter.h"
#include "screens/cg_mode.h"
#include "screens/system_screens.h"
#include "screens/title_screen.h"
#include "script/game_state.h"
#include "sound/music_component.h"

namespace {

using screens_test::ExtrasFixture;

struct Title : ExtrasFixture {
  Title() { BeginExtras(); }

  std::string Music() const {
    return std::string(gMusicComponent.MusicObject(0).Name().NarrowView());
  }
  // The last full-screen black fill of the list (the fade), or null.
  const TCue* FadeFill() {
    cues_ = Cues();
    const TCue* last = nullptr;
    for (const TCue& cue : cues_) {
      if (cue.kind == CueFill && cue.x == 0 && cue.y == 0 && cue.width == 1280) last = &cue;
    }
    return last;
  }
  // Ticks until the menu shows, skipping the fade with a press away from the buttons.
  void ReachMenu() {
    MoveTo(100, 100);
    PressLeft();
    RunMachine();
    ReleaseLeft();
    RunMachine();
    ASSERT_EQ(gExtras.TitlePhase, TitleMenu);
    TakeSystemSounds();
  }
  // A press and a release over the point; the result of the release's tick.
  TExtrasResult ClickAt(int x, int y) {
    MoveTo(x, y);
    RunMachine();
    PressLeft();
    RunMachine();
    ReleaseLeft();
    return RunMachine();
  }

  std::vector<TCue> cues_;
};

TEST_F(Title, FadesInOverThirtyTicksThenStartsTheTitleMusic) {
  gMusicComponent.PlayMusic(sound, settings, 0, "bgm04", 0.5f, 0, 0);
  for (int c = 0; c < 30; ++c) {
    EXPECT_EQ(RunMachine().Kind, TExtrasResultKind::None);
    const TCue* fade = FadeFill();
    ASSERT_NE(fade, nullptr) << c;
    EXPECT_FLOAT_EQ(fade->opacity, 1.0f - static_cast<float>(c) / 30.0f) << c;
    EXPECT_EQ(SlotCues(kTitleBaseSlot).size(), 1u) << c;
    if (c < 29) {
      EXPECT_EQ(Music(), "") << c;  // the music before the title fades out
      EXPECT_EQ(gExtras.TitlePhase, TitleFadeIn) << c;
    }
  }
  EXPECT_EQ(Music(), "bgm00");
  EXPECT_FLOAT_EQ(gMusicComponent.MusicObject(0).Volume(), 0.71f);
  EXPECT_EQ(gExtras.TitlePhase, TitleMenu);
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  RunMachine();
  EXPECT_EQ(FadeFill()->opacity, 1.0f);  // only the list's own black start is left
  EXPECT_EQ(SlotCues(kTitleBaseSlot).size(), 1u);
  EXPECT_EQ(SlotCues(kTitleButtonNormalSlot).size(), 4u);
}

TEST_F(Title, APressEndsTheFadeAndItsReleaseOverAButtonClicksInTheMenu) {
  MoveTo(600, 480);  // the CG button
  for (int tick = 1; tick <= 4; ++tick) RunMachine();
  EXPECT_EQ(Music(), "");
  PressLeft();
  RunMachine();  // tick 5
  EXPECT_EQ(gExtras.TitlePhase, TitleMenu);
  EXPECT_EQ(Music(), "bgm00");
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  RunMachine();  // still held: nothing clicks
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  EXPECT_EQ(SlotCues(kTitleButtonRolloverSlot).size(), 1u);  // drawn pressed
  ReleaseLeft();
  RunMachine();
  EXPECT_EQ(gExtras.State, ExtrasCgModeOpen);
  // The rollover sound when the pointer first lay over it, the press sound at the press.
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{3, 1}));
  EXPECT_TRUE(SlotCues(kExtrasBaseSlot).empty());
  RunMachine();
  EXPECT_EQ(gExtras.State, ExtrasCgMode);
  EXPECT_EQ(SlotCues(kExtrasBaseSlot).size(), 1u);
}

TEST_F(Title, TheSceneButtonOpensSceneModeInTheNextTick) {
  ReachMenu();
  ClickAt(600, 540);
  EXPECT_EQ(gExtras.State, ExtrasSceneModeOpen);
  RunMachine();
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  EXPECT_EQ(SlotCues(kExtrasBaseSlot).size(), 1u);
}

TEST_F(Title, StartFadesTheCapturedTitleAndThenStartsTheGame) {
  objects.Variables.Floats()[kTitleStartVariable] = 5.0f;
  ReachMenu();
  EXPECT_EQ(ClickAt(600, 370).Kind, TExtrasResultKind::None);
  EXPECT_EQ(gExtras.TitlePhase, TitleFadeOut);
  EXPECT_EQ(objects.Variables.Floats()[kTitleStartVariable], 0.0f);
  EXPECT_EQ(Music(), "");
  // Slot 261 holds the menu as composed in the click's tick, the start button pressed.
  EXPECT_EQ(SlotPixel(kTitleBackdropSlot, 600, 370), 0xe0c060u);
  EXPECT_EQ(SlotPixel(kTitleBackdropSlot, 600, 430), 0x5070a0u);
  EXPECT_TRUE(screens_test::Near(SlotPixel(kTitleBackdropSlot, 100, 100), 0x102040u));
  ASSERT_EQ(Cues().size(), 2u);
  EXPECT_EQ(SlotCues(kTitleBackdropSlot).at(0).opacity, 1.0f);
  MoveTo(100, 100);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(RunMachine().Kind, TExtrasResultKind::None);
    EXPECT_FLOAT_EQ(SlotCues(kTitleBackdropSlot).at(0).opacity,
                    1.0f - static_cast<float>(c) / 30.0f);
  }
  PressLeft();
  EXPECT_EQ(RunMachine().Kind, TExtrasResultKind::StartGame);
}

TEST_F(Title, AStartFadeLeftAloneTakesThirtyTicks) {
  ReachMenu();
  ClickAt(600, 370);
  int ticks = 0;
  while (ticks < 40 && RunMachine().Kind == TExtrasResultKind::None) ++ticks;
  EXPECT_EQ(ticks + 1, 30);
}

TEST_F(Title, EndingReleasesTheTitleAndExtrasSlotsOnly) {
  RunMachine();
  const std::vector<uint8_t> thumb = screens_test::SgFile(screens_test::Solid(8, 8, 0x808080));
  for (const int slot : {255, 262, 300, 319, 320}) ASSERT_TRUE(renderer.LoadSlot(slot, thumb));
  EXPECT_TRUE(renderer.Slot(kTitleBaseSlot)->HasFrames());
  EndExtras(renderer);
  for (int slot = 256; slot <= 319; ++slot) EXPECT_FALSE(renderer.Slot(slot)->HasFrames()) << slot;
  EXPECT_TRUE(renderer.Slot(255)->HasFrames());
  EXPECT_TRUE(renderer.Slot(320)->HasFrames());
}

// The load button through the game: the system screens run the load screen instead of the
// title, and closing it brings the title menu back (the fixture's host has both).
struct TitleLoad : ExtrasFixture {};

TEST_F(TitleLoad, TheLoadButtonOpensTheLoadScreenAndItsCloseComesBackToTheMenu) {
  ASSERT_TRUE(StartGame(" Title\nstop:\n Jump target=stop\n"));
  MoveTo(5, 5);
  PressLeft();
  Tick();
  ReleaseLeft();
  Tick();
  MoveTo(600, 430);
  PressLeft();
  Tick();
  ReleaseLeft();
  Tick();
  EXPECT_EQ(gSystemScreen, ScreenSaveLoad);
  EXPECT_EQ(settings.LoadScreenRequest, 0);  // opened directly, the menu's request untouched
  EXPECT_EQ(settings.SaveScreenRequest, 0);
  Tick();
  EXPECT_TRUE(SlotCues(kTitleBaseSlot).empty());  // the load screen has the tick
  EXPECT_EQ(gWaitMode, WaitTitle);
  PressRight();
  Tick();
  EXPECT_EQ(gSystemScreen, ScreenNone);
  Tick();
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  EXPECT_EQ(gExtras.TitlePhase, TitleMenu);
  EXPECT_EQ(SlotCues(kTitleBaseSlot).size(), 1u);
  EXPECT_EQ(SlotCues(kTitleButtonNormalSlot).size(), 3u);  // the pointer is still on load
  EXPECT_EQ(SlotCues(kTitleButtonRolloverSlot).size(), 1u);
}

}  // namespace
