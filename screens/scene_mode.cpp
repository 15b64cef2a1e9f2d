// The scene replay's grid, its return fade, and the replay request it hands the game.
#include "screens/scene_mode.h"

#include <string>

#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "graphics/compositor.h"
#include "screens/extras.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

// The state outlives the screen: leaving for a replay or for the title does not reset it, so a
// return from a replay finds the same buttons.
TSceneModeState gSceneMode;

namespace {

constexpr int kVoiceChannels[] = {0, 1};

// Entry k here, bit k of the list's masks and gSceneMode.Buttons[k] mean the same scene, so the 17
// entries must match the size of that array.
std::array<TButton, 17> gSceneButtonTable;
TButton gSceneBackButtonTable[1];

void DrawSceneGrid(TTick& tick) {
  TOstrel& renderer = tick.renderer;
  renderer.AddImage(0, 0, kExtrasBaseSlot, 1.0f, 0, 0);
  // The lists are updated before the thumbnails are drawn because the loop below reads HoverMask.
  for (TButtonList* list : {&gSceneButtons, &gSceneBackButton}) {
    list->ResetIfStale();
    list->Update(renderer, tick.sound, tick.input, tick.settings, tick.savesWritten);
  }
  for (size_t k = 0; k < gSceneMode.Buttons.size(); ++k) {
    if (!gSceneMode.Buttons[k].Unlocked) continue;
    const bool hovered = (gSceneButtons.HoverMask & (1u << k)) != 0;
    DrawThumbnail(renderer, kFirstSceneThumbnailSlot + static_cast<int>(k), static_cast<int>(k),
                  !hovered);
  }
}

void DrawReturnFade(TTick& tick) {
  if (!gSceneMode.ReturnFade) return;
  // StepFadeOver counts before it draws, so the first picture has opacity 1 - 1/15 and the
  // fifteenth 0; that tick, or a left press, clears the flag.
  gSceneMode.ReturnFade =
      StepFadeOver(tick, CaptureSlot(0), gSceneMode.FadeCounter, kSceneFadeTicks);
}

// The scene's label without a leading "/".
std::string ReplayLabel(const TExtraEntry& scene) {
  std::string_view key = scene.Key;
  // Only one slash goes: "/a" gives "a", but "//a" gives "/a".
  if (key.starts_with('/')) key.remove_prefix(1);
  return std::string(key);
}

// Returning ExtrasSceneModeReturn makes the next RunExtras reopen the grid with its return fade,
// while the filled result tells the game what to replay now. A locked button leaves both the state
// and the result as they were.
TExtrasState StartReplay(TTick& tick, int k, TExtrasResult& result) {
  const TSceneButtonState& button = gSceneMode.Buttons[static_cast<size_t>(k)];
  if (!button.Unlocked) return ExtrasSceneMode;
  tick.sound.PlayBankSound(0, kSoundSelect, 1.0f);
  Game().Scene.ReleaseAll(tick.renderer);
  gMusicComponent.FadeOutMusic(tick.sound, tick.settings, 0, kMusicFadeSeconds);
  result.Kind = TExtrasResultKind::ReplayScene;
  result.Label = ReplayLabel(GetScene(button.Scene));
  return ExtrasSceneModeReturn;
}

}  // namespace

TButtonList gSceneButtons{gSceneButtonTable};
TButtonList gSceneBackButton{gSceneBackButtonTable};

void OpenSceneMode(TTick& tick, bool first) {
  LoadExtrasScreenImages(tick.renderer, "scenemode");
  BuildThumbnailButtons(gSceneButtonTable, IsSceneUnlocked);
  gSceneBackButtonTable[0] = ExtrasBackButton(kSceneBackId);
  gSceneButtons.Reset();
  gSceneBackButton.Reset();
  // Only the first opening reads the page. After a replay the button states stay as that opening
  // left them.
  if (first) {
    LoadScenePage(tick.renderer, true);
    gSceneMode.ReturnFade = false;
    return;
  }
  for (const int channel : kVoiceChannels) tick.sound.FadeOutStream(channel, kReplayEndFadeSeconds);
  // The fade comes before PlayMusic so that it takes the replay's sound and not the title music
  // started next.
  gMusicComponent.FadeOutAll(tick.sound, tick.settings, kReplayEndFadeSeconds);
  gMusicComponent.PlayMusic(tick.sound, tick.settings, 0, kTitleMusic, kTitleMusicVolume, 0.0f,
                            0.0f);
  gSceneMode.ReturnFade = true;
  gSceneMode.FadeCounter = 0;
}

void LoadScenePage(TOstrel& renderer, bool /*forced*/) {
  // All 17 entries are cleared first, so those from kSceneCount on stay locked and are skipped
  // when drawing.
  for (size_t k = 0; k < gSceneMode.Buttons.size(); ++k) {
    gSceneMode.Buttons[k] = TSceneButtonState{};
    renderer.ReleaseSlot(kFirstSceneThumbnailSlot + static_cast<int>(k));
  }
  const std::span<const float> hsc = GameExtrasBanks().Hsc;
  for (int j = 0; j < kSceneCount; ++j) {
    TSceneButtonState& button = gSceneMode.Buttons[static_cast<size_t>(j)];
    const TExtraEntry& scene = GetScene(j);
    button.Shown = 1;
    button.Scene = j;
    // A negative FlagVar becomes a huge size_t here, so the one range check covers both ends of
    // the bank and leaves such a scene locked.
    const size_t flag = static_cast<size_t>(scene.FlagVar);
    // A NaN flag is not 0, so it counts as unlocked.
    if (flag >= hsc.size() || hsc[flag] == 0.0f) continue;
    button.Unlocked = 1;
    LoadSgImage(renderer, kFirstSceneThumbnailSlot + j, "misc/grp.pk:" + std::string(scene.Image));
  }
}

TExtrasState SceneModeFrame(TTick& tick, TExtrasResult& result) {
  tick.renderer.BeginCues(true);
  // The grid comes first: the fade has to lie on top of it, and the click masks read below come
  // from its list updates.
  DrawSceneGrid(tick);
  DrawReturnFade(tick);
  if (gSceneButtons.ClickedMask != 0) {
    // With several bits set the lowest wins, for example mask 0x14 starts button 2. A grid click
    // also takes precedence over the back button and a right press.
    const int k = LowestSetBit(gSceneButtons.ClickedMask);
    if (k < static_cast<int>(gSceneMode.Buttons.size())) return StartReplay(tick, k, result);
    return ExtrasSceneMode;
  }
  if (gSceneBackButton.ClickedMask != 0) return ExtrasTitle;
  if (RightPress(tick)) {
    tick.sound.PlayBankSound(0, kSoundBack, 1.0f);
    return ExtrasTitle;
  }
  return ExtrasSceneMode;
}

bool IsSceneUnlocked(TOstrel&, TSoundManager&, TSettings&, uint32_t id, const TInputState&) {
  const int k = LowestSetBit(id);
  // An id is one bit, so id 4 asks for Buttons[2]. The bound is tested first because a 32-bit id
  // can name more than 17 entries.
  return k < static_cast<int>(gSceneMode.Buttons.size()) &&
         gSceneMode.Buttons[static_cast<size_t>(k)].Unlocked;
}

void ResetSceneMode() {
  gSceneMode.Reset();
  gSceneBackButton.Reset();
  gSceneButtons.Reset();
}
