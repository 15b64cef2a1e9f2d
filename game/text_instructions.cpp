// The message, flow, variable and mode instructions, and push and pop of the scene's parts.
#include "game/text_instructions.h"

#include <array>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/random.h"
#include "game/backlog_viewer.h"
#include "game/builtin_handlers.h"
#include "game/framed_text.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/message_window.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_point.h"
#include "game/voices.h"
#include "script/game_state.h"
#include "sound/music_component.h"

// Carries out the script's message, flow, variable, mode, zapping, push and pop instructions
// through the handler table at the end. A message replaces the present windows, then goes through
// layout, read mark, backlog and voice, and leaves gWaitMode set for the text reveal. Flow
// instructions move the shared script system, and conditions come from the game's variable area.
// Zapping and push and pop save whole objects as dumps and restore them later, so the order of
// saving and restoring matters throughout.
TSettings gTextSettings{false};
// The width backlog text is wrapped at. Line counts are worked out when a message is recorded, so
// counts already stored still belong to the width in force at that time.
int32_t gBacklogWidth = kDefaultBacklogWidth;

// Builds a text in the backlog's form, fully revealed. The tail is appended before the layout so
// that it takes part in the line breaks; the result is false only when the text cannot be
// allocated.
bool LayOutBacklogText(TFormattedText& text, const TSettings& settings, const TTextCells& cells,
                       std::string_view tail, int lines) {
  if (!text.Allocate(gBacklogWidth, lines)) return false;
  text.SetCells(cells);
  if (!tail.empty()) text.AppendBytes(tail);
  text.Layout(settings);
  text.Reveal(INT_MAX);
  return true;
}

namespace {

// The sub-index of a message itself in the read set and the backlog.
constexpr uint32_t kMessageSubIndex = 0;

// Slots of the script's locals that MakeWindow reads for the frame position and the alignment, so
// a script must set them before the message instruction.
constexpr int kFramePositionLocal = 242;
constexpr int kAlignmentLocal = 245;

float Local(int index) {
  const std::span<const float> locals = Game().ScriptSystem.Locals();
  // A slot beyond the present locals reads as 0; a negative index becomes huge in the cast and
  // ends the same way.
  return static_cast<size_t>(index) < locals.size() ? locals[static_cast<size_t>(index)] : 0.0f;
}

// Where a message instruction keeps its fields.
struct TMessageFields {
  // These starting values are the layout without a voice: text at 8, link count at 12, links from
  // 16.
  bool voiced = false;
  bool links = false;
  size_t textAt = 8;
  size_t countAt = 12;
  size_t firstLinkAt = 16;
};

TMessageFields FieldsOf(uint16_t opcode) {
  TMessageFields f;
  f.voiced = opcode == static_cast<uint16_t>(TScriptOpcode::OpVoiceMessage) ||
             opcode == static_cast<uint16_t>(TScriptOpcode::OpVoiceMessageLinks);
  f.links = opcode == static_cast<uint16_t>(TScriptOpcode::OpMessageLinks) ||
            opcode == static_cast<uint16_t>(TScriptOpcode::OpVoiceMessageLinks);
  if (f.voiced) {
    // A voiced message has the speaker's name at 8, which moves the text to 12, and the voice at
    // 16, which moves the link count to 20 and the links to 24.
    f.textAt = 12;
    f.countAt = 20;
    f.firstLinkAt = 24;
  }
  return f;
}

// The new window, laid out and rasterised; null when no layout row or size takes it.
std::unique_ptr<TFramedText> MakeWindow(TTick& tick, const TScriptInstruction& instruction,
                                        const TMessageFields& fields, const TTextCells& text,
                                        bool read) {
  TScriptSystem& scripts = Game().ScriptSystem;
  const int row = ChooseMessageLayout(tick.settings, scripts.Locals(), text);
  const TWindowLayout* layout = GetWindowLayout(row);
  auto window = std::make_unique<TFramedText>();
  // The null test must come first, as the Setup arguments read through layout. The locals are
  // floats, so they are saturated rather than plainly cast, which would be undefined for values
  // outside int.
  if (layout == nullptr ||
      !window->Setup(layout->Width, layout->Lines, row, SaturateToInt(Local(kFramePositionLocal)),
                     SaturateToInt(Local(kAlignmentLocal)), layout->TextLayer, read, 0)) {
    scripts.Error("メッセージウィンドウを作れません (レイアウト %d)", row);
    return nullptr;
  }
  window->SetCells(text);
  if (fields.voiced) {
    // Appended after the cells and before the layout, so the bracket is wrapped together with the
    // line it closes.
    window->AppendBytes(kClosingBracket);
    window->NameLine.SetCells(scripts.TextAt(instruction.U32(8)));
    window->NameLine.Layout(tick.settings);
    // The name shows in full from the start; only the message body is left to the reveal.
    window->NameLine.Reveal(INT_MAX);
  }
  window->Layout(tick.settings);
  // Comes after the layout, once the glyphs and their places are settled.
  window->PrerenderGlyphs(tick.renderer);
  return window;
}

// The voice named at the top module's name-table offset; a name the table does not hold
// gives a message without voice.
void StartMessageVoice(TTick& tick, const TScriptInstruction& instruction) {
  // The default operand means a line without a voice. That case, voices switched off and an
  // unknown name all end in ClearMessageVoice.
  const uint32_t voice = instruction.U32(16);
  if (voice != kDefaultOperand && tick.settings.VoiceEnable) {
    const auto name = Game().ScriptSystem.NameAt(voice);
    if (!name) return ClearMessageVoice();
    PlayMessageVoice(tick.sound, tick.settings, tick.noWait, *name);
    // Counting starts afresh with each new voice, so ticks left from the previous one do not count
    // towards it.
    gInterpreter.VoiceEndedTicks = 0;
  } else {
    ClearMessageVoice();
  }
}

// The lines the viewer will draw the message's text in, the closing bracket of a voiced
// line included.
int BacklogLineCount(const TSettings& settings, const TTextCells& text, bool voiced) {
  // A throwaway text laid out by the same function as the backlog's, so the count follows the same
  // wrapping. It gives 0 when the text cannot be allocated.
  TFormattedText backlog;
  const std::string_view tail = voiced ? kClosingBracket : "";
  return LayOutBacklogText(backlog, settings, text, tail, kBacklogLines) ? backlog.LineCount() : 0;
}

void AddLinks(TFramedText& window, const TScriptInstruction& instruction,
              const TMessageFields& fields) {
  const uint32_t n = CountedRecords(instruction, fields.countAt, fields.firstLinkAt);
  for (uint32_t k = 0; k < n; ++k) {
    // Each record is 8 bytes: two 16-bit values and a signed 32-bit one. In a voiced message
    // record 1 starts at 24 + 8 = 32, with its fields at 32, 34 and 36.
    const size_t at = fields.firstLinkAt + 8 * k;
    window.AddLink(instruction.U16(at), instruction.U16(at + 2), instruction.S32(at + 4));
  }
}

// The four message instructions: a new window revealed from this tick, the read mark, the
// backlog record, the voice and the links.
void OpMessage(TTick& tick, const TScriptInstruction& instruction) {
  // A window that cannot be made does not stop the instruction: the message is still marked read,
  // recorded in the backlog and given its voice, and only the links are left out.
  const TMessageFields fields = FieldsOf(instruction.Opcode());
  const uint32_t id = instruction.U32(4);
  const TTextCells text = Game().ScriptSystem.TextAt(instruction.U32(fields.textAt));
  ClearMessageWindows(Game().ScriptSystem.Locals());
  gTextSettings.CopyFrom(tick.settings);
  // Asked before MarkMessageRead below; afterwards every message would count as read, and the skip
  // test would never find an unread one.
  const bool read = IsMessageRead(id, kMessageSubIndex);
  std::unique_ptr<TFramedText> made = MakeWindow(tick, instruction, fields, text, read);
  // Ownership passes to gAllText here; the raw pointer is kept only to add the links at the end.
  TFramedText* window = made ? &gAllText.InsertNewest(std::move(made)) : nullptr;
  // In skip mode 2 the first unread message ends skipping; in other modes skipping runs on through
  // unread text.
  if (!read && tick.settings.Skip && tick.settings.SkipMode == 2) tick.settings.Skip = 0;
  // Done for unvoiced messages as well, so the voice of the previous line does not carry over into
  // this one.
  ClearMessageVoice();
  ScrollBacklogToNewest();
  if (fields.voiced) StartMessageVoice(tick, instruction);
  // A voiced message takes one line more, for its name: text that wraps to 3 lines is recorded as
  // 4.
  const int lines = BacklogLineCount(tick.settings, text, fields.voiced) + (fields.voiced ? 1 : 0);
  MarkMessageRead(id, kMessageSubIndex);
  AddBacklogEntry(id, kMessageSubIndex, static_cast<uint32_t>(lines));
  gWaitMode = WaitTextReveal;
  if (fields.links && window != nullptr) AddLinks(*window, instruction, fields);
}

// --- flow

TScriptSystem& Scripts() { return Game().ScriptSystem; }

void ReturnOrResume() {
  // When the script system has nothing to return to, the wait mode stored for the system call
  // takes over instead.
  if (!Scripts().Return()) gWaitMode = gInterpreter.SystemCallReturnMode;
}

void OpJump(TTick&, const TScriptInstruction& instruction) { Scripts().Jump(instruction.U32(4)); }
void OpCall(TTick&, const TScriptInstruction& instruction) {
  Scripts().Call(instruction.U32(4), -1);
}
void OpReturn(TTick&, const TScriptInstruction&) { ReturnOrResume(); }

// The end of a module a clicked link called: the save point's windows parked at the click
// come back, and the message instruction runs again.
void OpReturnFromSystem(TTick& tick, const TScriptInstruction&) {
  Scripts().Return();
  // Two steps joined by &&: the stack's top entry is first restored into gSavePointText, then that
  // object's data is restored into gAllText. If the first step fails the windows are not touched.
  // The LinkReturn owner keeps this entry apart from those of the push instructions.
  const bool restored =
      gPushStack.RestoreTop(&tick.renderer, &tick.sound, &tick.settings, gSavePointText,
                            TPushOwner{TPushGroup::LinkReturn, 0}) &&
      RestoreAllOrNone(&tick.renderer, &tick.sound, &tick.settings,
                       std::array<TSavableObject*, 1>{&gAllText},
                       std::array<std::span<const uint8_t>, 1>{gSavePointText.Data()});
  if (!restored) Scripts().Error("リンク前のメッセージウィンドウを戻せません");
}

bool Condition(const TScriptInstruction& instruction) {
  TVariableArea& variables = Game().Variables;
  const TVariableRef left{instruction.U32(4)};
  const uint32_t op = instruction.U32(8);
  const uint16_t opcode = instruction.Opcode();
  // Relies on the numbering of the opcodes: the three forms that compare with a variable must lie
  // at or above OpIfVarJump and the three constant forms below it. Operand 12 is a variable
  // reference in the first case and a float in the second. A new opcode sent here must respect
  // that order.
  if (opcode >= static_cast<uint16_t>(TScriptOpcode::OpIfVarJump)) {
    return variables.TestVariableVar(left, op, TVariableRef{instruction.U32(12)});
  }
  return variables.TestVariableConst(left, op, instruction.F32(12));
}

void OpIfJump(TTick&, const TScriptInstruction& instruction) {
  if (Condition(instruction)) Scripts().Jump(instruction.U32(16));
}
void OpIfCall(TTick&, const TScriptInstruction& instruction) {
  if (Condition(instruction)) Scripts().Call(instruction.U32(16), -1);
}
void OpIfReturn(TTick&, const TScriptInstruction& instruction) {
  if (Condition(instruction)) ReturnOrResume();
}

// --- variables

void OpSetConst(TTick&, const TScriptInstruction& instruction) {
  Game().Variables.AssignConst(TVariableRef{instruction.U32(4)}, instruction.U32(8),
                               instruction.F32(12));
}
void OpSetVar(TTick&, const TScriptInstruction& instruction) {
  Game().Variables.AssignVar(TVariableRef{instruction.U32(4)}, instruction.U32(8),
                             TVariableRef{instruction.U32(12)});
}
void OpRandom(TTick&, const TScriptInstruction& instruction) {
  // Drawn before the variable is looked up, so a reference that does not resolve still uses up a
  // random number. The float holds whole numbers exactly up to 16777216.
  const uint32_t value = RandomBelow(instruction.U32(8));
  if (float* variable = Game().Variables.ResolveVariable(TVariableRef{instruction.U32(4)})) {
    *variable = static_cast<float>(value);
  }
}

// --- modes and switches

void OpCaption(TTick&, const TScriptInstruction& instruction) {
  Scripts().SetCaptionOffset(instruction.S32(4));
}
void OpForcedAuto(TTick& tick, const TScriptInstruction& instruction) {
  // Skipping ends whether the operand turns forced auto on or off.
  tick.settings.Skip = 0;
  gForcedAuto = instruction.U32(4) != 0 ? 1 : 0;
}
void OpNoSave(TTick&, const TScriptInstruction& instruction) {
  gNoSave = instruction.U32(4) != 0 ? 1 : 0;
}
void OpScriptFlags(TTick&, const TScriptInstruction& instruction) {
  // Replaces the whole set of flags, so a script must pass again the bits it wants to keep, such
  // as the one that holds back the music marks.
  gScriptFlags = instruction.S32(4);
}
void OpTitle(TTick& tick, const TScriptInstruction&) {
  gWaitMode = WaitTitleSetup;
  tick.again = true;
}
void OpQuit(TTick&, const TScriptInstruction&) { GameHost().PostCloseRequest(); }
void OpNewGame(TTick& tick, const TScriptInstruction&) { ResetGameVariables(tick.settings); }

// --- zapping: parallel positions of the scenario

// Each entry holds the script positioned at its own target with the present windows, music
// and scene; play goes on at entry 0. The windows, music and scene of entry 0 are those of
// now, so only the script is brought back from it.
void OpZapping(TTick& tick, const TScriptInstruction& instruction) {
  uint32_t n = CountedRecords(instruction, 4, 8);
  // A count of 0, or an instruction with no room for a record, ends zapping.
  if (n == 0) return ClearZapping();
  if (n > kMaxZappingEntries) {
    Scripts().Error("ザッピングは %u 個までです (%u 個)", kMaxZappingEntries, n);
    // Only the first kMaxZappingEntries pairs are used. The cut comes before the budget and the
    // entries are sized from n.
    n = kMaxZappingEntries;
  }
  gInterpreter.ExtraBudgetSteps = static_cast<int32_t>(n) * kZappingEntryBudgetSteps;
  // Saved before any jump or restore below, so the save holds the state in which the instruction
  // was reached.
  if (gAutoSaveCountdown == 0 && CanSave() && tick.settings.AutoSaveIntoZap) {
    // The caller may pass no flag, hence the null test.
    if (tick.savesWritten != nullptr) *tick.savesWritten = 1;
    QuickSave(tick.renderer);
  }
  // The pairs are copied first: restoring the script system replaces the module the
  // instruction lies in.
  std::vector<std::pair<uint32_t, uint32_t>> pairs(n);
  for (uint32_t k = 0; k < n; ++k) {
    // Pairs start at 8 and are 8 bytes apart: pair 0 has its target at 8 and its value at 12, pair
    // 1 at 16 and 20.
    const size_t at = 8 + 8 * static_cast<size_t>(k);
    pairs[k] = {instruction.U32(at), instruction.U32(at + 4)};
  }
  TScriptSystem& scripts = Scripts();
  const TZappingObjects objects{scripts, gAllText, gMusicComponent, Game().Scene};
  // The script as it stands before the first jump, the state each pass of the loop goes back to.
  const TDumpedObject now(scripts);
  gAllZapping.Resize(static_cast<int>(n));
  for (uint32_t k = 0; k < n; ++k) {
    // Jump, dump, go back: each target is reached from the same starting state, so an entry does
    // not inherit the previous entry's jump.
    scripts.Jump(pairs[k].first);
    gAllZapping.Entry(static_cast<int>(k)).Set(static_cast<int32_t>(pairs[k].second), objects);
    scripts.Restore(&tick.renderer, &tick.sound, &tick.settings, now.Data());
  }
  // Leaves the script at the first pair's target. Dumps[0] is the script system's dump, matching
  // its first place in objects. The instruction must not be read after these restores.
  scripts.Restore(&tick.renderer, &tick.sound, &tick.settings,
                  gAllZapping.Entry(0).Dumps[0].Data());
}

// --- push and pop: each object of a group in index order, popped in reverse

constexpr int kGroupCount = 6;

// Sets how many objects push and pop go through. The windows are saved as one object, gAllText,
// whatever their number; LinkReturn gives 0 because its entry is restored by OpReturnFromSystem,
// not by a pop.
int ObjectCount(TPushGroup group) {
  TGraphicComponent& scene = Game().Scene;
  switch (group) {
    case TPushGroup::Backgrounds:
      return scene.LayerCount(kBackgroundLayer);
    case TPushGroup::Sprites:
      return scene.LayerCount(kSpriteLayer);
    case TPushGroup::Effects:
      return scene.LayerCount(kEffectLayer);
    case TPushGroup::Music:
      return gMusicComponent.MusicCount();
    case TPushGroup::Environment:
      return gMusicComponent.EnvCount();
    case TPushGroup::Windows:
      return 1;
    case TPushGroup::LinkReturn:
      break;
  }
  return 0;
}

// The index must lie below ObjectCount for the same group. Windows leaves the switch and gets
// gAllText; LinkReturn would too, but its count of 0 means the loops never ask for it.
TSavableObject& ObjectAt(TPushGroup group, int index) {
  TGraphicComponent& scene = Game().Scene;
  switch (group) {
    case TPushGroup::Backgrounds:
      return scene.GetBackground(index);
    case TPushGroup::Sprites:
      return scene.GetSprite(index);
    case TPushGroup::Effects:
      return scene.GetEffect(index);
    case TPushGroup::Music:
      return gMusicComponent.MusicObject(index);
    case TPushGroup::Environment:
      return gMusicComponent.EnvObject(index);
    case TPushGroup::Windows:
    case TPushGroup::LinkReturn:
      break;
  }
  return gAllText;
}

void PushGroup(TPushGroup group) {
  const int count = ObjectCount(group);
  for (int i = 0; i < count; ++i) {
    // The owner records group and index, and PopGroup names the same pair when it takes the entry
    // back.
    gPushStack.Push(ObjectAt(group, i), TPushOwner{group, i});
  }
}

void PopGroup(TTick& tick, TPushGroup group) {
  // Runs backwards because the stack gives back the last entry first: three sprites pushed as 0,
  // 1, 2 must be popped as 2, 1, 0 for the owners to match.
  for (int i = ObjectCount(group) - 1; i >= 0; --i) {
    // A failed restore is reported and the loop goes on, so the remaining objects still get their
    // attempt.
    if (!gPushStack.RestoreTop(&tick.renderer, &tick.sound, &tick.settings, ObjectAt(group, i),
                               TPushOwner{group, i})) {
      Scripts().Error("ポップする内容がありません (%d の %d)", static_cast<int>(group), i);
    }
  }
}

// One handler for each push and pop opcode, chosen by the opcode's group.
template <TPushGroup Group>
void OpPush(TTick&, const TScriptInstruction&) {
  // The group is a template argument because the table holds handlers of one fixed signature, with
  // no place for an extra parameter.
  PushGroup(Group);
}
template <TPushGroup Group>
void OpPop(TTick& tick, const TScriptInstruction&) {
  PopGroup(tick, Group);
}

constexpr uint16_t Op(TScriptOpcode opcode) { return static_cast<uint16_t>(opcode); }

// Several opcodes share a handler, which tells them apart by reading the opcode again: OpMessage
// through FieldsOf, the conditional ones through Condition. A new variant therefore needs its
// entry here and its case there.
constexpr TOpcodeHandler kHandlers[] = {
    {Op(TScriptOpcode::OpMessage), OpMessage},
    {Op(TScriptOpcode::OpMessageLinks), OpMessage},
    {Op(TScriptOpcode::OpVoiceMessage), OpMessage},
    {Op(TScriptOpcode::OpVoiceMessageLinks), OpMessage},
    {Op(TScriptOpcode::OpJump), OpJump},
    {Op(TScriptOpcode::OpCall), OpCall},
    {Op(TScriptOpcode::OpReturn), OpReturn},
    {Op(TScriptOpcode::OpReturnFromSystem), OpReturnFromSystem},
    {Op(TScriptOpcode::OpIfJump), OpIfJump},
    {Op(TScriptOpcode::OpIfCall), OpIfCall},
    {Op(TScriptOpcode::OpIfReturn), OpIfReturn},
    {Op(TScriptOpcode::OpIfVarJump), OpIfJump},
    {Op(TScriptOpcode::OpIfVarCall), OpIfCall},
    {Op(TScriptOpcode::OpIfVarReturn), OpIfReturn},
    {Op(TScriptOpcode::OpSetConst), OpSetConst},
    {Op(TScriptOpcode::OpSetVar), OpSetVar},
    {Op(TScriptOpcode::OpRandom), OpRandom},
    {Op(TScriptOpcode::OpCaption), OpCaption},
    {Op(TScriptOpcode::OpForcedAuto), OpForcedAuto},
    {Op(TScriptOpcode::OpNoSave), OpNoSave},
    {Op(TScriptOpcode::OpScriptFlags), OpScriptFlags},
    {Op(TScriptOpcode::OpTitle), OpTitle},
    {Op(TScriptOpcode::OpQuit), OpQuit},
    {Op(TScriptOpcode::OpNewGame), OpNewGame},
    {Op(TScriptOpcode::OpZapping), OpZapping},
    {Op(TScriptOpcode::OpPushBackgrounds), OpPush<TPushGroup::Backgrounds>},
    {Op(TScriptOpcode::OpPopBackgrounds), OpPop<TPushGroup::Backgrounds>},
    {Op(TScriptOpcode::OpPushSprites), OpPush<TPushGroup::Sprites>},
    {Op(TScriptOpcode::OpPopSprites), OpPop<TPushGroup::Sprites>},
    {Op(TScriptOpcode::OpPushEffects), OpPush<TPushGroup::Effects>},
    {Op(TScriptOpcode::OpPopEffects), OpPop<TPushGroup::Effects>},
    {Op(TScriptOpcode::OpPushBgm), OpPush<TPushGroup::Music>},
    {Op(TScriptOpcode::OpPopBgm), OpPop<TPushGroup::Music>},
    {Op(TScriptOpcode::OpPushEnv), OpPush<TPushGroup::Environment>},
    {Op(TScriptOpcode::OpPopEnv), OpPop<TPushGroup::Environment>},
    {Op(TScriptOpcode::OpPushWindows), OpPush<TPushGroup::Windows>},
    {Op(TScriptOpcode::OpPopWindows), OpPop<TPushGroup::Windows>},
};
static_assert(kGroupCount == 6);

}  // namespace

// Gives a record count that the instruction's length can hold, so callers may read that many
// 8-byte records from firstAt. With length 40 and firstAt 16 there is room for 24 / 8 = 3; a claim
// of 5 is reported and cut to 3, a claim of 2 is returned as it is.
uint32_t CountedRecords(const TScriptInstruction& instruction, size_t countAt, size_t firstAt) {
  const size_t length = instruction.Length();
  // The comparison keeps the unsigned subtraction from wrapping when the instruction ends at or
  // before firstAt. A partial record at the end is not counted: 14 bytes hold one.
  const uint32_t room = length > firstAt ? static_cast<uint32_t>((length - firstAt) / 8) : 0;
  const uint32_t claimed = instruction.U32(countAt);
  if (claimed > room) {
    Game().ScriptSystem.Error("記録の数 %u が命令に収まりません (%u まで)", claimed, room);
    return room;
  }
  return claimed;
}

// The span points at a constant table with static storage, so it stays valid for the whole run.
std::span<const TOpcodeHandler> TextAndFlowInstructions() { return kHandlers; }
