// The choice menu: opening it from a choice instruction (automatic save, greyed choices,
// previews, plates), each tick of the wait (hover, keys, press and release, preview fades,
// drawing) and the crossfade out of the preview picture once a choice is taken.
#include "game/choice_menu.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/archive.h"
#include "foundation/library/string.h"
#include "foundation/settings.h"
#include "game/backlog_viewer.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/message_window.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/scene_drawing.h"
#include "game/text_instructions.h"
#include "game/voices.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"

// Runs a choice menu as two wait modes. A choice instruction fills gSelectChoices and gSelectMenu
// and sets gWaitMode to WaitSelect; each tick of that wait then reads the input, moves the fades
// and draws scene, dimming, windows and plates, in that order. Taking a choice records it, jumps
// the script and sets WaitSelectDone, whose tick stops the voice, starts the crossfade if a
// preview picture was visible and clears the wait. The steps share the two globals, and just the
// first Count entries of gSelectChoices belong to the open menu.
std::array<TSelectChoice, kMaxChoices> gSelectChoices;
TSelectMenuState gSelectMenu;

namespace {

constexpr int kMenuCentreY = 480;
// ChoicePlateY and HoveredChoice use a literal 32 as half of this step; drawing and hit test drift
// apart unless all three change together.
constexpr int kPlateStep = 64;
constexpr int kChoiceTextLayer = 1;
constexpr int kChoicePitch = 32;
constexpr int kChoiceTextWidth = 16;
constexpr int kTextOffsetY = 14;
constexpr int kBaseSlot = 11, kHighlightSlot = 12, kPreselectSlot = 13;
constexpr int kTakeSound = 1, kMoveSound = 3, kOpenSound = 4;
constexpr int kGreyedLocal = 241;  // GLO[241]: the greyed choices as a bit mask
constexpr int kChosenLocal = 255;  // TMP[255]: the index of the choice taken
constexpr int kFramePositionLocal = 242;
constexpr int kAlignmentLocal = 245;
constexpr int kNoCgMarks = 1 << 2;
constexpr int32_t kCrossfade = 2;
constexpr char kPreviewArchive[] = "misc/bg.pk";

TScriptSystem& Scripts() { return Game().ScriptSystem; }

void PlaySystemSound(TTick& tick, int id) { tick.sound.PlayBankSound(0, id, 1.0f); }

// An index past the locals gives 0; a negative one turns into a huge size_t and is caught by the
// same test.
int32_t LocalInt(int index) {
  const std::span<const float> locals = Scripts().Locals();
  return static_cast<size_t>(index) < locals.size()
             ? SaturateToInt(locals[static_cast<size_t>(index)])
             : 0;
}

// May be null, so the caller tests it before reading or clearing the mask.
float* GreyedMaskVariable() {
  return Game().Variables.ResolveVariable(MakeVariableRef("GLO", kGreyedLocal));
}

// --- opening

void AutoSave(TTick& tick) {
  if (gAutoSaveCountdown != 0 || !CanSave() || !tick.settings.AutoSave) return;
  *tick.savesWritten = 1;
  QuickSave(tick.renderer);
}

void LoadPreviewPicture(TTick& tick, int k, const std::string& name) {
  std::string archive = kPreviewArchive;
  std::string entry = name;
  NormaliseArchiveName(archive, entry, "");
  // The mark gets the name as the script wrote it, not the normalised entry.
  if ((gScriptFlags & kNoCgMarks) == 0) GameHost().MarkCgSeen(name);
  TAnimatedGraphic& overlay = Game().Scene.GetOverlay(k);
  overlay.LoadFile(tick.renderer, duzaz::TString(std::string_view(archive)),
                   duzaz::TString(std::string_view(entry)), nullptr, nullptr);
  // Starts invisible; from here on FadePreviews derives the alpha from the choice's Fade.
  overlay.SetAlpha(0.0f);
  // Choice k uses scene overlay k. The field stays -1 for a choice without a picture, and
  // FadePreviews skips it on that value.
  gSelectChoices[static_cast<size_t>(k)].Overlay = k;
}

// The preview window is made as a message window is: a layout row for the text, the
// closing bracket and the name line for a speaker.
void SetUpPreviewWindow(TTick& tick, TSelectChoice& choice, const TTextCells& message,
                        const std::optional<TTextCells>& speaker) {
  const int row = ChooseMessageLayout(tick.settings, Scripts().Locals(), message);
  const TWindowLayout* layout = GetWindowLayout(row);
  // On either failure HasPreview stays 0, so selecting this choice never makes it the shown
  // preview.
  if (layout == nullptr ||
      !choice.Preview.Setup(layout->Width, layout->Lines, row, LocalInt(kFramePositionLocal),
                            LocalInt(kAlignmentLocal), layout->TextLayer, choice.Read != 0, 0)) {
    return;
  }
  choice.Preview.SetCells(message);
  if (speaker) {
    // The bracket has to be appended before Layout below, which breaks the text into lines as it
    // stands then.
    choice.Preview.AppendBytes(kClosingBracket);
    choice.Preview.NameLine.SetCells(*speaker);
    choice.Preview.NameLine.Layout(tick.settings);
    // The name is whole from the start; only the message is revealed bit by bit, in DrawWindows.
    choice.Preview.NameLine.Reveal(INT_MAX);
  }
  choice.Preview.Layout(tick.settings);
  choice.Preview.PrerenderGlyphs(tick.renderer);
  choice.HasPreview = 1;
}

std::optional<TTextCells> TextOperand(const TScriptInstruction& instruction, size_t at) {
  if (instruction.IsDefault(at)) return std::nullopt;
  return Scripts().TextAt(instruction.U32(at));
}

// A default operand and a name that is not found both give an empty string, so callers need just
// one test.
std::string NameOperand(const TScriptInstruction& instruction, size_t at) {
  if (instruction.IsDefault(at)) return {};
  const auto name = Scripts().NameAt(instruction.U32(at));
  return name ? std::string(*name) : std::string();
}

// Picture, message and voice are independent of each other; a speaker is read only when there is a
// message to go with it.
void SetUpPreview(TTick& tick, const TScriptInstruction& instruction, const TChoiceOperands& ops,
                  int k) {
  TSelectChoice& choice = gSelectChoices[static_cast<size_t>(k)];
  const std::string picture = NameOperand(instruction, ops.At(k, TChoiceOperands::kPicture));
  if (!picture.empty()) LoadPreviewPicture(tick, k, picture);
  if (const auto message = TextOperand(instruction, ops.At(k, TChoiceOperands::kMessage))) {
    SetUpPreviewWindow(tick, choice, *message,
                       TextOperand(instruction, ops.At(k, TChoiceOperands::kSpeaker)));
  }
  choice.PreviewVoice = NameOperand(instruction, ops.At(k, TChoiceOperands::kVoice));
}

void SetUpChoiceText(TTick& tick, const TScriptInstruction& instruction, const TChoiceOperands& ops,
                     int k) {
  TSelectChoice& choice = gSelectChoices[static_cast<size_t>(k)];
  if (choice.Text.Allocate(kChoiceTextWidth, 1)) {
    choice.Text.SetCellsAndLayout(
        tick.settings, Scripts().TextAt(instruction.U32(ops.At(k, TChoiceOperands::kText))));
    // Layout ends with nothing revealed, and LineText reads the revealed bytes, so without this
    // call the plate would have no text.
    choice.Text.Reveal(INT_MAX);
    tick.renderer.PrepareText(kChoiceTextLayer, choice.Text.LineText(0));
  }
  // Set even when the text could not be allocated, so the choice still has somewhere to jump.
  choice.Target = instruction.U32(ops.At(k, TChoiceOperands::kTarget));
}

// Serves both choice instructions; they differ in the operand stride and in whether previews are
// set up.
void OpenMenu(TTick& tick, const TScriptInstruction& instruction) {
  const bool previews =
      instruction.Opcode() == static_cast<uint16_t>(TScriptOpcode::OpSelectPreview);
  const TChoiceOperands ops = ChoiceOperandsOf(instruction);
  // A menu without a choice could never be left: the script goes on past it.
  if (ops.Count == 0) {
    Scripts().Error("選択肢のない選択命令です");
    return;
  }
  // Comes before the greyed mask is read and cleared below, so the save is made while the mask is
  // still set.
  AutoSave(tick);
  gSelectMenu = TSelectMenuState{};
  gSelectMenu.ChoiceId = ops.Id;
  gSelectMenu.Count = ops.Count;
  ScrollBacklogToNewest();
  // The mask holds for one menu: it is cleared as soon as it is read. A value of 5 (binary 101)
  // greys choices 0 and 2; without the variable no choice is greyed.
  int32_t mask = 0;
  if (float* greyed = GreyedMaskVariable()) {
    mask = SaturateToInt(*greyed);
    *greyed = 0.0f;
  }
  for (int k = 0; k < ops.Count; ++k) {
    TSelectChoice& choice = gSelectChoices[static_cast<size_t>(k)];
    choice.Reset();
    // A choice is looked up among the read messages by the menu's id, with its index as the
    // sub-number; TakeChoice marks it under the same pair.
    choice.Read = IsMessageRead(ops.Id, static_cast<uint32_t>(k)) ? 1 : 0;
    choice.Greyed = ((static_cast<uint32_t>(mask) >> k) & 1u) != 0 ? 1 : 0;
    if (previews) SetUpPreview(tick, instruction, ops, k);
  }
  for (int k = 0; k < ops.Count; ++k) SetUpChoiceText(tick, instruction, ops, k);
  LoadSgImage(tick.renderer, kBaseSlot, "system/select_base");
  LoadSgImage(tick.renderer, kHighlightSlot, "system/select_highlight");
  LoadSgImage(tick.renderer, kPreselectSlot, "system/select_preselect");
  gWaitMode = WaitSelect;
  StopVoice(tick.sound, tick.settings.NoVoiceStop != 0);
  PlaySystemSound(tick, kOpenSound);
}

void OpSelect(TTick& tick, const TScriptInstruction& instruction) { OpenMenu(tick, instruction); }
void OpSelectPreview(TTick& tick, const TScriptInstruction& instruction) {
  OpenMenu(tick, instruction);
}

// --- the wait

// The record is made while the menu's module is on top; TMP[255] is written in the module
// the jump leads into, so a target in another module reads it too.
void TakeChoice(int32_t k, bool markRead) {
  const uint32_t sub = static_cast<uint32_t>(k);
  if (markRead) MarkMessageRead(gSelectMenu.ChoiceId, sub);
  AddBacklogEntry(gSelectMenu.ChoiceId, sub, 1);
  Scripts().Jump(gSelectChoices[static_cast<size_t>(k)].Target);
  if (float* chosen = Game().Variables.LocalVariable(kChosenLocal)) {
    *chosen = static_cast<float>(k);
  }
  gWaitMode = WaitSelectDone;
}

// If both keys are pressed in one tick both steps are made, Up first.
int32_t SelectionAfterKeys(const TInputState& in, int32_t selection) {
  if (in.Arrows[KeyUp].Pressed) selection = StepSelection(selection, -1);
  if (in.Arrows[KeyDown].Pressed) selection = StepSelection(selection, +1);
  return selection;
}

// Needs a Selection of 0 or more, as it indexes gSelectChoices with it.
void SelectedChoiceInput(TTick& tick, int32_t hovered) {
  TSelectMenuState& m = gSelectMenu;
  const int32_t k = m.Selection;
  GameHost().SetPointerCursor(2);
  const TInputState& in = tick.input;
  const bool keyboard = in.Source[ButtonLeft] == SourceKeyboard;
  // A key press takes the selected choice wherever the pointer is. A mouse click counts only over
  // the selected plate, and then just notes the press; MouseDecision takes the choice on release.
  if (in.Buttons[ButtonLeft].Clicked && (keyboard || hovered == k)) {
    PlaySystemSound(tick, kTakeSound);
    if (keyboard) {
      TakeChoice(k, false);
    } else {
      m.Pressed = hovered;
    }
  } else if (k != m.LastHovered) {
    PlaySystemSound(tick, kMoveSound);
    // Kept when the pointer leaves the plates, so the picture fading out stays on top of the
    // others.
    m.LastSelected = k;
    const TSelectChoice& choice = gSelectChoices[static_cast<size_t>(k)];
    // A choice without a preview window leaves the one shown before in place.
    if (choice.HasPreview) {
      m.ShownPreview = k;
      m.PreviewRevealed = 0;
    }
    if (!choice.PreviewVoice.empty() && tick.settings.VoiceEnable) {
      PlayMessageVoice(tick.sound, tick.settings, tick.noWait, choice.PreviewVoice);
    }
  }
  // Holds the last tick's selection, whether it came from the mouse or the keys; the move sound
  // and the preview start only when it differs from the new one.
  m.LastHovered = k;
}

// The selected choice's preview fades in a step a tick; once it is whole, the others are
// gone at once, until then they fade out a step a tick.
void FadePreviews() {
  TSelectMenuState& m = gSelectMenu;
  bool whole = false;
  if (m.Selection >= 0) {
    TSelectChoice& selected = gSelectChoices[static_cast<size_t>(m.Selection)];
    selected.Fade = std::min(selected.Fade + 1, kPreviewFadeTicks);
    whole = selected.Fade == kPreviewFadeTicks;
  }
  m.OverlayVisible = 0;
  for (int k = 0; k < m.Count; ++k) {
    TSelectChoice& choice = gSelectChoices[static_cast<size_t>(k)];
    // The jump to 0 shows when the selected picture had a head start: with the selected at 10 and
    // another at 30, 19 ticks bring them to 29 and 11, and the next makes them 30 and 0.
    if (k != m.Selection) choice.Fade = whole ? 0 : std::max(choice.Fade - 1, 0);
    // The fade counts on without a picture; just the overlay work is skipped.
    if (choice.Overlay < 0) continue;
    TAnimatedGraphic& overlay = Game().Scene.GetOverlay(choice.Overlay);
    overlay.SetAlpha(static_cast<float>(choice.Fade) / kPreviewFadeTicks);
    // The others use their index, at most Count - 1, so Count puts the last selected picture above
    // them all.
    overlay.SetZOrder(k == m.LastSelected ? m.Count : k);
    if (choice.Fade > 0) m.OverlayVisible = 1;
  }
}

// Acts once the button is up. The release must be over the pressed plate and that plate must still
// be selected, so dragging off it or moving on with the keys cancels the press.
void MouseDecision(const TInputState& in, int32_t hovered) {
  TSelectMenuState& m = gSelectMenu;
  if (in.Buttons[ButtonLeft].Held || m.Pressed < 0) return;
  const int32_t pressed = m.Pressed;
  // Cleared before the decision, so one press is judged only once.
  m.Pressed = -1;
  if (pressed == hovered && pressed == m.Selection) TakeChoice(pressed, true);
}

// The preview window revealed a character further each tick, or the windows shown.
bool DrawWindows(TTick& tick) {
  TSelectMenuState& m = gSelectMenu;
  // The result tells WaitSelectMode whether windows were drawn, and so whether their input is
  // handled in this tick.
  if (!tick.settings.TextWindow && !IsForcedAuto()) return false;
  if (m.ShownPreview >= 0) {
    TFramedText& preview = gSelectChoices[static_cast<size_t>(m.ShownPreview)].Preview;
    // The count stops growing once Reveal reports the whole text as shown.
    if (!preview.Reveal(m.PreviewRevealed)) ++m.PreviewRevealed;
    DrawMessageWindows(tick.renderer, tick.settings, tick.input, true, false, &preview);
    return true;
  }
  if (gAllText.Count() == 0) return false;
  DrawMessageWindows(tick.renderer, tick.settings, tick.input, true, false, nullptr);
  return true;
}

// All plates are added before the first text, and each text's black shadow, 1 right and 2 down,
// before the text itself.
void DrawPlatesAndTexts(TOstrel& renderer) {
  const TSelectMenuState& m = gSelectMenu;
  for (int k = 0; k < m.Count; ++k) {
    const TSelectChoice& choice = gSelectChoices[static_cast<size_t>(k)];
    renderer.AddImage(0, ChoicePlateY(k, m.Count), k == m.Selection ? kHighlightSlot : kBaseSlot,
                      choice.Greyed ? 0.5f : 1.0f, 0, 0);
  }
  for (int k = 0; k < m.Count; ++k) {
    const TSelectChoice& choice = gSelectChoices[static_cast<size_t>(k)];
    const std::string_view text = choice.Text.LineText(0);
    // A character is 32 wide, so 16 per character is half the line: 10 characters start 160 left
    // of the centre.
    const int x = kFrameWidth / 2 - kChoiceTextWidth * choice.Text.LineLength(0);
    const int y = ChoicePlateY(k, m.Count) + kTextOffsetY;
    renderer.AddText(x + 1, y + 2, kChoiceTextLayer, text, kChoicePitch, kPlateStep, 0x000000,
                     1.0f);
    renderer.AddText(x, y, kChoiceTextLayer, text, kChoicePitch, kPlateStep,
                     choice.Greyed ? 0x808080 : 0xFFFFFF, 1.0f);
  }
}

void WaitSelectMode(TTick& tick) {
  TSelectMenuState& m = gSelectMenu;
  const TInputState& in = tick.input;
  const int32_t hovered = HoveredChoice(in);
  m.Selection = SelectionAfterKeys(in, m.Selection);
  // A selection made with the keys stands while the pointer rests. As soon as the pointer moves it
  // decides again, even if that means no selection, and a key step made in the same tick is lost.
  const bool still = in.X == in.PrevX && in.Y == in.PrevY;
  if (m.Selection < 0 || !still) m.Selection = hovered;
  if (m.Selection >= 0) {
    SelectedChoiceInput(tick, hovered);
  } else {
    GameHost().SetArrowCursor();
    // Forgetting the last selection makes a return to the same plate count as a new one, with its
    // sound and preview.
    m.LastHovered = -1;
  }
  // Sets the overlays' alpha and order, so it has to run before DrawScene for this tick's picture
  // to show them.
  FadePreviews();
  // May already set WaitSelectDone; the menu is still drawn for the rest of this tick.
  MouseDecision(in, hovered);
  DrawScene(tick.renderer, tick.sound, &tick.presentNow, true);
  tick.renderer.AddFill(0, 0, kFrameWidth, kFrameHeight, 0x000000, 0.25f, 0);
  const bool windows = DrawWindows(tick);
  // Drawing the windows asks for the arrow where no link lies; the plate keeps its pointer.
  if (windows && m.Selection >= 0) GameHost().SetPointerCursor(2);
  DrawPlatesAndTexts(tick.renderer);
  if (windows) {
    HandleMessageWindowInput(tick.renderer, tick.sound, tick.settings, tick.input,
                             tick.savesWritten);
  }
}

// The dimmed menu picture crossfades into the scene without the preview pictures while the
// chosen branch goes on.
void FadeOutPreviewPictures(TTick& tick) {
  TOstrel& renderer = tick.renderer;
  gTransitionLength = kPreviewFadeTicks;
  gSceneCaptured = 0;
  DrawScene(renderer, tick.sound, &tick.presentNow, false);
  renderer.AddFill(0, 0, kFrameWidth, kFrameHeight, 0x000000, 0.25f, 0);
  // The dimmed picture must be composed and captured while the overlays still exist; releasing
  // them first would leave the preview pictures out of the crossfade.
  renderer.ComposeNow();
  renderer.CaptureScreen(gCaptureToggle + kFirstCaptureSlot, false);
  renderer.BeginCues(true);
  // Flipped after the capture, so that a later capture placed by the toggle goes to the other slot
  // and this picture is kept.
  gCaptureToggle ^= 1;
  gTransitionStep = 1;
  Game().Scene.ReleaseOverlays(renderer);
  RecaptureScene(renderer);
  gInterpreter.TransitionType = kCrossfade;
}

void WaitSelectDoneMode(TTick& tick) {
  StopVoice(tick.sound, tick.settings.NoVoiceStop != 0);
  // OverlayVisible is from the last WaitSelectMode tick; with no picture showing, the branch goes
  // on without a crossfade.
  if (gSelectMenu.OverlayVisible) FadeOutPreviewPictures(tick);
  gWaitMode = WaitNone;
  tick.again = true;
}

constexpr TOpcodeHandler kInstructions[] = {
    {static_cast<uint16_t>(TScriptOpcode::OpSelect), OpSelect},
    {static_cast<uint16_t>(TScriptOpcode::OpSelectPreview), OpSelectPreview},
};
constexpr TWaitModeHandler kWaits[] = {
    {WaitSelect, WaitSelectMode},
    {WaitSelectDone, WaitSelectDoneMode},
};

}  // namespace

bool IsChoiceOpcode(uint16_t opcode) {
  return opcode == static_cast<uint16_t>(TScriptOpcode::OpSelect) ||
         opcode == static_cast<uint16_t>(TScriptOpcode::OpSelectPreview);
}

TChoiceOperands ChoiceOperandsOf(const TScriptInstruction& instruction) {
  TChoiceOperands ops;
  ops.Stride =
      instruction.Opcode() == static_cast<uint16_t>(TScriptOpcode::OpSelectPreview) ? 24 : 8;
  const size_t length = instruction.Bytes().size();
  // Too short for the id and the count: Count stays 0, which OpenMenu reports and passes over.
  if (length < 12) return ops;
  ops.Id = instruction.U32(4);
  // A plain choice instruction of 36 bytes holds (36 - 12) / 8 = 3 records, so a stated count of 5
  // becomes 3. The minimum is taken unsigned in 64 bits, so a huge count cannot turn negative.
  const uint64_t held = (length - 12) / ops.Stride;
  ops.Count = static_cast<int>(std::min<uint64_t>({instruction.U32(8), kMaxChoices, held}));
  return ops;
}

// Forgets the overlay number but does not release the scene overlay behind it.
void TSelectChoice::Reset() { *this = TSelectChoice{}; }

void ResetChoiceMenu() {
  for (TSelectChoice& choice : gSelectChoices) choice.Reset();
  gSelectMenu = TSelectMenuState{};
}

// Plates are hit across the whole frame width. With 3 choices and Y = 450, t = 450 - 480 + 96 = 66
// and 66 / 64 gives choice 1.
int32_t HoveredChoice(const TInputState& input) {
  const int32_t count = gSelectMenu.Count;
  const int64_t t = int64_t{input.Y} - kMenuCentreY + int64_t{32} * count;
  // Tested before the division, which rounds towards zero and would take the 63 rows above the
  // first plate for choice 0.
  if (t < 0 || input.X < 0 || input.X >= kFrameWidth) return -1;
  const int64_t k = t / kPlateStep;
  if (k >= count || gSelectChoices[static_cast<size_t>(k)].Greyed) return -1;
  return static_cast<int32_t>(k);
}

// Wraps round at both ends: with 3 choices, Up from 0 gives (0 + 2) % 3 = 2. From no selection, Up
// starts at the last choice and Down at the first. If the menu is empty or every choice is greyed,
// the selection comes back unchanged.
int32_t StepSelection(int32_t selection, int direction) {
  const int32_t count = gSelectMenu.Count;
  int32_t s = selection;
  for (int32_t step = 0; step <= count && count > 0; ++step) {
    if (s < 0) {
      s = direction < 0 ? count - 1 : 0;
    } else {
      s = (s + (direction < 0 ? count - 1 : 1)) % count;
    }
    if (!gSelectChoices[static_cast<size_t>(s)].Greyed) return s;
  }
  return selection;
}

// Centres the stack: 3 plates lie at 480 - 96 = 384, then 448 and 512.
int32_t ChoicePlateY(int k, int count) { return kMenuCentreY - 32 * count + kPlateStep * k; }

// Both tables have static storage, so the spans stay valid for as long as the program runs.
std::span<const TOpcodeHandler> ChoiceInstructions() { return kInstructions; }
std::span<const TWaitModeHandler> ChoiceWaits() { return kWaits; }
