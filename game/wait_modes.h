// The wait modes' own parameters, set by the instructions that enter the modes, and the
// words they share with the instructions.
#pragma once

#include <cstdint>
#include <string>

struct TTick;

struct TWaitParameters {
  int32_t SoundLimit = 0;
  int32_t MusicChannel = 0;
  float MusicSeconds = 0;
  int32_t PanDelay = 0, PanDuration = 0;
  int32_t PanStartX = 0, PanStartY = 0, PanEndX = 0, PanEndY = 0;
  // Flash in and out, and the oscillation's envelope: phase 0 in, 1 hold, 2 out.
  int32_t FadeIn = 0, Hold = 0, FadeOut = 0;
  int32_t FlashBlend = 0;
  int32_t Phase = 0, PhaseCounter = 0;
  float Frequency = 0, Amplitude = 0, Direction = 0;
  int32_t Wave = 0, OscillationTick = 0;
  int32_t AnimationExtraTicks = 0;
  int32_t ViewportStartX = 0, ViewportStartY = 0, ViewportTargetX = 0, ViewportTargetY = 0;
  int32_t ViewportTicks = 0, ViewportStep = 0;
  int32_t BoundsX0 = 0, BoundsY0 = 0, BoundsX1 = 0, BoundsY1 = 0;
  void Reset() { *this = TWaitParameters{}; }
};
extern TWaitParameters gWaitParameters;

// The movie an instruction asked for.
extern std::string gMoviePath;
extern int32_t gMovieFlags;

// The presses that end a wait: a left click, a right click, and the wheel turned down (or
// the down arrow held) while the wheel is set to advance.
bool WaitClicked(const TTick& tick);
bool WaitRightClicked(const TTick& tick);
bool WaitWheelAdvance(const TTick& tick);

// The envelope of flash-in-out and oscillation for one tick: the level 0 to 1, or nothing
// once the fade-out has run (the parameters' phase and counter advance).
bool StepEnvelope(TWaitParameters& p, float& level);
// The quake's offset in its tick counter's tick.
int32_t QuakeOffset(int32_t waitCounter);
// The oscillation's wave value at phase fraction f for the envelope level e.
float OscillationWave(int32_t wave, float f, float e);
