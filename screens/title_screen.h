// The title screen and the state machine of the extras: the title menu with its fades, and
// the CG gallery and scene replay it enters, run one tick at a time inside the game's title
// wait and reporting back when the game is to start or a scene is to be replayed.
#pragma once

#include <cstdint>

#include "game/game_host.h"
#include "widgets/button_list.h"

class TOstrel;
struct TTick;

enum TExtrasState : int32_t {
  ExtrasTitleOpen = 0,
  ExtrasTitle = 1,
  ExtrasCgModeOpen = 4,
  ExtrasCgMode = 5,
  ExtrasSceneModeOpen = 6,
  ExtrasSceneMode = 7,
  ExtrasSceneModeReturn = 8,
};

enum TTitlePhase : int32_t { TitleFadeIn = 0, TitleMenu = 1, TitleFadeOut = 2 };

// The title's image slots; the extras screens use the slots after them up to the last.
inline constexpr int kTitleBaseSlot = 256;
inline constexpr int kTitleButtonNormalSlot = 257;
inline constexpr int kTitleButtonRolloverSlot = 258;
inline constexpr int kTitleBackdropSlot = 261;
inline constexpr int kLastExtrasSlot = 319;
// Ticks of the title's fades.
inline constexpr int32_t kTitleFadeTicks = 30;
// The title music: "bgm00" on music object 0.
inline constexpr const char* kTitleMusic = "bgm00";
inline constexpr float kTitleMusicVolume = 0.71f;
inline constexpr float kMusicFadeSeconds = 2.0f;
// The title variable the start button clears.
inline constexpr int kTitleStartVariable = 253;

// The system sounds of bank 0 the extras play.
inline constexpr int kSoundSelect = 1;
inline constexpr int kSoundBack = 2;
inline constexpr int kSoundNext = 3;

// Where the machine stands between ticks. Main thread only.
struct TExtrasMachine {
  TExtrasState State = ExtrasTitleOpen;
  TTitlePhase TitlePhase = TitleFadeIn;
  int32_t TitleCounter = 0;
  void Reset() { *this = TExtrasMachine{}; }
};
extern TExtrasMachine gExtras;

// Title button ids.
inline constexpr uint32_t kTitleStart = 1;
inline constexpr uint32_t kTitleLoad = 2;
inline constexpr uint32_t kTitleCgMode = 8;
inline constexpr uint32_t kTitleSceneMode = 0x10;
extern TButtonList gTitleButtons;

// The title instruction starts the machine at the title's opening.
void BeginExtras();
// One tick of the machine; the result tells the game to start or which scene to replay.
TExtrasResult RunExtras(TTick& tick);
// The title and extras pictures released (slots 256 to 319).
void EndExtras(TOstrel& renderer);
// A replayed scene that could not be called: back to the scene grid with the back sound.
void RefuseSceneReplay(TTick& tick);

// A press of the left or of the right button in the tick.
bool LeftPress(const TTick& tick);
bool RightPress(const TTick& tick);
// The opacity of a fade over `ticks` ticks after `counter` of them: 1 - counter / ticks.
float FadeOpacity(int32_t counter, int32_t ticks);
// One tick of a screen fading in over the still picture of the slot: the counter advances
// and the picture is drawn over the screen. False once the fade is over: its ticks ran, or
// a left press ended it.
bool StepFadeOver(TTick& tick, int slot, int32_t& counter, int32_t ticks);

void OpenTitle(TOstrel& renderer);
TExtrasState TitleFrame(TTick& tick, TExtrasResult& result);
// The screen as composed so far becomes slot 261, and the new list shows it opaque.
void CaptureTitleBackdrop(TOstrel& renderer);

// The state of the title, CG mode and scene mode as at process start (tests).
void ResetExtrasScreens();
