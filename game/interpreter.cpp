// The interpreter tick: the per-tick duties in their fixed order, then the loop in which
// wait handlers and instructions alternate until a wait handler ends the tick.
#include "game/interpreter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/settings.h"
#include "game/backlog_viewer.h"
#include "game/builtin_handlers.h"
#include "game/framed_text.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/message_window.h"
#include "game/read_messages.h"
#include "game/save_point.h"
#include "game/scene_drawing.h"
#include "graphics/compositor.h"
#include "platform/clock.h"
#include "script/game_state.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

TInterpreterState gInterpreter;

namespace {

constexpr int kSystemSoundBank = 0;
constexpr int kEffectBank = 1;
constexpr int kVoiceStreams[] = {0, 1};
constexpr size_t kOpcodeTableSize = kLastOpcode + 1;
constexpr size_t kWaitTableSize = kLastWaitMode + 1;

// A volume step 0 (loudest) to 4 as a gain factor, kept inside 0..1.
float StepGain(int32_t step) {
  const float gain = 1.0f - static_cast<float>(step) / 5.0f;
  return gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
}

float GroupGain(bool enabled, int32_t groupStep, const TSettings& settings) {
  return enabled ? StepGain(groupStep) * StepGain(settings.SoundVolume) : 0.0f;
}

bool SwitchedOff(uint8_t now, uint8_t before) { return now != before && now == 0; }

// Switching voices or effects off stops them; the volumes are set on every tick.
void ApplyVolumes(TSoundManager& sound, const TSettings& settings, const TSettings& previous) {
  const TTickVolumes volumes = ComputeTickVolumes(settings);
  if (SwitchedOff(settings.VoiceEnable, previous.VoiceEnable)) {
    for (const int channel : kVoiceStreams) sound.StopStream(channel);
  }
  for (const int channel : kVoiceStreams) sound.SetStreamVolume(channel, volumes.Voice);
  if (SwitchedOff(settings.SoundEffectEnable, previous.SoundEffectEnable)) {
    sound.StopBank(kEffectBank);
  }
  sound.SetBankVolume(kEffectBank, volumes.Effects);
  sound.SetBankVolume(kSystemSoundBank, volumes.System);
}

void ApplyRequests(TSettings& settings) {
  const bool forced = gForcedAuto != 0;
  if (gInterpreter.BlockLogMode || forced) settings.LogMode = 0;
  if (gInterpreter.BlockSkip || forced) settings.Skip = 0;
  if (gInterpreter.ForceTextWindow || forced) settings.TextWindow = 1;
}

bool IsLinkMessage(uint16_t opcode) {
  return opcode == static_cast<uint16_t>(TScriptOpcode::OpMessageLinks) ||
         opcode == static_cast<uint16_t>(TScriptOpcode::OpVoiceMessageLinks);
}

// A link span of a message was clicked: the link's target is called, and the message
// instruction runs again when the call returns.
void RunPendingLink() {
  TScriptSystem& scripts = Game().ScriptSystem;
  scripts.StepBack(1);
  if (const auto sub = LinkBacklogSubIndex(gPendingLinkIndex)) {
    const auto message = scripts.FindNextNotIn({});
    if (message && IsLinkMessage(message->Opcode())) AddBacklogEntry(message->U32(4), *sub, 1);
  }
  if (scripts.Call(static_cast<uint32_t>(gPendingLinkTarget), -1)) PushSavePointText();
  gWaitMode = WaitNone;
  gPendingLinkTarget = -1;
  gPendingLinkIndex = -1;
}

// --- dispatch tables

using OpcodeTable = std::array<TInstructionHandler, kOpcodeTableSize>;
using WaitTable = std::array<TWaitHandler, kWaitTableSize>;

void FillBuiltIns(OpcodeTable& opcodes, WaitTable& waits) {
  opcodes.fill(nullptr);
  waits.fill(nullptr);
  for (const auto family : {TextAndFlowInstructions(), SoundInstructions(), SceneInstructions(),
                            SystemInstructions(), ChoiceInstructions()}) {
    for (const TOpcodeHandler& entry : family) opcodes[entry.Opcode] = entry.Handler;
  }
  for (const auto family : {WaitModeHandlers(), TransitionWaits(), ChoiceWaits()}) {
    for (const TWaitModeHandler& entry : family) {
      waits[static_cast<size_t>(entry.Mode)] = entry.Handler;
    }
  }
}

struct TDispatchTables {
  OpcodeTable opcodes;
  WaitTable waits;
  TDispatchTables() { FillBuiltIns(opcodes, waits); }
};

TDispatchTables& Tables() {
  static TDispatchTables tables;
  return tables;
}

OpcodeTable& Opcodes() { return Tables().opcodes; }
WaitTable& WaitModes() { return Tables().waits; }

void RunWaitMode(TTick& tick) {
  tick.again = false;
  if (const TWaitHandler handler = WaitHandler(gWaitMode)) handler(tick);
  tick.input.BeginFrame();
}

// The opcode at the program counter, read before the instruction is fetched; 0 when no
// whole head lies there (the fetch then fails and checks the rest).
uint16_t OpcodeAtProgramCounter(const TScriptSystem& scripts) {
  const TScriptFile* top = scripts.Top();
  if (top == nullptr) return 0;
  const std::span<const uint8_t> code = top->Code();
  const int64_t pc = top->Pc();
  if (pc < 0 || static_cast<uint64_t>(pc) + kInstructionHeadSize > code.size()) return 0;
  return static_cast<uint16_t>(code[static_cast<size_t>(pc)] |
                               (code[static_cast<size_t>(pc) + 1] << 8));
}

// The save point stands before a message instruction, so that loading the save runs it
// again.
void SavePointBefore(uint16_t nextOpcode) {
  if (!IsMessageOpcode(nextOpcode)) return;
  if (gAutoSaveCountdown > 0) --gAutoSaveCountdown;
  if (IsSavingAllowed()) TakeSavePoint();
}

platform::Clock* gInstructionClock = nullptr;

// What the instructions of one tick have spent, over every wait mode that let the tick go
// on: a loop through a wait that leaves at once (a cut) is a loop all the same.
class TTickBudget {
 public:
  // The clock runs from the tick's first instruction: a wait mode that ran before it (the
  // end of a wait, the title's end) is no part of a loop.
  void Begin() {
    if (!began_ && gInstructionClock != nullptr) began_ = gInstructionClock->Milliseconds();
  }
  // One instruction and the extra steps it asked for.
  void Spend(int32_t extraSteps) {
    ++instructions_;
    steps_ += 1 + std::max(0, extraSteps);
  }
  bool Spent() const { return steps_ >= kInstructionBudget || OutOfTime(); }
  int64_t Instructions() const { return instructions_; }

 private:
  bool OutOfTime() const {
    return began_ && gInstructionClock != nullptr &&
           platform::ElapsedMilliseconds(*began_, gInstructionClock->Milliseconds()) >=
               kInstructionMilliseconds;
  }

  std::optional<uint32_t> began_;
  int64_t steps_ = 0;
  int64_t instructions_ = 0;
};

enum class RunResult : uint8_t { EnteredWait, EndOfTick };

// The tick ends before the next instruction once the budget is spent; a wait mode that the
// last one entered has run in its tick first.
RunResult EndAtBudget(TTick& tick, const TTickBudget& budget) {
  ++gInterpreter.BudgetStops;
  Game().ScriptSystem.Error("待ちのない命令が %lld 個続いたので、このティックを終えます",
                            static_cast<long long>(budget.Instructions()));
  tick.presentNow = 1;
  return RunResult::EndOfTick;
}

// No instruction at the program counter: the code ended without a jump (or the next
// instruction's length leads out of it). Said once each time the script arrives there, not
// in every tick it stands still.
RunResult EndAtCodeEnd(const TScriptSystem& scripts) {
  if (gInterpreter.StoppedAtCodeEnd) return RunResult::EndOfTick;
  gInterpreter.StoppedAtCodeEnd = true;
  const TScriptFile* top = scripts.Top();
  scripts.Error("\"%s\" の %d から先に命令がないので、このティックを終えます",
                top != nullptr ? top->Name().c_str() : "", top != nullptr ? top->Pc() : 0);
  return RunResult::EndOfTick;
}

RunResult RunInstructions(TTick& tick, TTickBudget& budget) {
  TScriptSystem& scripts = Game().ScriptSystem;
  budget.Begin();
  for (;;) {
    if (budget.Spent()) return EndAtBudget(tick, budget);
    gInterpreter.WaitCounter = 0;
    gInterpreter.PageCounter = 0;
    SavePointBefore(OpcodeAtProgramCounter(scripts));
    gInterpreter.CurrentInstruction = scripts.Fetch();
    if (!gInterpreter.CurrentInstruction) return EndAtCodeEnd(scripts);
    gInterpreter.StoppedAtCodeEnd = false;
    tick.again = false;
    const TScriptInstruction instruction = *gInterpreter.CurrentInstruction;
    if (const TInstructionHandler handler = InstructionHandler(instruction.Opcode())) {
      handler(tick, instruction);
    }
    budget.Spend(std::exchange(gInterpreter.ExtraBudgetSteps, 0));
    if (gWaitMode != WaitNone) return RunResult::EnteredWait;
  }
}

// A tick that the instructions ended without a wait draws what a wait would have drawn: the
// scene and the message windows with their buttons, unless a wait that ran in it has drawn
// already. Without it a script that loops, or whose code ended, leaves the window black.
void DrawWithoutAWait(TTick& tick, size_t cuesBefore) {
  if (tick.renderer.BuildingCues().size() != cuesBefore) return;
  DrawScene(tick.renderer, tick.sound, &tick.presentNow, false);
  if ((tick.settings.TextWindow != 0 || gForcedAuto != 0) && gAllText.Count() > 0) {
    DrawMessageWindows(tick.renderer, tick.settings, tick.input, true, false, nullptr);
    HandleMessageWindowInput(tick.renderer, tick.sound, tick.settings, tick.input,
                             tick.savesWritten);
  }
}

void RunInstructionLoop(TTick& tick) {
  const size_t cuesBefore = tick.renderer.BuildingCues().size();
  TTickBudget budget;
  bool again = true;
  for (;;) {
    if (!again && gWaitMode != WaitResume) return;
    if (gWaitMode == WaitResume) gWaitMode = WaitNone;
    if (gWaitMode == WaitNone && RunInstructions(tick, budget) == RunResult::EndOfTick) {
      return DrawWithoutAWait(tick, cuesBefore);
    }
    RunWaitMode(tick);
    again = tick.again;
  }
}

// Steps 7 to 10: an open system screen, the scene's scroll mode or the backlog viewer take
// the whole tick; otherwise the input actions run and the script goes on.
bool RunScreenDuties(TTick& tick) {
  if (GameHost().IsSystemScreenOpen()) {
    DrawScene(tick.renderer, tick.sound, &tick.presentNow, false);
    GameHost().RunSystemScreen(tick.renderer, tick.sound, tick.input, tick.settings,
                               tick.savesWritten);
    return true;
  }
  if (Game().Scene.IsScrollMode()) {
    HandleScrollModeInput(tick.renderer, tick.sound, tick.input, Game().Scene);
    DrawScene(tick.renderer, tick.sound, &tick.presentNow, false);
    return true;
  }
  if (tick.settings.LogMode && gBacklog.Count() > 0) {
    RunBacklogViewer(tick);
    return true;
  }
  tick.settings.LogMode = 0;
  RunInputActions(tick);
  return false;
}

}  // namespace

uint8_t RunInterpreterTick(const TInputState& /*previousInput*/, TInputState& input,
                           TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                           uint8_t* savesWritten, uint8_t* quit, uint8_t* moviePlaying,
                           uint8_t* noWait) {
  TTick tick{input, renderer, sound, settings, savesWritten, quit, moviePlaying, noWait};
  TGameObjects& game = Game();
  GameHost().PollSaveLoadRequests(renderer, sound, settings);
  ApplyVolumes(sound, settings, game.PreviousSettings);
  gMusicComponent.ApplySettings(sound, settings, game.PreviousSettings);
  game.PreviousSettings.CopyFrom(settings);
  ApplyRequests(settings);
  if (gPendingLinkTarget != -1) RunPendingLink();
  if (!RunScreenDuties(tick)) {
    gInterpreter.ClearRequests();
    RunInstructionLoop(tick);
  }
  game.Scene.Tick();
  return tick.presentNow;
}

void SetInstructionClock(platform::Clock* clock) { gInstructionClock = clock; }

TTickVolumes ComputeTickVolumes(const TSettings& settings) {
  TTickVolumes volumes;
  volumes.Voice =
      GroupGain(settings.VoiceEnable && settings.SoundEnable, settings.VoiceVolume, settings);
  volumes.Effects = GroupGain(settings.SoundEffectEnable && settings.SoundEnable,
                              settings.EffectVolume, settings);
  volumes.System = GroupGain(settings.SystemSoundEnable && settings.SoundEnable,
                             settings.SystemVolume, settings);
  return volumes;
}

std::optional<uint32_t> LinkBacklogSubIndex(int32_t linkIndex) {
  if (linkIndex < 0) return std::nullopt;
  const uint64_t sub = static_cast<uint64_t>(linkIndex) + 1;
  if (sub >= (uint64_t{1} << kBacklogSubIndexWidth)) return std::nullopt;
  return static_cast<uint32_t>(sub);
}

TInstructionHandler InstructionHandler(uint16_t opcode) {
  return opcode < kOpcodeTableSize ? Opcodes()[opcode] : nullptr;
}

TWaitHandler WaitHandler(int32_t mode) {
  return mode >= 0 && mode <= kLastWaitMode ? WaitModes()[static_cast<size_t>(mode)] : nullptr;
}

bool SetInstructionHandler(uint16_t opcode, TInstructionHandler handler) {
  if (opcode == 0 || opcode > kLastOpcode) return false;
  Opcodes()[opcode] = handler;
  return true;
}

bool SetWaitHandler(int32_t mode, TWaitHandler handler) {
  if (mode < WaitTimer || mode > kLastWaitMode) return false;
  WaitModes()[static_cast<size_t>(mode)] = handler;
  return true;
}

void ResetDispatchTables() { FillBuiltIns(Opcodes(), WaitModes()); }

void ClearDispatchTables() {
  Opcodes().fill(nullptr);
  WaitModes().fill(nullptr);
}

// --- look-ahead

namespace {

// Instructions that leave the picture alone: sprite moves, three ignored opcodes, music,
// environment and sound effects, variable assignments, the caption and the no-save switch.
constexpr uint16_t kPictureSkipList[] = {0x8F, 0x90, 0x91, 0x92, 0x95, 0x96, 0x03,
                                         0x04, 0x1D, 0x16, 0x17, 0x1F, 0x05, 0x37,
                                         0x73, 0x74, 0x14, 0x30, 0x2F, 0x35};
constexpr uint16_t kJoinSet[] = {0x08, 0x15, 0x2B, 0x2E, 0x3B, 0x82, 0x8E};
constexpr uint16_t kContinueSet[] = {0x06, 0x07, 0x08, 0x0C, 0x15, 0x20, 0x2A, 0x2B,
                                     0x2C, 0x2D, 0x2E, 0x3B, 0x82, 0x8E, 0x97, 0x98};

template <size_t N>
bool InSet(const uint16_t (&set)[N], uint16_t opcode) {
  for (const uint16_t member : set) {
    if (member == opcode) return true;
  }
  return false;
}

}  // namespace

bool JoinsImageBatch(uint16_t opcode) { return InSet(kJoinSet, opcode); }
bool ContinuesTransition(uint16_t opcode) { return InSet(kContinueSet, opcode); }

std::optional<TScriptInstruction> NextPictureInstruction() {
  return Game().ScriptSystem.FindNextNotIn(kPictureSkipList);
}

bool JoinOrStartTransition(TTick& tick, int32_t transitionType) {
  const auto next = NextPictureInstruction();
  if (next && JoinsImageBatch(next->Opcode())) {
    tick.again = true;
    return true;
  }
  StartTransition(transitionType);
  return false;
}

void StartTransition(int32_t transitionType) {
  gInterpreter.TransitionType = transitionType;
  gInterpreter.NextWaitMode = WaitNone;
  gWaitMode = WaitTransitionStart;
}
