// The built-in scene transitions: how long one runs, whether it blocks the script, and what
// each of its ticks draws from the two capture slots (game/scene_drawing.h keeps those).
#pragma once

#include <cstdint>

class TOstrel;
class TSoundManager;

// The mask animations' 30 frames, loaded at their first tick into slots of their own.
inline constexpr int kFirstMaskFrameSlot = 320;
inline constexpr int kMaskFrameCount = 30;
inline constexpr const char* kMaskArchive = "wipemask.pk";
// The game variables that time and block transitions: seconds while the scene is still,
// seconds while something moves, and non-zero to block the background kind.
inline constexpr int kStillTransitionSeconds = 242;
inline constexpr int kMovingTransitionSeconds = 243;
inline constexpr int kBlockingTransitions = 244;
inline constexpr int32_t kDefaultTransitionLength = 30;

// Types 1-30 and the rule mask stand; any other is the crossfade, 2.
int32_t EffectiveTransitionType(int32_t type);
// ceil (seconds x 30) for a positive length, else 30 ticks.
int32_t TransitionLengthFor(float seconds);
// The kind that runs behind the script unless told to block: 2, 27-30 and the rule mask.
bool IsBackgroundKind(int32_t type);

// One tick of a blocking transition of gInterpreter.TransitionType at counter c, from the
// old capture to the new picture. The counter advances (by 2 for the double-speed wipes);
// the present-now byte is set as the type asks. True when the transition has ended.
bool DrawTransitionTick(TOstrel& renderer, TSoundManager& sound, int32_t& counter,
                        uint8_t& presentNow);
// Frees the mask animations' frames: an animation broken off before its last tick, or left
// by a load or a new game (the next mask animation loads its frames anew).
void ReleaseMaskFrames(TOstrel& renderer);
