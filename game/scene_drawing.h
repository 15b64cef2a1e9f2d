// Drawing the scene each tick (blinks, lip sync, a transition running behind the script) and
// the two capture slots the transitions blend between.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/display_list.h"

class TOstrel;
class TSoundManager;

// The design frame every scene, fill and transition is drawn on.
inline constexpr int kFrameWidth = 1280;
inline constexpr int kFrameHeight = 960;
// Image slots of the two captures; which is the old picture follows gCaptureToggle.
inline constexpr int kFirstCaptureSlot = 4;
// Where the rule-mask transition writes its result, and where the rule mask is loaded.
inline constexpr int kRuleResultSlot = 6;
inline constexpr int kRuleMaskSlot = 232;
// Below this voice level the characters blink; at or above it their mouths move.
inline constexpr float kSilentVoiceLevel = 0.07f;
// One blink in this many ticks per sprite while no voice is heard.
inline constexpr int32_t kBlinkChance = 50;
inline constexpr const char* kBlinkSequence = "MEPACHI";
inline constexpr const char* kMouthSequencePrefix = "KUCHIPAKU-";
// The transition types drawn here with soft-edged bands, and the rule mask.
inline constexpr int32_t kSoftWipeDown = 27;
inline constexpr int32_t kSoftWipeUp = 28;
inline constexpr int32_t kSoftWipeRight = 29;
inline constexpr int32_t kSoftWipeLeft = 30;
inline constexpr int32_t kRuleMaskTransition = 0x7FFF;

// The mean level of the stream channel's channels, as the lip sync reads it (of the channel
// of CurrentVoiceStream, with the voice state's lip-sync name).
float VoiceStreamLevel(TSoundManager& sound, int channel);

// What the last render into a capture slot drew: the slot and what it held after, the scene's
// cues and what each slot they name held. While all of it still holds, the slot already shows
// the scene as it would be rendered now.
struct TSceneRender {
  const TOstrel* renderer = nullptr;
  int slot = -1;
  bool withAlpha = false;
  uint64_t slotSerial = 0;
  std::vector<TCue> cues;
  std::vector<std::pair<int, uint64_t>> named;
};

// The capture state besides the game-run record: the new picture has been captured into
// CaptureSlot (0) since the last CaptureScene, whether something moved as it was (the scene
// then takes another step before it comes to rest), and the last render into a capture
// slot. Main thread only.
struct TCaptureState {
  bool NewPictureCaptured = false;
  bool NewPictureMoving = false;
  TSceneRender LastRender;
  void Reset() { *this = TCaptureState{}; }
};
extern TCaptureState gCaptureState;

// The scene of this tick, or one step of the transition running behind the script.
void DrawScene(TOstrel& renderer, TSoundManager& sound, uint8_t* presentNow, bool force);
// The old picture into a capture slot for the next transition (once per change unless
// forced), the new picture taken again, and both capture slots released.
void CaptureScene(TOstrel& renderer, bool force);
void RecaptureScene(TOstrel& renderer);
void ClearCaptureSurfaces(TOstrel& renderer);

// 0: the slot for the new picture; 1: the one holding the old picture just captured.
int CaptureSlot(int which);
// The scene alone into capture slot gCaptureToggle + 4; the list restarts black after. A slot
// that still holds the scene as it would be rendered now is left as it is.
void RenderSceneToCapture(TOstrel& renderer, bool withAlpha);
void DrawCaptureOver(TOstrel& renderer, TSoundManager& sound, int which, float opacity);
// One step p of n of the transition gInterpreter.TransitionType from the old capture.
void DrawTransition(TOstrel& renderer, TSoundManager& sound, int32_t progress, int32_t total,
                    float exponent, uint8_t* presentNow, bool force);
void DrawTransitionStep(TOstrel& renderer, TSoundManager& sound, int32_t progress, int32_t total,
                        uint8_t* presentNow, bool force);
// The sprites' blinks and mouth movements for this tick's voice level.
void AnimateCharacters(TSoundManager& sound);
// The rule window (low, high) of step p of n, each 0 to 255.
struct TRuleWindow {
  int low = 0;
  int high = 0;
};
TRuleWindow RuleWindow(int32_t progress, int32_t total);
