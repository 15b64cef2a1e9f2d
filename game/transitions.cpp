// The wait modes that start and draw the built-in scene transitions, and what each type
// draws in one tick: wipes, crossfades, the dissolve, the sweep, the mosaic, the split, the
// slide and the mask animations. Main thread; the old picture is CaptureSlot (1), the new
// one CaptureSlot (0).
#include "game/transitions.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "foundation/archive.h"
#include "foundation/settings.h"
#include "game/builtin_handlers.h"
#include "game/game_objects.h"
#include "game/instruction_operands.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "game/wait_modes.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "script/script_instruction.h"

namespace {

constexpr float kTicksPerSecond = 30.0f;
constexpr int32_t kCut = 1;
constexpr int32_t kCrossfade = 2;
constexpr int32_t kSlowCrossfade = 11;
constexpr int32_t kSlowCrossfadeTicks = 240;
constexpr int32_t kDissolve = 16;
constexpr int32_t kDissolveTicks = 33;
constexpr int32_t kSweep = 17;
constexpr int32_t kMosaic = 18;
constexpr int32_t kSplit = 19;
constexpr int32_t kSlideUp = 20;
constexpr int32_t kFirstMaskAnimation = 21;
constexpr int32_t kLastMaskAnimation = 26;
constexpr int32_t kLastNumberedType = 30;

// The sweep: a 40-pixel soft edge leading columns of 32 pixels across the whole frame in 32
// steps; the edge passes the right side too, so the last step shows the new picture whole.
constexpr int kSweepColumn = 32;
constexpr int kSweepEdge = 40;
constexpr int kSweepWidth = kFrameWidth + kSweepEdge;
constexpr int kSweepSteps = 32;
constexpr int32_t kSweepTicks = 33;
// The mosaic coarsens the old picture up to tick 11, then refines the new one.
constexpr int32_t kMosaicTurn = 11;
constexpr int32_t kMosaicTicks = 22;
// The split and the slide move 20 and 30 pixels a tick.
constexpr int kSplitStep = 20;
constexpr int kSlideStep = 30;
constexpr int32_t kSplitAndSlideTicks = 32;

constexpr int kNormalBlend = 0;

// Wipe types: the pattern, its ticks at render scale 1, the lead-in the progress trails the
// counter by, and whether two cues are drawn a tick.
struct TWipeType {
  int32_t type;
  int pattern;
  float span;
  int32_t lead;
  bool twoCues;
};
constexpr TWipeType kWipeTypes[] = {
    {3, 1, 60, 16, false}, {4, 2, 60, 16, false}, {5, 3, 80, 16, false}, {6, 4, 80, 16, false},
    {7, 5, 120, 8, false}, {8, 6, 120, 8, false}, {9, 7, 160, 8, false}, {10, 8, 160, 8, false},
    {12, 5, 120, 8, true}, {13, 6, 120, 8, true}, {14, 7, 160, 8, true}, {15, 8, 160, 8, true},
};

constexpr const char* kMaskNames[] = {"yashichi", "windl", "windr", "triangle", "ston", "crest"};

const TWipeType* FindWipe(int32_t type) {
  for (const TWipeType& wipe : kWipeTypes) {
    if (wipe.type == type) return &wipe;
  }
  return nullptr;
}

bool IsMaskAnimation(int32_t type) {
  return type >= kFirstMaskAnimation && type <= kLastMaskAnimation;
}

int OldPicture() { return CaptureSlot(1); }
int NewPicture() { return CaptureSlot(0); }

// --- the types' ticks; each returns whether counter c was the last tick.

bool WipeTick(TOstrel& renderer, TSoundManager& sound, const TWipeType& wipe, int32_t& counter,
              uint8_t& presentNow) {
  const int32_t c = counter;
  DrawCaptureOver(renderer, sound, 1, 1.0f);
  renderer.AddWipe(NewPicture(), wipe.pattern, c - wipe.lead);
  if (wipe.twoCues) renderer.AddWipe(NewPicture(), wipe.pattern, c - wipe.lead + 1);
  presentNow = 1;
  const int32_t advance = wipe.twoCues ? 2 : 1;
  counter += advance;
  const float ticks = wipe.span * renderer.GetScale() + static_cast<float>(wipe.lead);
  return static_cast<float>(static_cast<int64_t>(c) + advance) >= ticks;
}

// The crossfades, soft wipes and rule mask, step c of the length.
bool StepTick(TOstrel& renderer, TSoundManager& sound, int32_t length, int32_t& counter,
              uint8_t& presentNow) {
  const int32_t c = counter;
  DrawTransitionStep(renderer, sound, c, length, &presentNow, false);
  if (c == 0 || c == length) presentNow = 1;
  ++counter;
  return static_cast<int64_t>(c) + 1 > length;
}

bool DissolveTick(TOstrel& renderer, TSoundManager& sound, int32_t& counter, uint8_t& presentNow) {
  const int32_t c = counter++;
  DrawCaptureOver(renderer, sound, 1, 1.0f);
  renderer.AddWipe(NewPicture(), kDissolvePattern, c);
  presentNow = 1;
  return c + 1 >= kDissolveTicks;
}

void AddColumn(TOstrel& renderer, int slot, int x, int width, float opacity) {
  renderer.AddImagePart(x, 0, slot, x, 0, width, kFrameHeight, opacity, kNormalBlend, 0);
}

bool SweepTick(TOstrel& renderer, TSoundManager& sound, int32_t& counter, uint8_t& presentNow) {
  const int32_t c = counter++;
  DrawCaptureOver(renderer, sound, 1, 1.0f);
  const int fresh = NewPicture();
  const int w = c * kSweepWidth / kSweepSteps - kSweepEdge;
  if (w > 0) {
    const int whole = kSweepColumn * (w / kSweepColumn);
    for (int x = 0; x < whole; x += kSweepColumn) AddColumn(renderer, fresh, x, kSweepColumn, 1.0f);
    if (w > whole) AddColumn(renderer, fresh, whole, w - whole, 1.0f);
  }
  // The soft edge; its columns off either side of the frame show nothing.
  for (int k = 0; k < kSweepEdge; ++k) {
    const float opacity = 1.0f - static_cast<float>(k) / static_cast<float>(kSweepEdge);
    if (w + k >= 0 && w + k < kFrameWidth) AddColumn(renderer, fresh, w + k, 1, opacity);
  }
  presentNow = 1;
  return c + 1 >= kSweepTicks;
}

bool MosaicTick(TOstrel& renderer, int32_t& counter, uint8_t& presentNow) {
  const int32_t c = counter++;
  const int old = OldPicture();
  if (c < kMosaicTurn) {
    renderer.Mosaic(old, old, c, 1);
  } else {
    renderer.Mosaic(old, NewPicture(), 0, kMosaicTicks - c);
  }
  // The height grows by a row a tick, so that every tick's cue differs from the last.
  renderer.AddImagePart(0, 0, old, 0, 0, kFrameWidth, kFrameHeight + c, 1.0f, kNormalBlend, 0);
  presentNow = 1;
  return c + 1 >= kMosaicTicks;
}

// The split and the slide show at once only on their first and last ticks.
void FirstAndLastOnly(int32_t c, bool last, uint8_t& presentNow) {
  presentNow = (c == 0 || last) ? 1 : 0;
}

bool SplitTick(TOstrel& renderer, TSoundManager& sound, int32_t& counter, uint8_t& presentNow) {
  const int32_t c = counter++;
  const int half = kFrameWidth / 2;
  const int d = kSplitStep * c;
  DrawCaptureOver(renderer, sound, 0, 1.0f);
  renderer.AddImagePart(0, 0, OldPicture(), d, 0, half - d, kFrameHeight, 1.0f, kNormalBlend, 0);
  renderer.AddImagePart(half + d, 0, OldPicture(), half, 0, half - d, kFrameHeight, 1.0f,
                        kNormalBlend, 0);
  const bool last = c + 1 >= kSplitAndSlideTicks;
  FirstAndLastOnly(c, last, presentNow);
  return last;
}

bool SlideUpTick(TOstrel& renderer, TSoundManager& sound, int32_t& counter, uint8_t& presentNow) {
  const int32_t c = counter++;
  const int d = kSlideStep * c;
  DrawCaptureOver(renderer, sound, 0, 1.0f);
  renderer.AddImagePart(0, 0, OldPicture(), 0, d, kFrameWidth, kFrameHeight - d, 1.0f, kNormalBlend,
                        0);
  const bool last = c + 1 >= kSplitAndSlideTicks;
  FirstAndLastOnly(c, last, presentNow);
  return last;
}

// A frame that cannot be read is asked for through the file-error prompt; when the player
// goes on, its slot stays empty.
void LoadMaskFrames(TOstrel& renderer, int32_t type) {
  const char* name = kMaskNames[type - kFirstMaskAnimation];
  for (int i = 0; i < kMaskFrameCount; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s_%05d.sg", name, i);
    const int slot = kFirstMaskFrameSlot + i;
    const auto bytes = ReadArchiveEntry(kMaskArchive, entry, true);
    if (bytes) {
      renderer.LoadSlot(slot, *bytes);
    } else {
      renderer.ReleaseSlot(slot);
    }
  }
}

bool MaskAnimationTick(TOstrel& renderer, TSoundManager& sound, int32_t type, int32_t& counter,
                       uint8_t& presentNow) {
  const int32_t c = counter++;
  if (c == 0) LoadMaskFrames(renderer, type);
  if (c == 0 || c % 3 == 1 || c >= kMaskFrameCount) presentNow = 1;
  if (c >= kMaskFrameCount) {
    ReleaseMaskFrames(renderer);
    DrawCaptureOver(renderer, sound, 0, 1.0f);
    return true;
  }
  // A missing frame draws no rule step this tick: the old picture shows.
  const bool cut =
      renderer.RuleTransition(kRuleResultSlot, NewPicture(), kFirstMaskFrameSlot + c, 0, 255);
  DrawCaptureOver(renderer, sound, 1, 1.0f);
  if (cut) renderer.AddImage(0, 0, kRuleResultSlot, 1.0f, kNormalBlend, c);
  return false;
}

// --- the two wait modes

float GameVariable(int index) { return Game().Variables.Floats()[static_cast<size_t>(index)]; }

void LeaveTo(TTick& tick, int32_t mode) {
  gWaitMode = mode;
  tick.again = true;
}

// The background kind blocks under OLSync, with the game's switch, or when the next picture
// instruction would change the picture again (or wait for this transition).
bool BlocksScript(const TTick& tick) {
  if (tick.settings.OLSync != 0 || GameVariable(kBlockingTransitions) != 0.0f) return true;
  const auto next = NextPictureInstruction();
  return next && ContinuesTransition(next->Opcode());
}

void WaitTransitionStartMode(TTick& tick) {
  const bool still = Game().Scene.AllStill();
  gTransitionLength =
      TransitionLengthFor(GameVariable(still ? kStillTransitionSeconds : kMovingTransitionSeconds));
  gSceneCaptured = 0;
  if (still) RecaptureScene(tick.renderer);
  gTransitionStep = 0;
  gInterpreter.TransitionType = EffectiveTransitionType(gInterpreter.TransitionType);
  const int32_t next = gInterpreter.NextWaitMode;
  if (IsSkipping(tick) && gForcedAuto == 0) return LeaveTo(tick, next);
  tick.presentNow = 1;
  const int32_t type = gInterpreter.TransitionType;
  if (tick.settings.NoWipe != 0 || type == kCut) return LeaveTo(tick, next);
  if (IsBackgroundKind(type) && !BlocksScript(tick)) {
    gTransitionStep = 1;
    return LeaveTo(tick, next);
  }
  gInterpreter.WaitCounter = 0;
  LeaveTo(tick, WaitTransition);
}

bool BrokenOff(TTick& tick) {
  return WaitClicked(tick) || WaitRightClicked(tick) || WaitWheelAdvance(tick) || IsSkipping(tick);
}

// While something moves the new picture follows it; a capture taken while it moved is
// taken once more when the scene has come to rest, so the transition ends on the scene at
// rest rather than one step before it.
void WaitTransitionMode(TTick& tick) {
  if (!Game().Scene.AllStill() || gCaptureState.NewPictureMoving) RecaptureScene(tick.renderer);
  gInterpreter.BlockInputActions = 1;
  const bool ended =
      DrawTransitionTick(tick.renderer, tick.sound, gInterpreter.WaitCounter, tick.presentNow);
  if (!ended && !BrokenOff(tick)) return;
  if (IsMaskAnimation(gInterpreter.TransitionType)) ReleaseMaskFrames(tick.renderer);
  // A background transition made blocking is over with it, not stepped again behind.
  gTransitionStep = 0;
  gWaitMode = gInterpreter.NextWaitMode;
  tick.presentNow = 1;
}

constexpr TWaitModeHandler kTransitionWaits[] = {
    {WaitTransitionStart, WaitTransitionStartMode},
    {WaitTransition, WaitTransitionMode},
};

}  // namespace

int32_t EffectiveTransitionType(int32_t type) {
  if (type == kRuleMaskTransition || (type >= kCut && type <= kLastNumberedType)) return type;
  return kCrossfade;
}

int32_t TransitionLengthFor(float seconds) {
  if (!(seconds > 0.0f)) return kDefaultTransitionLength;
  return SaturateToInt(std::ceil(seconds * kTicksPerSecond));
}

bool IsBackgroundKind(int32_t type) {
  return type == kCrossfade || type == kRuleMaskTransition ||
         (type >= kSoftWipeDown && type <= kSoftWipeLeft);
}

bool DrawTransitionTick(TOstrel& renderer, TSoundManager& sound, int32_t& counter,
                        uint8_t& presentNow) {
  const int32_t type = EffectiveTransitionType(gInterpreter.TransitionType);
  if (const TWipeType* wipe = FindWipe(type)) {
    return WipeTick(renderer, sound, *wipe, counter, presentNow);
  }
  if (IsMaskAnimation(type)) return MaskAnimationTick(renderer, sound, type, counter, presentNow);
  switch (type) {
    case kSlowCrossfade:
      return StepTick(renderer, sound, kSlowCrossfadeTicks, counter, presentNow);
    case kDissolve:
      return DissolveTick(renderer, sound, counter, presentNow);
    case kSweep:
      return SweepTick(renderer, sound, counter, presentNow);
    case kMosaic:
      return MosaicTick(renderer, counter, presentNow);
    case kSplit:
      return SplitTick(renderer, sound, counter, presentNow);
    case kSlideUp:
      return SlideUpTick(renderer, sound, counter, presentNow);
    default:
      return StepTick(renderer, sound, gTransitionLength, counter, presentNow);
  }
}

// Only the slots that hold a frame: a compositor with fewer slots has none to free.
void ReleaseMaskFrames(TOstrel& renderer) {
  for (int i = 0; i < kMaskFrameCount; ++i) {
    int width = 0, height = 0;
    renderer.GetSlotSize(kFirstMaskFrameSlot + i, width, height);
    if (width > 0 || height > 0) renderer.ReleaseSlot(kFirstMaskFrameSlot + i);
  }
}

std::span<const TWaitModeHandler> TransitionWaits() { return kTransitionWaits; }
