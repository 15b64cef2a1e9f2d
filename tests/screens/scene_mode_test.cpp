// Scene mode: the locked and unlocked entries, the replay request, and the round trip
// through the game's title wait with assembled modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extras_fixture.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "screens/cg_mode.h"
#include "screens/scene_mode.h"
#include "screens/title_screen.h"
#include "script/game_state.h"
#include "sound/music_component.h"

namespace {

using screens_test::ExtrasFixture;

// Entry 13 stands at grid position 13; entry 0 at the first.
constexpr int kEntry13X = 757 + 100, kEntry13Y = 497 + 80;
constexpr int kEntry0X = 34 + 100, kEntry0Y = 131 + 80;

struct SceneMode : ExtrasFixture {
  SceneMode() { Hsc(14) = 1.0f; }  // entry 13, "hsc14"

  std::string Music() const {
    return std::string(gMusicComponent.MusicObject(0).Name().NarrowView());
  }
  TExtrasResult Click(int x, int y) {
    MoveTo(x, y);
    PressLeft();
    RunMachine();
    ReleaseLeft();
    return RunMachine();
  }
  // Game ticks with a press and a release over the point.
  void ClickInGame(int x, int y) {
    MoveTo(x, y);
    PressLeft();
    Tick();
    ReleaseLeft();
    Tick();
  }
  void Open() {
    gExtras.State = ExtrasSceneModeOpen;
    RunMachine();
  }
  // What the replayed scene's last transition leaves in the new picture's capture.
  void ShowReplayPicture() {
    ASSERT_TRUE(renderer.LoadSlot(CaptureSlot(0),
                                  screens_test::SgFile(screens_test::Solid(1280, 960, 0x605040))));
  }
};

TEST_F(SceneMode, LockedEntriesDrawNothingAndIgnoreThePointer) {
  MoveTo(kEntry0X, kEntry0Y);
  Open();
  for (int k = 0; k < 17; ++k) {
    EXPECT_EQ(gSceneMode.Buttons[static_cast<size_t>(k)].Shown, 1) << k;
    EXPECT_EQ(gSceneMode.Buttons[static_cast<size_t>(k)].Unlocked, k == 13 ? 1 : 0) << k;
    EXPECT_EQ(renderer.Slot(kFirstSceneThumbnailSlot + k)->HasFrames(), k == 13) << k;
  }
  EXPECT_EQ(SlotCues(kExtrasBaseSlot).size(), 1u);
  EXPECT_EQ(SlotCues(kFirstSceneThumbnailSlot + 13).size(), 1u);
  EXPECT_EQ(gSceneButtons.HoverMask, 0u);
  int veils = 0;
  for (const TCue& cue : Cues()) veils += cue.kind == CueFill && cue.opacity == 0.5f ? 1 : 0;
  EXPECT_EQ(veils, 1);
  // Entry 13 shows the thumbnail of picture 17.
  EXPECT_TRUE(screens_test::Near(SlotPixel(kFirstSceneThumbnailSlot + 13, 100, 100),
                                 screens_test::ThumbnailColour(17)));
  EXPECT_EQ(Click(kEntry0X, kEntry0Y).Kind, TExtrasResultKind::None);
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  EXPECT_TRUE(TakeSystemSounds().empty());
  MoveTo(kEntry13X, kEntry13Y);
  RunMachine();
  EXPECT_EQ(gSceneButtons.HoverMask, 1u << 13);
  veils = 0;
  for (const TCue& cue : Cues()) veils += cue.kind == CueFill && cue.opacity == 0.5f ? 1 : 0;
  EXPECT_EQ(veils, 0);
}

TEST_F(SceneMode, AClickOnEntryThirteenReplaysItsOwnLabel) {
  Open();
  gMusicComponent.PlayMusic(sound, settings, 0, "bgm00", 0.71f, 0, 0);
  TakeSystemSounds();
  const TExtrasResult result = Click(kEntry13X, kEntry13Y);
  EXPECT_EQ(result.Kind, TExtrasResultKind::ReplayScene);
  EXPECT_EQ(result.Label, "hsc14");
  EXPECT_EQ(gExtras.State, ExtrasSceneModeReturn);
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{1}));
  EXPECT_EQ(Music(), "");
}

TEST_F(SceneMode, TheBackButtonAndARightPressReturnToTheTitle) {
  Open();
  Click(1200, 100);
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  Open();
  TakeSystemSounds();
  PressRight();
  RunMachine();
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{2}));
}

// The whole round trip through the title wait of a started game.
struct SceneReplay : SceneMode {
  void StartAtTheSceneGrid() {
    ASSERT_TRUE(StartGame(" Title\nstop:\n Jump target=stop\n"));
    Hsc(14) = 1.0f;  // a new game's variable area is empty: the global save's flag
    MoveTo(5, 5);
    PressLeft();
    Tick();  // the title opens, the press ends its fade
    ReleaseLeft();
    Tick();
    ClickInGame(600, 540);  // the scene button
    Tick();
    ASSERT_EQ(gExtras.State, ExtrasSceneMode);
    ASSERT_EQ(gWaitMode, WaitTitle);
    TakeSystemSounds();
  }
  void TickUntilReturn() {
    for (int ticks = 0; gInterpreter.TitleSequence == 1 && ticks < 10; ++ticks) Tick();
    ASSERT_EQ(gInterpreter.TitleSequence, 0);
  }
};

TEST_F(SceneReplay, AReplayRunsTheSceneAndComesBackWithTheTitleMusicAndAFade) {
  // The replay plays music, unlocks scene 1 on its way and waits two ticks.
  WriteModule("hsc14",
              " BgmPlay name=\"bgm05\"\n SetConst variable=HSC[1] op== value=1\n"
              " SetConst variable=GLO[7] op== value=3\n Wait seconds=0.05\n Return\n");
  StartAtTheSceneGrid();
  MoveTo(kEntry13X, kEntry13Y);
  PressLeft();
  Tick();
  ReleaseLeft();
  Tick();  // the click: the scene starts in this tick
  EXPECT_EQ(gInterpreter.TitleSequence, 1);
  EXPECT_EQ(objects.Variables.Floats()[7], 3.0f);
  EXPECT_EQ(Music(), "bgm05");
  EXPECT_EQ(objects.Variables.Floats()[1024 + 5], 1.0f);  // marked as heard
  EXPECT_EQ(gExtras.State, ExtrasSceneModeReturn);
  ShowReplayPicture();
  TickUntilReturn();
  // Back in the scene grid: the title music, and the replay's last picture fading out.
  EXPECT_EQ(gWaitMode, WaitTitle);
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  EXPECT_EQ(Music(), "bgm00");
  EXPECT_TRUE(gSceneMode.ReturnFade);
  ASSERT_EQ(SlotCues(CaptureSlot(0)).size(), 1u);
  EXPECT_FLOAT_EQ(SlotCues(CaptureSlot(0))[0].opacity, 1.0f - 1.0f / 15.0f);
  // The title's pictures survived the replay; the page was not read again.
  for (const int slot : {256, 257, 258, 262, 280}) {
    EXPECT_TRUE(renderer.Slot(slot)->HasFrames()) << slot;
  }
  EXPECT_EQ(gSceneMode.Buttons[0].Unlocked, 0);
  Tick();
  EXPECT_FLOAT_EQ(SlotCues(CaptureSlot(0)).at(0).opacity, 1.0f - 2.0f / 15.0f);
  // A press over entry 13 ends the fade, and its release starts the next replay.
  MoveTo(kEntry13X, kEntry13Y);
  PressLeft();
  Tick();
  EXPECT_FALSE(gSceneMode.ReturnFade);
  EXPECT_FLOAT_EQ(SlotCues(CaptureSlot(0)).at(0).opacity, 1.0f - 3.0f / 15.0f);
  ReleaseLeft();
  Tick();
  EXPECT_EQ(gInterpreter.TitleSequence, 1);
  EXPECT_EQ(gExtras.State, ExtrasSceneModeReturn);
}

TEST_F(SceneReplay, TheReturnFadeLeftAloneLastsFifteenTicks) {
  WriteModule("hsc14", " Wait seconds=0.05\n Return\n");
  StartAtTheSceneGrid();
  ClickInGame(kEntry13X, kEntry13Y);
  ShowReplayPicture();
  TickUntilReturn();
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  EXPECT_TRUE(gSceneMode.ReturnFade);
  MoveTo(5, 900);
  for (int c = 2; c <= 15; ++c) {
    Tick();
    ASSERT_EQ(SlotCues(CaptureSlot(0)).size(), 1u) << c;
    EXPECT_FLOAT_EQ(SlotCues(CaptureSlot(0))[0].opacity, 1.0f - static_cast<float>(c) / 15.0f);
  }
  EXPECT_FALSE(gSceneMode.ReturnFade);
  Tick();
  EXPECT_TRUE(SlotCues(CaptureSlot(0)).empty());
}

TEST_F(SceneReplay, AMissingSceneModuleStaysInSceneModeWithTheBackSound) {
  StartAtTheSceneGrid();
  ClickInGame(kEntry13X, kEntry13Y);  // no module "hsc14"
  EXPECT_EQ(gWaitMode, WaitTitle);
  EXPECT_EQ(gInterpreter.TitleSequence, 0);
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{1, 2}));
  Tick();
  EXPECT_EQ(SlotCues(kExtrasBaseSlot).size(), 1u);
  EXPECT_FALSE(gSceneMode.ReturnFade);
  EXPECT_TRUE(renderer.Slot(kTitleBaseSlot)->HasFrames());
}

TEST_F(SceneReplay, ARightPressAfterAReplayGoesBackToTheIntactTitle) {
  WriteModule("hsc14", " Return\n");
  StartAtTheSceneGrid();
  ClickInGame(kEntry13X, kEntry13Y);
  PressRight();
  Tick();
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  Tick();
  EXPECT_EQ(SlotCues(kTitleBaseSlot).size(), 1u);
  EXPECT_EQ(SlotCues(kTitleButtonNormalSlot).size(), 4u);
  EXPECT_TRUE(screens_test::Near(SlotPixel(kTitleBaseSlot, 100, 100), 0x102040u));
}

}  // namespace
