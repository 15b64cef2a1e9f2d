// The instructions that change the scene: backgrounds (with filters, pans and rule masks),
// sprites, effect layers, background animations and the viewport, with the transitions
// they start or join.
#include <algorithm>
#include <string>

#include "foundation/archive.h"
#include "foundation/settings.h"
#include "game/builtin_handlers.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/instruction_operands.h"
#include "game/scene_drawing.h"
#include "game/wait_modes.h"
#include "graphics/display_parameters.h"
#include "script/game_state.h"

namespace {

// Bit 2 (value 4) of gScriptFlags. While it is set, ChangeBackground shows pictures without
// marking them as seen.
constexpr int kNoCgMarks = 1 << 2;
// Has to equal kRuleMaskTransition, which DrawTransition compares with the transition type to
// choose the rule mask. With another value the mask would load but the step would be drawn as a
// plain fade.
constexpr int32_t kMaskTransition = 0x7FFF;
// DrawRuleStep reads its mask from this slot number, so the two must agree.
constexpr int kRuleMaskSlot = 232;
constexpr int kThreeSprites = 3;
// Sprite slots run from 0 to 31. OpClearSprites uses this bound when the script gives no count.
constexpr int kLastSpriteSlot = 31;
constexpr char kBackgroundArchive[] = "misc/bg.pk";
constexpr char kSpriteArchive[] = "misc/chr.pk";
constexpr char kEffectArchive[] = "misc/eff.pk";
constexpr char kFreeze[] = "FREEZE";

TGraphicComponent& Scene() { return Game().Scene; }

}  // namespace

// Reads a block of eight 4-byte operands, 32 bytes from at: four for tone, three for gamma and one
// for mirroring. Operands that follow the block therefore start at at + 32, which is where the
// callers' transition offsets come from (8 gives 40, 24 gives 56).
TDisplayParameters FilterBlockParameters(const TScriptInstruction& instruction, size_t at) {
  TDisplayParameters p;
  // One given operand switches the whole tone group on, and the rest take neutral values. With
  // just the middle colour set, low stays black, high stays white and noise stays 0.
  p.tone_on = !instruction.IsDefault(at) || !instruction.IsDefault(at + 4) ||
              !instruction.IsDefault(at + 8) || !instruction.IsDefault(at + 12);
  p.tone_low = static_cast<int32_t>(instruction.U32Or(at, 0x000000));
  p.tone_middle = static_cast<int32_t>(instruction.U32Or(at + 4, 0x808080));
  p.tone_high = static_cast<int32_t>(instruction.U32Or(at + 8, 0xFFFFFF));
  p.tone_noise = instruction.F32Or(at + 12, 0.0f);
  // Same rule as for tone: one given channel turns gamma on and the others stay at 1.0.
  p.gamma_on = !instruction.IsDefault(at + 16) || !instruction.IsDefault(at + 20) ||
               !instruction.IsDefault(at + 24);
  p.gamma_red = instruction.F32Or(at + 16, 1.0f);
  p.gamma_green = instruction.F32Or(at + 20, 1.0f);
  p.gamma_blue = instruction.F32Or(at + 24, 1.0f);
  // Bit 0 mirrors horizontally and bit 1 vertically, so 3 does both and an omitted operand does
  // neither.
  const uint32_t mirror = instruction.U32Or(at + 28, 0);
  p.mirror_horizontally = (mirror & 1) != 0;
  p.mirror_vertically = (mirror & 2) != 0;
  return p;
}

namespace {

// An archive and entry pair of a picture name: "archive:entry" picks another archive; the
// loader adds the picture's extension.
void LoadPicture(TTick& tick, TAnimatedGraphic& object, const char* archive,
                 const std::string& name, const TDisplayParameters* params,
                 const TSettings* settings) {
  // Working copies, because the call may replace both the archive and the entry; the caller's name
  // stays as the script wrote it.
  std::string a = archive;
  std::string entry = name;
  NormaliseArchiveName(a, entry, "");
  object.LoadFile(tick.renderer, duzaz::TString(std::string_view(a)),
                  duzaz::TString(std::string_view(entry)), params, settings);
}

// --- backgrounds

struct TBackgroundChange {
  std::string name;
  // Empty means no filter: the loader is then handed a null pointer.
  std::optional<TDisplayParameters> params;
  // Forces a fresh capture even if one was already taken, and puts the pan's wait down as the next
  // wait mode.
  bool pan = false;
  bool keepSprites = false;
  // Empty means that no position is set after loading.
  std::optional<std::pair<int, int>> position;
  int32_t transition = 0;
};

// The order matters. CaptureScene draws the live scene as the old picture, so it must run after
// the windows are cleared and before the background, its position or the sprites change; otherwise
// the transition would blend from a picture already altered. Without a pan, a capture already held
// is kept, so several changes in a row share the same starting picture.
void ChangeBackground(TTick& tick, const TBackgroundChange& change) {
  ClearWindows();
  CaptureScene(tick.renderer, change.pan);
  // Marked under the name as the script gives it, before an archive prefix is split off.
  if ((gScriptFlags & kNoCgMarks) == 0) GameHost().MarkCgSeen(change.name);
  TAnimatedGraphic& background = Scene().GetBackground(0);
  LoadPicture(tick, background, kBackgroundArchive, change.name,
              change.params ? &*change.params : nullptr, &tick.settings);
  background.QueueSequence(kFreeze);
  if (change.position) background.SetPosition(change.position->first, change.position->second);
  if (!change.keepSprites) Scene().ReleaseSprites(tick.renderer);
  StartTransition(change.transition);
  // Goes into the next mode rather than gWaitMode, leaving the current mode to the transition just
  // started.
  if (change.pan) gInterpreter.NextWaitMode = WaitPanDelay;
}

// Backgrounds loaded through the other opcodes, pans and masks included, release the sprites.
bool KeepsSprites(uint16_t opcode) {
  return opcode == static_cast<uint16_t>(TScriptOpcode::OpBackgroundKeepSprites) ||
         opcode == static_cast<uint16_t>(TScriptOpcode::OpBackgroundFilterKeepSprites);
}

// Serves three opcodes with one layout: name at 4, transition at 8. The position at 12 and 16 is
// read for OpBackgroundAt alone, since the other two do not use these operands.
void OpBackground(TTick& tick, const TScriptInstruction& instruction) {
  TBackgroundChange change;
  change.name = OperandName(instruction, 4);
  change.keepSprites = KeepsSprites(instruction.Opcode());
  change.transition = static_cast<int32_t>(instruction.U32(8));
  if (instruction.Opcode() == static_cast<uint16_t>(TScriptOpcode::OpBackgroundAt)) {
    change.position = std::pair{instruction.S32(12), instruction.S32(16)};
  }
  ChangeBackground(tick, change);
}

// The filter block fills bytes 8 to 39, which moves the transition to 40 and the position to 44
// and 48.
void OpBackgroundFilter(TTick& tick, const TScriptInstruction& instruction) {
  TBackgroundChange change;
  change.name = OperandName(instruction, 4);
  change.params = FilterBlockParameters(instruction, 8);
  change.keepSprites = KeepsSprites(instruction.Opcode());
  change.transition = static_cast<int32_t>(instruction.U32(40));
  if (instruction.Opcode() == static_cast<uint16_t>(TScriptOpcode::OpBackgroundFilterAt)) {
    change.position = std::pair{instruction.S32(44), instruction.S32(48)};
  }
  ChangeBackground(tick, change);
}

// The start is read from the same operands, 8 and 10, that PanBackground uses as the background's
// position, so the pan begins where the picture already stands. Both times are converted to ticks.
void StorePan(const TScriptInstruction& instruction) {
  TWaitParameters& p = gWaitParameters;
  p.PanStartX = instruction.S16(8);
  p.PanStartY = instruction.S16(10);
  p.PanEndX = instruction.S16(12);
  p.PanEndY = instruction.S16(14);
  p.PanDelay = DurationTicks(instruction.F32(16));
  p.PanDuration = DurationTicks(instruction.F32(20));
}

// transitionAt differs because the filter block, when there is one, lies between the pan operands
// and the transition: 24 without it, 24 + 32 = 56 with it.
void PanBackground(TTick& tick, const TScriptInstruction& instruction,
                   std::optional<TDisplayParameters> params, size_t transitionAt) {
  TBackgroundChange change;
  change.name = OperandName(instruction, 4);
  change.params = params;
  change.pan = true;
  change.position = std::pair{instruction.S16(8), instruction.S16(10)};
  change.transition = static_cast<int32_t>(instruction.U32(transitionAt));
  ChangeBackground(tick, change);
  // Storing the pan after the change is early enough, as ChangeBackground has merely noted the pan
  // as the next wait mode.
  StorePan(instruction);
}

void OpBackgroundPan(TTick& tick, const TScriptInstruction& instruction) {
  PanBackground(tick, instruction, std::nullopt, 24);
}

void OpBackgroundPanFilter(TTick& tick, const TScriptInstruction& instruction) {
  PanBackground(tick, instruction, FilterBlockParameters(instruction, 24), 56);
}

// The type is fixed, so the second operand names the mask picture instead of a transition. If the
// mask turns out unusable, DrawTransition falls back to fading the old picture out.
void OpBackgroundMask(TTick& tick, const TScriptInstruction& instruction) {
  TBackgroundChange change;
  change.name = OperandName(instruction, 4);
  change.transition = kMaskTransition;
  ChangeBackground(tick, change);
  LoadSgImage(tick.renderer, kRuleMaskSlot, "trans/" + OperandName(instruction, 8));
}

// --- sprites and effect layers

void BeginLayerChange(TTick& tick) {
  // Must come before a layer is touched, as the capture draws the scene as it stands. It is not
  // forced: while gSceneCaptured is set, further layer changes keep the first capture and so blend
  // from the same old picture.
  ClearWindows();
  CaptureScene(tick.renderer, false);
}

// No transition: the change cannot be seen, and the script runs on in this tick.
void SkipTransition(TTick& tick) {
  // Dropping the mark lets the next change take its own capture; left set, that change would blend
  // from this outdated one.
  gSceneCaptured = 0;
  tick.again = true;
}

// Sprites load without the settings that backgrounds pass along.
void LoadSprite(TTick& tick, int slot, const std::string& name, const TDisplayParameters* params) {
  LoadPicture(tick, Scene().GetSprite(slot), kSpriteArchive, name, params, nullptr);
}

// Slot and transition share one 4-byte operand as two 16-bit halves, at 4 and 6.
void OpSprite(TTick& tick, const TScriptInstruction& instruction) {
  BeginLayerChange(tick);
  LoadSprite(tick, instruction.U16(4), OperandName(instruction, 8), nullptr);
  JoinOrStartTransition(tick, instruction.U16(6));
}

void OpSpriteFilter(TTick& tick, const TScriptInstruction& instruction) {
  BeginLayerChange(tick);
  const TDisplayParameters params = FilterBlockParameters(instruction, 12);
  LoadSprite(tick, instruction.U16(4), OperandName(instruction, 8), &params);
  JoinOrStartTransition(tick, instruction.U16(6));
}

void OpSprites3(TTick& tick, const TScriptInstruction& instruction) {
  BeginLayerChange(tick);
  for (int slot = 0; slot < kThreeSprites; ++slot) {
    // Slots 0, 1 and 2 take their names from 4, 8 and 12, which leaves the transition at 16.
    const size_t at = 4 + 4 * static_cast<size_t>(slot);
    // An omitted name empties its slot; it does not keep the sprite that was there.
    if (instruction.IsDefault(at)) {
      Scene().GetSprite(slot).Release(tick.renderer);
    } else {
      LoadSprite(tick, slot, OperandName(instruction, at), nullptr);
    }
  }
  JoinOrStartTransition(tick, static_cast<int32_t>(instruction.U32(16)));
}

void OpSpriteChange(TTick& tick, const TScriptInstruction& instruction) {
  BeginLayerChange(tick);
  const int slot = instruction.U16(4);
  if (instruction.IsDefault(8)) {
    Scene().GetSprite(slot).Release(tick.renderer);
  } else {
    LoadSprite(tick, slot, OperandName(instruction, 8), nullptr);
    // Visibility can be asked only once the new picture is loaded. The release branch has no such
    // test and goes on to the transition.
    if (!Scene().GetSprite(slot).IsVisible(tick.renderer)) return SkipTransition(tick);
  }
  JoinOrStartTransition(tick, static_cast<int32_t>(instruction.U32(12)));
}

void OpClearSprites(TTick& tick, const TScriptInstruction& instruction) {
  BeginLayerChange(tick);
  const int first = instruction.U16(4);
  // Without a count, clearing runs to the last slot: first = 5 gives 31 + 1 - 5 = 27 sprites,
  // slots 5 to 31. A count of 0 or less releases nothing and ends in SkipTransition.
  const int count = instruction.IsDefault(6) ? kLastSpriteSlot + 1 - first : instruction.S16(6);
  bool anyVisible = false;
  for (int i = 0; i < count; ++i) {
    TAnimatedGraphic& sprite = Scene().GetSprite(first + i);
    // Asked before the release, after which the sprite could no longer tell whether the player saw
    // it.
    anyVisible = anyVisible || sprite.IsVisible(tick.renderer);
    sprite.Release(tick.renderer);
  }
  if (!anyVisible) return SkipTransition(tick);
  JoinOrStartTransition(tick, static_cast<int32_t>(instruction.U32(8)));
}

void OpEffectLayer(TTick& tick, const TScriptInstruction& instruction) {
  BeginLayerChange(tick);
  TAnimatedGraphic& effect = Scene().GetEffect(instruction.U16(4));
  if (instruction.IsDefault(8)) {
    effect.Release(tick.renderer);
  } else {
    LoadPicture(tick, effect, kEffectArchive, OperandName(instruction, 8), nullptr, nullptr);
    effect.QueueSequence(kFreeze);
  }
  JoinOrStartTransition(tick, instruction.U16(6));
}

// An omitted time means one second.
float MoveSeconds(const TScriptInstruction& instruction, size_t at) {
  return instruction.F32Or(at, 1.0f);
}

// The three moves take no capture and start no transition or wait: the sprite is set going and the
// script runs on. OpWaitSprites is the instruction that waits for it.
void OpSpriteMove(TTick&, const TScriptInstruction& instruction) {
  Scene()
      .GetSprite(instruction.U16(4))
      .MoveTo(instruction.S16(8), instruction.S16(10), DurationTicks(MoveSeconds(instruction, 12)));
}

void OpSpriteMoveX(TTick&, const TScriptInstruction& instruction) {
  Scene()
      .GetSprite(instruction.U16(4))
      .MoveToX(instruction.S16(6), DurationTicks(MoveSeconds(instruction, 8)));
}

void OpSpriteMoveY(TTick&, const TScriptInstruction& instruction) {
  Scene()
      .GetSprite(instruction.U16(4))
      .MoveToY(instruction.S16(6), DurationTicks(MoveSeconds(instruction, 8)));
}

void OpWaitSprites(TTick&, const TScriptInstruction& instruction) {
  // With nothing moving, no wait is entered and the counter is left untouched.
  if (!Scene().AnyMoving()) return;
  gInterpreter.WaitCounter = instruction.S16(4);
  gWaitMode = WaitSpriteAnimations;
}

// Works on the picture already loaded, so there is no capture and no transition.
void OpBgAnimation(TTick&, const TScriptInstruction& instruction) {
  ClearWindows();
  TAnimatedGraphic& background = Scene().GetBackground(0);
  background.SelectSequence(OperandName(instruction, 4));
  const std::string queued = OperandName(instruction, 8);
  background.QueueSequence(queued.c_str());
}

void OpWaitBgAnimation(TTick& tick, const TScriptInstruction& instruction) {
  // When skipping at speed 0 the animation is not waited for: the tick is flagged and the wait
  // mode stays as it was.
  if (IsSkipping(tick) && tick.settings.SkipSpeed == 0) {
    *tick.noWait = 1;
    return;
  }
  gWaitParameters.AnimationExtraTicks = static_cast<int32_t>(instruction.U32Or(4, 0));
  gWaitMode = WaitBgAnimation;
}

// --- viewport

struct TBounds {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// All four -1: the bounds are all 0.
TBounds ViewportBounds(const TScriptInstruction& instruction) {
  // A partly omitted set does not count as none; its operands are then read as they are, defaults
  // included.
  const bool none = instruction.IsDefault(4) && instruction.IsDefault(8) &&
                    instruction.IsDefault(12) && instruction.IsDefault(16);
  if (none) return {};
  return {instruction.S32(4), instruction.S32(8), instruction.S32(12), instruction.S32(16)};
}

void SetViewport(TTick& tick, const TBounds& b) {
  // If the next picture instruction continues a transition, the view under the old bounds is
  // captured first, so that the jump to the new ones is blended too. Otherwise the new bounds
  // simply apply.
  const auto next = NextPictureInstruction();
  if (next && ContinuesTransition(next->Opcode())) CaptureScene(tick.renderer, false);
  Scene().SetScrollBounds(b.x0, b.y0, b.x1, b.y1);
}

void OpViewport(TTick& tick, const TScriptInstruction& instruction) {
  SetViewport(tick, ViewportBounds(instruction));
}

void OpViewportMove(TTick& tick, const TScriptInstruction& instruction) {
  const TBounds b = ViewportBounds(instruction);
  int x = 0, y = 0;
  Scene().GetScroll(x, y);
  const int32_t ticks = DurationTicks(instruction.F32Or(20, 0.5f));
  // The bounds are inclusive. A scroll position already within them needs no movement, so the new
  // bounds are set at once, as they are for a duration of 0 ticks.
  const bool outside = x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1;
  if (!outside || ticks == 0) return SetViewport(tick, b);
  TWaitParameters& p = gWaitParameters;
  p.ViewportStartX = x;
  p.ViewportStartY = y;
  // The target is the nearest point inside the bounds, each axis on its own. With x bounds 200 to
  // 400, a scroll of 100 goes to 200, 500 goes to 400 and 300 stays.
  p.ViewportTargetX = x < b.x0 ? b.x0 : std::min(x, b.x1);
  p.ViewportTargetY = y < b.y0 ? b.y0 : std::min(y, b.y1);
  p.ViewportStep = 0;
  p.ViewportTicks = ticks;
  // On this path the scene's own bounds are not changed yet; the new ones are stored for the
  // viewport wait alongside the movement.
  p.BoundsX0 = b.x0;
  p.BoundsY0 = b.y0;
  p.BoundsX1 = b.x1;
  p.BoundsY1 = b.y1;
  gWaitMode = WaitViewport;
}

void OpTransitionContinue(TTick&, const TScriptInstruction&) {
  // Step 0 means that no transition runs behind the script, so there is nothing to wait for.
  if (gTransitionStep == 0) return;
  // The wait takes over at the step already reached: a transition at step 12 goes on from 12 and
  // does not start again.
  gInterpreter.WaitCounter = gTransitionStep;
  gInterpreter.NextWaitMode = WaitNone;
  gWaitMode = WaitTransition;
}

constexpr uint16_t Op(TScriptOpcode opcode) { return static_cast<uint16_t>(opcode); }

// An opcode may share its handler with others; OpBackground and OpBackgroundFilter look at the
// opcode again to tell their variants apart. A new variant therefore needs a row here and, if its
// operands differ, a case in the handler.
constexpr TOpcodeHandler kSceneInstructions[] = {
    {Op(TScriptOpcode::OpBackground), OpBackground},
    {Op(TScriptOpcode::OpBackgroundKeepSprites), OpBackground},
    {Op(TScriptOpcode::OpBackgroundAt), OpBackground},
    {Op(TScriptOpcode::OpBackgroundFilter), OpBackgroundFilter},
    {Op(TScriptOpcode::OpBackgroundFilterKeepSprites), OpBackgroundFilter},
    {Op(TScriptOpcode::OpBackgroundFilterAt), OpBackgroundFilter},
    {Op(TScriptOpcode::OpBackgroundPan), OpBackgroundPan},
    {Op(TScriptOpcode::OpBackgroundPanFilter), OpBackgroundPanFilter},
    {Op(TScriptOpcode::OpBackgroundMask), OpBackgroundMask},
    {Op(TScriptOpcode::OpSprite), OpSprite},
    {Op(TScriptOpcode::OpSpriteFilter), OpSpriteFilter},
    {Op(TScriptOpcode::OpSprites3), OpSprites3},
    {Op(TScriptOpcode::OpSpriteChange), OpSpriteChange},
    {Op(TScriptOpcode::OpClearSprites), OpClearSprites},
    {Op(TScriptOpcode::OpEffectLayer), OpEffectLayer},
    {Op(TScriptOpcode::OpSpriteMove), OpSpriteMove},
    {Op(TScriptOpcode::OpSpriteMoveX), OpSpriteMoveX},
    {Op(TScriptOpcode::OpSpriteMoveY), OpSpriteMoveY},
    {Op(TScriptOpcode::OpWaitSprites), OpWaitSprites},
    {Op(TScriptOpcode::OpBgAnimation), OpBgAnimation},
    {Op(TScriptOpcode::OpWaitBgAnimation), OpWaitBgAnimation},
    {Op(TScriptOpcode::OpViewport), OpViewport},
    {Op(TScriptOpcode::OpViewportMove), OpViewportMove},
    {Op(TScriptOpcode::OpTransitionContinue), OpTransitionContinue},
};

}  // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const TOpcodeHandler> SceneInstructions() { return kSceneInstructions; }
