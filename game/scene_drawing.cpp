// Each tick's scene: the characters' blinks and mouths, then the scene or one step of the
// transition running behind the script; and the captures the transitions blend between.
#include "game/scene_drawing.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "foundation/random.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/voices.h"
#include "graphics/compositor.h"
#include "graphics/image_slot.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"

TCaptureState gCaptureState;

namespace {

constexpr float kBandGamma = 2.0f;
constexpr float kLeftBandGamma = 0.5f;
constexpr float kStepExponent = 0.5f;
// Level of the mean of the voice stream's channels.
constexpr int kMeanOfChannels = -1;
constexpr size_t kLipSyncLetters = 3;

// Who speaks now: the level of the voice channel used last and the name of the voice
// playing.
float VoiceLevel(TSoundManager& sound) { return VoiceStreamLevel(sound, CurrentVoiceStream()); }

// "KUCHIPAKU-" and the first three letters of the voice's name, upper-cased.
std::string MouthSequence(std::string_view voiceName) {
  std::string name = kMouthSequencePrefix;
  for (const char c : voiceName.substr(0, kLipSyncLetters)) {
    name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return name;
}

void PlayOnceOnSprite(TAnimatedGraphic& sprite, std::string_view sequence) {
  sprite.SelectSequence(sequence);
  sprite.QueueSequence("");
}

void DrawLiveScene(TOstrel& renderer, uint8_t* presentNow) {
  bool present = false;
  Game().Scene.Draw(renderer, 0, 0, &present, false);
  if (present && presentNow != nullptr) *presentNow = 1;
}

void SetRowsOpacity(TOstrel& renderer, int slot, int y, int height, float opacity) {
  if (height > 0) renderer.SetSlotOpacity(slot, 0, y, kFrameWidth, height, opacity);
}

void SetColumnsOpacity(TOstrel& renderer, int slot, int x, int width, float opacity) {
  if (width > 0) renderer.SetSlotOpacity(slot, x, 0, width, kFrameHeight, opacity);
}

// The soft-edged wipes: the old picture made transparent where the new one shows, a soft
// band at the moving edge, and the changed rectangle redrawn.
void DrawSoftWipe(TOstrel& renderer, int32_t type, float t, int32_t progress, int32_t total) {
  const int old = CaptureSlot(1);
  const int y = static_cast<int>(t * kFrameHeight);
  const int h = (total + kFrameHeight - 1) / total;
  const int x = static_cast<int>(t * kFrameWidth);
  const int w = (total + kFrameWidth - 1) / total;
  switch (type) {
    case kSoftWipeDown:
      SetRowsOpacity(renderer, old, 0, y, 0.0f);
      renderer.FadeSlotVertical(old, 0, y, kFrameWidth, h, 0.0f, 1.0f, kBandGamma, true, true);
      renderer.AddRefresh(0, 0, kFrameWidth, y + h, progress);
      break;
    case kSoftWipeUp:
      SetRowsOpacity(renderer, old, kFrameHeight - y, y, 0.0f);
      renderer.FadeSlotVertical(old, 0, kFrameHeight - h - y, kFrameWidth, h, 1.0f, 0.0f,
                                kBandGamma, true, true);
      renderer.AddRefresh(0, kFrameHeight - h - y, kFrameWidth, y + h, progress);
      break;
    case kSoftWipeRight:
      SetColumnsOpacity(renderer, old, 0, x, 0.0f);
      renderer.FadeSlotHorizontal(old, x, 0, w, kFrameHeight, 0.0f, 1.0f, kBandGamma, true, true);
      renderer.AddRefresh(0, 0, x + w, kFrameHeight, progress);
      break;
    default:
      SetColumnsOpacity(renderer, old, kFrameWidth - x, x, 0.0f);
      renderer.FadeSlotHorizontal(old, kFrameWidth - w - x, 0, w, kFrameHeight, 1.0f, 0.0f,
                                  kLeftBandGamma, true, true);
      renderer.AddRefresh(kFrameWidth - w - x, 0, x + w, kFrameHeight, progress);
      break;
  }
}

// The old picture cut by the rule mask into the result slot; false without a usable mask.
bool DrawRuleStep(TOstrel& renderer, int32_t progress, int32_t total) {
  const TRuleWindow window = RuleWindow(progress, total);
  if (!renderer.RuleTransition(kRuleResultSlot, CaptureSlot(1), kRuleMaskSlot, window.low,
                               window.high)) {
    return false;
  }
  renderer.AddRefresh(0, 0, kFrameWidth, kFrameHeight, progress);
  renderer.AddImage(0, 0, kRuleResultSlot, 1.0f, 0, 0);
  return true;
}

bool IsSoftWipe(int32_t type) { return type >= kSoftWipeDown && type <= kSoftWipeLeft; }

uint64_t SlotSerial(TOstrel& renderer, int slot) {
  const TImageSlot* held = renderer.Slot(slot);
  return held != nullptr ? held->ContentSerial() : 0;
}

// Images and fills compose from their cues and the slots they name alone; a text or a wipe
// also draws on state the list does not show (fonts, the dissolve's order).
bool ComposesFromCuesAlone(const TCue& cue) {
  return cue.kind == CueImage || cue.kind == CueFill || cue.kind == CueRefresh;
}

// The render the list now built would make into the slot; no cues when it cannot be told
// from them alone.
TSceneRender DescribeRender(TOstrel& renderer, int slot, bool withAlpha) {
  TSceneRender render;
  const std::span<const TCue> cues = renderer.BuildingCues();
  if (!std::all_of(cues.begin(), cues.end(), ComposesFromCuesAlone)) return render;
  render.renderer = &renderer;
  render.slot = slot;
  render.withAlpha = withAlpha;
  render.cues.assign(cues.begin(), cues.end());
  for (const TCue& cue : cues) {
    if (cue.kind == CueImage) {
      render.named.emplace_back(cue.slot_or_layer, SlotSerial(renderer, cue.slot_or_layer));
    }
  }
  return render;
}

// Whether the capture slot still holds what the list now built would compose: the last
// render went there, nothing has changed the slot since, and the cues and every slot they
// name are as they were then.
bool StillRendered(TOstrel& renderer, int slot, bool withAlpha) {
  const TSceneRender& last = gCaptureState.LastRender;
  if (last.renderer != &renderer || last.slot != slot || last.withAlpha != withAlpha ||
      last.cues.empty() || SlotSerial(renderer, slot) != last.slotSerial) {
    return false;
  }
  const std::span<const TCue> cues = renderer.BuildingCues();
  if (!std::equal(cues.begin(), cues.end(), last.cues.begin(), last.cues.end(),
                  [](const TCue& a, const TCue& b) { return a.Equals(b); })) {
    return false;
  }
  return std::all_of(last.named.begin(), last.named.end(), [&](const auto& named) {
    return SlotSerial(renderer, named.first) == named.second;
  });
}

}  // namespace

float VoiceStreamLevel(TSoundManager& sound, int channel) {
  return sound.GetStreamLevel(channel, kMeanOfChannels);
}

int CaptureSlot(int which) { return (which ^ gCaptureToggle) + kFirstCaptureSlot; }

void AnimateCharacters(TSoundManager& sound) {
  TGraphicComponent& scene = Game().Scene;
  const int sprites = scene.LayerCount(kSpriteLayer);
  if (VoiceLevel(sound) < kSilentVoiceLevel) {
    for (int i = 0; i < sprites; ++i) {
      if (Random(kBlinkChance) == 0) PlayOnceOnSprite(scene.GetSprite(i), kBlinkSequence);
    }
    return;
  }
  const std::string& voiceName = gVoiceState.LipSyncName;
  if (voiceName.empty()) return;
  const std::string mouth = MouthSequence(voiceName);
  for (int i = 0; i < sprites; ++i) PlayOnceOnSprite(scene.GetSprite(i), mouth);
}

void DrawScene(TOstrel& renderer, TSoundManager& sound, uint8_t* presentNow, bool force) {
  AnimateCharacters(sound);
  if (gTransitionStep == 0) {
    DrawLiveScene(renderer, presentNow);
    return;
  }
  DrawTransitionStep(renderer, sound, gTransitionStep, gTransitionLength, presentNow, force);
  // Over once the step reaches the length; a length of 1 (or less) ends after one step.
  ++gTransitionStep;
  if (gTransitionStep >= gTransitionLength) gTransitionStep = 0;
}

void RenderSceneToCapture(TOstrel& renderer, bool withAlpha) {
  const int slot = gCaptureToggle + kFirstCaptureSlot;
  renderer.BeginCues(true);
  DrawLiveScene(renderer, nullptr);
  if (!StillRendered(renderer, slot, withAlpha)) {
    TSceneRender render = DescribeRender(renderer, slot, withAlpha);
    renderer.ComposeNow();
    renderer.CaptureScreen(slot, withAlpha);
    render.slotSerial = SlotSerial(renderer, slot);
    gCaptureState.LastRender = std::move(render);
  }
  renderer.BeginCues(true);
}

void CaptureScene(TOstrel& renderer, bool force) {
  if (!force && gSceneCaptured != 0) return;
  gTransitionStep = 0;
  gSceneCaptured = 1;
  RenderSceneToCapture(renderer, false);
  gCaptureToggle ^= 1;
  gCaptureState.NewPictureCaptured = false;
  gCaptureState.NewPictureMoving = false;
}

void RecaptureScene(TOstrel& renderer) {
  RenderSceneToCapture(renderer, false);
  gCaptureState.NewPictureCaptured = true;
  gCaptureState.NewPictureMoving = !Game().Scene.AllStill();
}

void ClearCaptureSurfaces(TOstrel& renderer) {
  renderer.ReleaseSlot(kFirstCaptureSlot);
  renderer.ReleaseSlot(kFirstCaptureSlot + 1);
  gCaptureState.NewPictureCaptured = false;
  gCaptureState.NewPictureMoving = false;
  gCaptureState.LastRender = TSceneRender{};
}

void DrawCaptureOver(TOstrel& renderer, TSoundManager&, int which, float opacity) {
  renderer.AddImage(0, 0, CaptureSlot(which), opacity, 0, 0);
}

TRuleWindow RuleWindow(int32_t progress, int32_t total) {
  if (total <= 0) return {255, 255};
  const int32_t half = total / 2;
  const int32_t quarter = total / 4;
  const float m =
      static_cast<float>(half + total) * static_cast<float>(progress) / static_cast<float>(total) -
      static_cast<float>(quarter);
  const float n = static_cast<float>(total);
  const float low = std::clamp((static_cast<float>(quarter) + m) / n, 0.0f, 1.0f);
  const float high = std::clamp((static_cast<float>(half) + m) / n, 0.0f, 1.0f);
  return {static_cast<int>(low * 255.0f), static_cast<int>(high * 255.0f)};
}

void DrawTransition(TOstrel& renderer, TSoundManager& sound, int32_t progress, int32_t total,
                    float exponent, uint8_t* presentNow, bool force) {
  const float t = total > 0 ? static_cast<float>(progress) / static_cast<float>(total) : 1.0f;
  const float e = std::pow(t, exponent);
  // The captured new picture only while it still stands as captured: taken at rest.
  if (Game().Scene.AllStill() && !force && gCaptureState.NewPictureCaptured &&
      !gCaptureState.NewPictureMoving) {
    DrawCaptureOver(renderer, sound, 0, 1.0f);
  } else {
    DrawLiveScene(renderer, presentNow);
  }
  const int32_t type = gInterpreter.TransitionType;
  if (IsSoftWipe(type) && total > 0) {
    DrawSoftWipe(renderer, type, t, progress, total);
    DrawCaptureOver(renderer, sound, 1, 1.0f);
    return;
  }
  if (type == kRuleMaskTransition && DrawRuleStep(renderer, progress, total)) return;
  DrawCaptureOver(renderer, sound, 1, 1.0f - e);
}

void DrawTransitionStep(TOstrel& renderer, TSoundManager& sound, int32_t progress, int32_t total,
                        uint8_t* presentNow, bool force) {
  DrawTransition(renderer, sound, progress, total, kStepExponent, presentNow, force);
}
