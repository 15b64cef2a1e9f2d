// The scene replay of the extras: a grid of the unlocked scenes; a click leaves the extras to
// replay that scene's label, and the grid fades back in with the title music when it returns.
#pragma once

#include <array>
#include <cstdint>

#include "screens/cg_mode.h"
#include "screens/title_screen.h"
#include "widgets/button_list.h"

class TOstrel;
struct TTick;

inline constexpr int kFirstSceneThumbnailSlot = 267;
inline constexpr uint32_t kSceneBackId = 8;
inline constexpr int32_t kSceneFadeTicks = 15;
// The voices and the replay's music and environment fade this fast after a replay.
inline constexpr float kReplayEndFadeSeconds = 0.3f;

inline constexpr auto& gScenePositions = gCgPositions;

struct TSceneButtonState {
  uint8_t Shown = 0;
  uint8_t Unlocked = 0;
  int32_t Scene = 0;  // index into gScenes
};

// The screen between ticks. Main thread only.
struct TSceneModeState {
  std::array<TSceneButtonState, 17> Buttons;
  bool ReturnFade = false;
  int32_t FadeCounter = 0;
  void Reset() { *this = TSceneModeState{}; }
};
extern TSceneModeState gSceneMode;
extern TButtonList gSceneButtons;
extern TButtonList gSceneBackButton;

// First: the page read and no fade. After a replay: the replay's sound fades, the title
// music starts, and the grid fades in over the replay's last picture.
void OpenSceneMode(TTick& tick, bool first);
// The buttons' states from the HSC bank, and the thumbnails of the unlocked scenes.
void LoadScenePage(TOstrel& renderer, bool forced);
TExtrasState SceneModeFrame(TTick& tick, TExtrasResult& result);
bool IsSceneUnlocked(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint32_t id,
                     const TInputState& input);
void ResetSceneMode();
