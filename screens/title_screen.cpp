// The title menu and the extras' state machine that the game's title wait ticks.
#include "screens/title_screen.h"

#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "graphics/compositor.h"
#include "screens/cg_mode.h"
#include "screens/extras.h"
#include "screens/save_load_screen.h"
#include "screens/scene_mode.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

TExtrasMachine gExtras;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 960;

// A title button: its rectangle of the title's button pictures in each look.
constexpr TButton TitleButton(uint32_t id, int16_t x, int16_t y, int16_t w, int16_t h) {
  TButton b;
  b.Id = id;
  b.HitX = b.DstX = x;
  b.HitY = b.DstY = y;
  b.HitW = b.DstW = w;
  b.HitH = b.DstH = h;
  // The source offset equals the screen position, so each look is one picture holding the buttons
  // at their places on the screen. Moving a button therefore means changing the pictures as well.
  b.ImageNormal = {kTitleButtonNormalSlot, x, y};
  b.ImageRollover = b.ImageDown = {kTitleButtonRolloverSlot, x, y};
  b.RolloverSound = kSoundNext;
  b.PressSound = kSoundSelect;
  b.ClickOnRelease = 1;
  return b;
}

// The rectangles stack without gap or overlap: 347 + 58 = 405, 405 + 57 = 462, 462 + 58 = 520.
TButton gTitleButtonTable[] = {
    TitleButton(kTitleStart, 533, 347, 207, 58),
    TitleButton(kTitleLoad, 533, 405, 207, 57),
    TitleButton(kTitleCgMode, 533, 462, 207, 58),
    TitleButton(kTitleSceneMode, 533, 520, 207, 58),
};

void RunTitleButtons(TTick& tick) {
  gTitleButtons.ResetIfStale();
  gTitleButtons.Update(tick.renderer, tick.sound, tick.input, tick.settings, tick.savesWritten);
}

void TitleFadeInFrame(TTick& tick) {
  gMusicComponent.FadeOutMusic(tick.sound, tick.settings, 0, kMusicFadeSeconds);
  tick.renderer.AddImage(0, 0, kTitleBaseSlot, 1.0f, 0, 0);
  RunTitleButtons(tick);
  // Added after the buttons so that the black covers them too. The counter is used before it
  // advances, so the opacity runs from 1 at count 0 to 1/30 at count 29.
  tick.renderer.AddFill(0, 0, kScreenWidth, kScreenHeight, 0x000000,
                        FadeOpacity(gExtras.TitleCounter, kTitleFadeTicks), 0);
  ++gExtras.TitleCounter;
  if (gExtras.TitleCounter >= kTitleFadeTicks || LeftPress(tick)) {
    gMusicComponent.PlayMusic(tick.sound, tick.settings, 0, kTitleMusic, kTitleMusicVolume, 0.0f,
                              0.0f);
    gExtras.TitlePhase = TitleMenu;
    // Back to 0 because the fade-out counts with the same field and does not clear it itself.
    gExtras.TitleCounter = 0;
  }
}

TExtrasState TitleMenuFrame(TTick& tick) {
  tick.renderer.AddImage(0, 0, kTitleBaseSlot, 1.0f, 0, 0);
  RunTitleButtons(tick);
  // The whole mask is compared with single ids, so a mask with two bits set matches no case and
  // the menu stays.
  switch (gTitleButtons.ClickedMask) {
    case kTitleStart:
      gMusicComponent.FadeOutMusic(tick.sound, tick.settings, 0, kMusicFadeSeconds);
      gExtras.TitlePhase = TitleFadeOut;
      // Has to follow the drawing above, as the picture taken here is what the fade-out shows in
      // the coming ticks.
      CaptureTitleBackdrop(tick.renderer);
      GameExtrasBanks().Glo[kTitleStartVariable] = 0.0f;
      return ExtrasTitle;
    case kTitleLoad:
      // While the load screen is open the game runs it instead of this wait.
      OpenSaveLoadScreen(tick.renderer, false);
      return ExtrasTitle;
    case kTitleCgMode:
      return ExtrasCgModeOpen;
    case kTitleSceneMode:
      return ExtrasSceneModeOpen;
    default:
      return ExtrasTitle;
  }
}

// Draws only the captured picture, so the buttons are neither updated nor clickable in this phase.
// The state stays ExtrasTitle; the end is reported through the result alone.
void TitleFadeOutFrame(TTick& tick, TExtrasResult& result) {
  tick.renderer.AddImage(0, 0, kTitleBackdropSlot,
                         FadeOpacity(gExtras.TitleCounter, kTitleFadeTicks), 0, 0);
  ++gExtras.TitleCounter;
  if (gExtras.TitleCounter >= kTitleFadeTicks || LeftPress(tick)) {
    result.Kind = TExtrasResultKind::StartGame;
  }
}

}  // namespace

TButtonList gTitleButtons{gTitleButtonTable};

bool LeftPress(const TTick& tick) { return tick.input.Buttons[ButtonLeft].Clicked != 0; }
bool RightPress(const TTick& tick) { return tick.input.Buttons[ButtonRight].Clicked != 0; }

float FadeOpacity(int32_t counter, int32_t ticks) {
  // The ticks must not be 0. Counter 15 of 30 gives 0.5.
  return 1.0f - static_cast<float>(counter) / static_cast<float>(ticks);
}

bool StepFadeOver(TTick& tick, int slot, int32_t& counter, int32_t ticks) {
  // Advancing before drawing makes the last tick draw opacity 0. On a left press that tick's
  // picture is still drawn, and the caller learns from false that no more will follow.
  ++counter;
  tick.renderer.AddImage(0, 0, slot, FadeOpacity(counter, ticks), 0, 0);
  return counter < ticks && !LeftPress(tick);
}

// Phase and counter are not touched here; OpenTitle sets them in the next RunExtras.
void BeginExtras() { gExtras.State = ExtrasTitleOpen; }

// An opening state falls through to its frame, so a screen is loaded and drawn in the same tick.
// When a frame returns an opening state, that screen opens in the next tick.
TExtrasResult RunExtras(TTick& tick) {
  TExtrasResult result;
  switch (gExtras.State) {
    case ExtrasTitleOpen:
      OpenTitle(tick.renderer);
      [[fallthrough]];
    case ExtrasTitle:
      gExtras.State = TitleFrame(tick, result);
      break;
    case ExtrasCgModeOpen:
      OpenCgMode(tick.renderer);
      [[fallthrough]];
    case ExtrasCgMode:
      gExtras.State = CgModeFrame(tick);
      break;
    case ExtrasSceneModeOpen:
    case ExtrasSceneModeReturn:
      // The state still holds the value that led here, which tells a first opening from a return;
      // SceneModeFrame's result replaces it below.
      OpenSceneMode(tick, gExtras.State == ExtrasSceneModeOpen);
      [[fallthrough]];
    case ExtrasSceneMode:
      gExtras.State = SceneModeFrame(tick, result);
      break;
  }
  return result;
}

void EndExtras(TOstrel& renderer) {
  for (int slot = kTitleBaseSlot; slot <= kLastExtrasSlot; ++slot) renderer.ReleaseSlot(slot);
}

void RefuseSceneReplay(TTick& tick) {
  tick.sound.PlayBankSound(0, kSoundBack, 1.0f);
  // StartReplay had left ExtrasSceneModeReturn. Overwriting it skips OpenSceneMode, so the grid
  // goes on without a reload or a return fade.
  gExtras.State = ExtrasSceneMode;
}

void OpenTitle(TOstrel& renderer) {
  LoadSgImage(renderer, kTitleBaseSlot, "title/title_base");
  LoadSgImage(renderer, kTitleButtonNormalSlot, "title/title_button_normal");
  LoadSgImage(renderer, kTitleButtonRolloverSlot, "title/title_button_rollover");
  gTitleButtons.Reset();
  gExtras.TitlePhase = TitleFadeIn;
  gExtras.TitleCounter = 0;
}

TExtrasState TitleFrame(TTick& tick, TExtrasResult& result) {
  // Begins the tick's draw list, so each phase has to add its whole picture again.
  tick.renderer.BeginCues(true);
  switch (gExtras.TitlePhase) {
    case TitleFadeIn:
      TitleFadeInFrame(tick);
      return ExtrasTitle;
    case TitleMenu:
      return TitleMenuFrame(tick);
    case TitleFadeOut:
      TitleFadeOutFrame(tick, result);
      return ExtrasTitle;
  }
  return ExtrasTitle;
}

void CaptureTitleBackdrop(TOstrel& renderer) {
  // Composing comes first because the pictures added in this tick are only listed so far. The new
  // list then starts with the capture in place of the cues it already contains.
  renderer.ComposeNow();
  renderer.CaptureScreen(kTitleBackdropSlot, false);
  renderer.BeginCues(true);
  renderer.AddImage(0, 0, kTitleBackdropSlot, 1.0f, 0, 0);
}

void ResetExtrasScreens() {
  gExtras.Reset();
  gTitleButtons.Reset();
  ResetCgMode();
  ResetSceneMode();
}
