// RunInterpreterTick: one logic tick of the scenario, with the state its instruction
// handlers and wait modes share and the tables that dispatch to them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/input_state.h"
#include "script/script_instruction.h"

class TOstrel;
class TSoundManager;
struct TSettings;
namespace platform {
class Clock;
}

// The wait modes. 0x0F and 0x10 have no handler of their own: such a mode, like any value
// above 0x1D, only ends the tick.
enum TWaitMode : int32_t {
  WaitNone = 0,
  WaitResume = 1,
  WaitTimer = 2,
  WaitTimerNoClick = 3,
  WaitSoundEffect = 4,
  WaitTextReveal = 5,
  WaitTextDelay = 6,
  WaitTextComplete = 7,
  WaitTransitionStart = 8,
  WaitTransition = 9,
  WaitPanDelay = 0x0A,
  WaitPan = 0x0B,
  WaitSelect = 0x0C,
  WaitSelectDone = 0x0D,
  WaitBgmPosition = 0x0E,
  WaitFlash = 0x11,
  WaitQuake = 0x12,
  WaitFlashInOut = 0x13,
  WaitOscillate = 0x14,
  WaitViewport = 0x15,
  WaitBgAnimation = 0x16,
  WaitSpriteAnimations = 0x17,
  WaitTitleSetup = 0x18,
  WaitTitle = 0x19,
  WaitTitleExit = 0x1A,
  WaitMovieStart = 0x1B,
  WaitMovie = 0x1C,
  WaitMovieEnd = 0x1D,
};
inline constexpr int32_t kLastWaitMode = WaitMovieEnd;
inline constexpr uint16_t kLastOpcode = 0x9D;

// What one tick works on, and its two locals: the present-now byte (the tick's result)
// and the again flag (a wait handler that left its mode lets the loop go on).
struct TTick {
  TInputState& input;
  TOstrel& renderer;
  TSoundManager& sound;
  TSettings& settings;
  uint8_t* savesWritten;
  uint8_t* quit;
  uint8_t* moviePlaying;
  uint8_t* noWait;
  uint8_t presentNow = 0;
  bool again = false;
};

// The interpreter's state between ticks besides the game-run record (script/game_state.h).
// Main thread only.
struct TInterpreterState {
  // The instruction fetched last; handlers shared by several opcodes read its opcode.
  std::optional<TScriptInstruction> CurrentInstruction;
  // Both set to 0 before every instruction fetch: the wait modes' counters.
  int32_t WaitCounter = 0;
  int32_t PageCounter = 0;
  // Ticks since the current message's voice stopped (the auto-mode page wait).
  int32_t VoiceEndedTicks = 0;
  // The wait mode entered when a scene transition or a movie ends.
  int32_t NextWaitMode = 0;
  // The wait mode restored when a module that the system called returns.
  int32_t SystemCallReturnMode = 0;
  // The pending scene transition's type.
  int32_t TransitionType = 0;
  // Requests that act on exactly the next tick.
  uint8_t BlockInputActions = 0;
  uint8_t BlockLogMode = 0;
  uint8_t BlockSkip = 0;
  uint8_t ForceTextWindow = 0;
  // Play state that the resets clear: the title sequence, the flash colour and the quake.
  int32_t TitleSequence = 0;
  int32_t FlashColour = 0;
  int32_t QuakeDirection = 0;
  // Ticks that ended at the instruction budget (a script loop without a wait).
  uint64_t BudgetStops = 0;
  // Instructions' worth that the running instruction adds to the tick's budget count: a slow
  // one (a zapping copies the whole play state) counts as many.
  int32_t ExtraBudgetSteps = 0;
  // The script stands at the end of its code, and has said so.
  bool StoppedAtCodeEnd = false;

  void ClearRequests() { BlockInputActions = BlockLogMode = BlockSkip = ForceTextWindow = 0; }
  void Reset() { *this = TInterpreterState{}; }
};
extern TInterpreterState gInterpreter;

// The most instructions one tick runs, slow ones counting as many, and the longest they run
// on the program's clock. A script loop that never waits for a tick ends its tick at either
// (reported, shown at once) and goes on in the next, so the window stays alive: a loop of
// instructions that load, decode or capture still gives a frame every 100 ms.
inline constexpr int kInstructionBudget = 100000;
inline constexpr uint32_t kInstructionMilliseconds = 50;
// The program's clock that times each tick's instructions; null (at start) leaves only the
// count. A virtual clock stands still inside a tick unless something moves it, so a run on
// one stays the same from run to run.
void SetInstructionClock(platform::Clock* clock);

// One tick; the present-now byte (1: show this frame at once). `previousInput` is passed
// and not read.
uint8_t RunInterpreterTick(const TInputState& previousInput, TInputState& input, TOstrel& renderer,
                           TSoundManager& sound, TSettings& settings, uint8_t* savesWritten,
                           uint8_t* quit, uint8_t* moviePlaying, uint8_t* noWait);

// The gains a tick gives the voice streams, the effect bank and the system-sound bank:
// (1 - volume / 5) for the group and for the master, each kept inside 0..1, or 0 when the
// group or all sound is off.
struct TTickVolumes {
  float Voice = 0;
  float Effects = 0;
  float System = 0;
};
TTickVolumes ComputeTickVolumes(const TSettings& settings);

// The backlog sub-index that records a chosen link (its index + 1), or nothing when the
// index is negative or the sub-index does not fit the backlog's field.
std::optional<uint32_t> LinkBacklogSubIndex(int32_t linkIndex);

// --- dispatch. Handled opcodes without a handler yet, ignored opcodes, 0 and values
// above 0x9D do nothing: fetching has moved the program counter past them already.
using TInstructionHandler = void (*)(TTick& tick, const TScriptInstruction& instruction);
// A wait handler ends the tick unless it sets the again flag; the loop clears the tick's
// input events after it.
using TWaitHandler = void (*)(TTick& tick);

// The handler an opcode runs, or null.
TInstructionHandler InstructionHandler(uint16_t opcode);
TWaitHandler WaitHandler(int32_t mode);
// Replace one entry (the instruction and wait-mode code installs its handlers; tests
// install their own). Opcodes outside 1-0x9D and modes outside 2-0x1D are refused.
bool SetInstructionHandler(uint16_t opcode, TInstructionHandler handler);
bool SetWaitHandler(int32_t mode, TWaitHandler handler);
// Every entry back to the built-in table.
void ResetDispatchTables();
// Every entry empty (tests that install only their own handlers).
void ClearDispatchTables();

// --- the look-ahead of image instructions
// The first set: instructions that add to the scene without clearing it.
bool JoinsImageBatch(uint16_t opcode);
// The second set: instructions that start or continue a scene transition, and return.
bool ContinuesTransition(uint16_t opcode);
// The next instruction that is not one of those that leave the picture alone; nothing when
// the code ends first.
std::optional<TScriptInstruction> NextPictureInstruction();
// After a sprite-layer or effect-layer instruction: when the next picture instruction
// joins the batch, the again flag is set and nothing starts; otherwise the batch's
// transition starts. True when it joined.
bool JoinOrStartTransition(TTick& tick, int32_t transitionType);
// Background instructions always start their transition.
void StartTransition(int32_t transitionType);
