// The interpreter tick: its duties, the loop of wait handlers and instructions, the
// instruction budget, the again rule, links and the look-ahead of image instructions.
#include "game/interpreter.h"

#include <gtest/gtest.h>

#include "game/run_fixture.h"
#include "platform/headless/virtual_clock.h"
#include "tools/px_writer.h"

namespace {

using game_test::Instruction;
using game_test::Join;
using game_test::RawModule;
using game_test::RunFixture;

// What the test handlers saw, in order.
std::vector<std::string> gSeen;

// The mode is left as it is, so the wait goes on in the next tick. WaitTimer appears in the
// expected lists as "wait 2".
void RecordWait(TTick&) { gSeen.push_back("wait " + std::to_string(gWaitMode)); }
// Opcodes are written in decimal: 0x14 becomes "op 20" and 0x10 becomes "op 16". No wait is
// entered, so the tick runs on to the next instruction.
void RecordOpcode(TTick&, const TScriptInstruction& i) {
  gSeen.push_back("op " + std::to_string(i.Opcode()));
}
// OpWait enters the timer wait.
void EnterTimer(TTick&, const TScriptInstruction& i) {
  gSeen.push_back("op " + std::to_string(i.Opcode()));
  gWaitMode = WaitTimer;
}
// An instruction is a header of 4 bytes followed by arguments of 4 bytes each, so offset 4 is the
// first argument, here the target's byte offset in the code.
void JumpHandler(TTick&, const TScriptInstruction& i) { Game().ScriptSystem.Jump(i.U32(4)); }

// Tests install a few handlers, write a small module with StartWith() and call Tick(). The
// handlers note their calls in gSeen, which is how a test proves what ran and in which order. An
// opcode without a handler is passed over silently.
struct InterpreterTest : ::testing::Test, RunFixture {
  // Only the handlers a test installs run.
  InterpreterTest() {
    gSeen.clear();
    ClearDispatchTables();
  }
  // The clock is a global setting, so it is taken out even when a test returns early on a failed
  // assertion. Otherwise later tests would be stopped by time as well as by count.
  ~InterpreterTest() override { SetInstructionClock(nullptr); }
  // A failed assertion in here only leaves this helper; the test that called it goes on.
  void StartWith(std::vector<uint8_t> code, uint32_t messages = 0) {
    WriteModule("start", RawModule(std::move(code), 1, messages));
    ASSERT_TRUE(Start());
  }
};

// Each step takes 0.2 off a gain of 1, and the result is multiplied by the gain of SoundVolume.
// With SoundVolume 1 that factor is 0.8, so EffectVolume 2 gives 0.6 * 0.8 = 0.48.
TEST(TickVolumes, GainsFollowTheStepsAndTheSwitches) {
  TSettings settings(false);
  settings.SoundEnable = settings.VoiceEnable = settings.SoundEffectEnable =
      settings.SystemSoundEnable = 1;
  settings.SoundVolume = 1;
  settings.VoiceVolume = 0;
  settings.EffectVolume = 2;
  settings.SystemVolume = 4;
  TTickVolumes v = ComputeTickVolumes(settings);
  EXPECT_FLOAT_EQ(v.Voice, 0.8f);
  EXPECT_FLOAT_EQ(v.Effects, 0.6f * 0.8f);
  EXPECT_FLOAT_EQ(v.System, 0.2f * 0.8f);
  // Steps beyond the range clamp instead of turning the gain negative.
  settings.SystemVolume = 7;
  // Step 7 would give 1 - 1.4 = -0.4 without the clamp.
  EXPECT_FLOAT_EQ(ComputeTickVolumes(settings).System, 0.0f);
  settings.VoiceEnable = 0;
  EXPECT_FLOAT_EQ(ComputeTickVolumes(settings).Voice, 0.0f);
  settings.VoiceEnable = 1;
  // SoundEnable stands above the other switches: voices are on again here and must still be
  // silent.
  settings.SoundEnable = 0;
  v = ComputeTickVolumes(settings);
  EXPECT_EQ(v.Voice, 0.0f);
  EXPECT_EQ(v.Effects, 0.0f);
  EXPECT_EQ(v.System, 0.0f);
}

// The sub-index is the link's index plus one, up to 15. Both ends need a check before the
// addition: -1 would turn into a valid-looking 0, and 0x7FFFFFFF plus one overflows.
TEST(LinkBacklog, LinksUpToFourteenAreRecorded) {
  EXPECT_EQ(LinkBacklogSubIndex(0), 1u);
  EXPECT_EQ(LinkBacklogSubIndex(14), 15u);
  EXPECT_EQ(LinkBacklogSubIndex(15), std::nullopt);
  EXPECT_EQ(LinkBacklogSubIndex(-1), std::nullopt);
  EXPECT_EQ(LinkBacklogSubIndex(0x7FFFFFFF), std::nullopt);
}

// A setter reports a number outside its table by returning false, and a lookup answers nullptr,
// even for -1. WaitResume is refused because the tick deals with it itself.
TEST(Dispatch, OnlyHandledRangesTakeHandlers) {
  ClearDispatchTables();
  EXPECT_FALSE(SetInstructionHandler(0, RecordOpcode));
  EXPECT_FALSE(SetInstructionHandler(0x9E, RecordOpcode));
  EXPECT_TRUE(SetInstructionHandler(0x9D, RecordOpcode));
  EXPECT_FALSE(SetWaitHandler(WaitResume, RecordWait));
  EXPECT_FALSE(SetWaitHandler(0x1E, RecordWait));
  EXPECT_TRUE(SetWaitHandler(WaitMovieEnd, RecordWait));
  EXPECT_EQ(InstructionHandler(0xA0), nullptr);
  EXPECT_EQ(WaitHandler(-1), nullptr);
  ClearDispatchTables();
  EXPECT_EQ(InstructionHandler(0x9D), nullptr);
  // This test has no fixture and the tables are global, so it puts them back itself.
  ResetDispatchTables();
}

// The tick steps over 0x11, 0xA0 and 0 by their lengths, whether the opcode merely has no handler
// or lies outside the table, and reaches the wait without losing a frame.
TEST_F(InterpreterTest, IgnoredAndUnknownOpcodesRunOnInTheSameTick) {
  SetInstructionHandler(0x10, EnterTimer);
  SetWaitHandler(WaitTimer, RecordWait);
  StartWith(Join(
      {Instruction(0x11, {1}), Instruction(0xA0), Instruction(0, {7}), Instruction(0x10, {0})}));
  Tick();
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 16", "wait 2"}));
}

// The loop goes from the instruction straight to the handler of the wait it entered. The second
// 0x10 is there to show that the script stands: it would add another "op 16".
TEST_F(InterpreterTest, AnInstructionThatEntersAWaitShowsItsFirstFrameInTheSameTick) {
  SetInstructionHandler(0x10, EnterTimer);
  SetWaitHandler(WaitTimer, RecordWait);
  StartWith(Join({Instruction(0x10, {0}), Instruction(0x10, {0})}));
  Tick();
  Tick();
  // The wait stays: the second tick runs only its handler.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 16", "wait 2", "wait 2"}));
}

// The second tick finds the end again and does not start the code over. Tick() returns 0 here, and
// 1 when the budget ended the tick.
TEST_F(InterpreterTest, ACodeEndEndsTheTick) {
  SetInstructionHandler(0x14, RecordOpcode);
  StartWith(Join({Instruction(0x14, {0, 5, 0})}));
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 20"}));
}

// Lengths 0, 2 and 3 are shorter than the 4-byte header and 0xFFFF runs past the code. The good
// instruction before it still runs, so one entry is expected. A length of 0 would otherwise keep
// the script on the same spot.
TEST_F(InterpreterTest, BadLengthsEndTheTick) {
  SetInstructionHandler(0x14, RecordOpcode);
  const std::vector<int> lengths = {0, 2, 3, 0xFFFF};
  for (const int length : lengths) {
    gSeen.clear();
    StartWith(Join({Instruction(0x14, {0, 0, 0}), Instruction(0x14, {0, 0, 0}, length)}));
    Tick();
    EXPECT_EQ(gSeen.size(), 1u) << length;
  }
}

// The jump goes to its own offset, so only the budget can end the tick. The stop is reported in
// the messages, and the script is not given up: the next tick runs the loop again.
TEST_F(InterpreterTest, ALoopWithoutAWaitEndsItsTickAtTheBudgetAndGoesOn) {
  SetInstructionHandler(0x0A, JumpHandler);
  StartWith(Join({Instruction(0x0A, {0})}));
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gInterpreter.BudgetStops, 1u);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gInterpreter.BudgetStops, 2u);
}

// A jump that counts as 30000 instructions.
void SlowJump(TTick& tick, const TScriptInstruction& i) {
  gSeen.push_back("op " + std::to_string(i.Opcode()));
  // Together with the one step of the instruction itself this makes 30000.
  gInterpreter.ExtraBudgetSteps = 29999;
  JumpHandler(tick, i);
}

TEST_F(InterpreterTest, SlowInstructionsCountAsManyAgainstTheBudget) {
  SetInstructionHandler(0x0A, SlowJump);
  StartWith(Join({Instruction(0x0A, {0})}));
  // 30000, 60000, 90000 run on; at 120000 the tick ends, and the next goes on from there.
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gSeen.size(), 4u);
  EXPECT_EQ(gInterpreter.BudgetStops, 1u);
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gSeen.size(), 8u);
  // The extra steps are used up by the instruction that set them and do not weigh on the next one.
  EXPECT_EQ(gInterpreter.ExtraBudgetSteps, 0);
}

// Sets "again" and a wait mode in one instruction: the wait must still run once.
void AgainAndWait(TTick& tick, const TScriptInstruction&) {
  tick.again = true;
  gWaitMode = WaitTimer;
}

// If the instruction's "again" were still set after the wait handler, the loop would take it as
// the wait's own request and run the handler a second time, giving two entries.
TEST_F(InterpreterTest, AnInstructionsAgainNeverRunsTheNextWaitTwice) {
  SetInstructionHandler(0x10, AgainAndWait);
  SetWaitHandler(WaitTimer, RecordWait);
  StartWith(Join({Instruction(0x10, {0})}));
  Tick();
  EXPECT_EQ(gSeen, (std::vector<std::string>{"wait 2"}));
}

// Leaves its wait and asks to go on in the same tick.
void LeaveWait(TTick& tick) {
  gSeen.push_back("leave");
  gWaitMode = WaitNone;
  tick.again = true;
}

// Leaving the wait with "again" leads back to the instructions, so both waits and the instruction
// between them fit in one tick, which then ends at the end of the code.
TEST_F(InterpreterTest, AWaitThatLeavesWithAgainRunsTheNextInstructions) {
  SetInstructionHandler(0x10, EnterTimer);
  SetWaitHandler(WaitTimer, LeaveWait);
  SetInstructionHandler(0x14, RecordOpcode);
  StartWith(Join({Instruction(0x10, {0}), Instruction(0x14, {0, 0, 0}), Instruction(0x10, {0})}));
  Tick();
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 16", "leave", "op 20", "op 16", "leave"}));
}

// A jump into a wait that lets the tick go on at once, as a cut's transition start does.
void JumpIntoAWait(TTick& tick, const TScriptInstruction& i) {
  JumpHandler(tick, i);
  gWaitMode = WaitTimer;
}

// Passing through a wait must not start the count afresh, or this loop would never give the tick
// back. The jump writes nothing to gSeen, so every entry is one "leave" and their number equals
// the instructions run.
TEST_F(InterpreterTest, ALoopThroughAWaitThatLeavesAtOnceEndsItsTickAtTheBudget) {
  SetInstructionHandler(0x0A, JumpIntoAWait);
  SetWaitHandler(WaitTimer, LeaveWait);
  StartWith(Join({Instruction(0x0A, {0})}));
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gInterpreter.BudgetStops, 1u);
  EXPECT_EQ(gSeen.size(), static_cast<size_t>(kInstructionBudget));
}

// The program's clock, moved by the test handlers: a jump that takes 20 ms, a wait that
// takes 100 ms and leaves at once.
platform::VirtualClock gProgramClock;
void SlowJumpOnTheClock(TTick& tick, const TScriptInstruction& i) {
  gSeen.push_back("op " + std::to_string(i.Opcode()));
  gProgramClock.Advance(20);
  JumpHandler(tick, i);
}
void SlowWaitLeavingAtOnce(TTick& tick) {
  gProgramClock.Advance(100);
  LeaveWait(tick);
}

// The time limit works beside the count: it is checked after an instruction, so the one that
// crosses the limit still finishes.
TEST_F(InterpreterTest, ATicksInstructionsEndItAfterTheirTimeOnTheProgramClock) {
  SetInstructionHandler(0x0A, SlowJumpOnTheClock);
  StartWith(Join({Instruction(0x0A, {0})}));
  SetInstructionClock(&gProgramClock);
  // 20, 40, 60 ms: the third reaches the 50 ms, and the next tick goes on from there.
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gSeen.size(), 3u);
  EXPECT_EQ(gInterpreter.BudgetStops, 1u);
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gSeen.size(), 6u);
  // A wait that ends before the tick's first instruction is no part of the loop's time.
  SetWaitHandler(WaitTimer, SlowWaitLeavingAtOnce);
  // The wait's 100 ms alone are more than the limit, yet three jumps follow, because the time is
  // measured from the first instruction.
  gWaitMode = WaitTimer;
  gSeen.clear();
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"leave", "op 10", "op 10", "op 10"}));
  // Without the clock only the count ends the tick.
  SetInstructionClock(nullptr);
  gSeen.clear();
  Tick();
  EXPECT_EQ(gSeen.size(), static_cast<size_t>(kInstructionBudget));
}

// RecordWait does not touch the input, so it is the tick that clears the click. Held describes the
// button's state and not an event, so it stays.
TEST_F(InterpreterTest, TheWaitHandlersClearTheTicksClicks) {
  SetInstructionHandler(0x10, EnterTimer);
  SetWaitHandler(WaitTimer, RecordWait);
  StartWith(Join({Instruction(0x10, {0})}));
  input.ClickButton(ButtonLeft, SourceMouse);
  input.Buttons[ButtonLeft].Held = 1;
  Tick();
  EXPECT_EQ(input.Buttons[ButtonLeft].Clicked, 0);
  EXPECT_EQ(input.Buttons[ButtonLeft].Held, 1);
}

// WaitResume is a mark and not a real wait: the tick turns it into WaitNone and runs the script
// without losing a frame.
TEST_F(InterpreterTest, AResumeRunsInstructionsAtOnce) {
  SetInstructionHandler(0x14, RecordOpcode);
  StartWith(Join({Instruction(0x14, {0, 0, 0})}));
  gWaitMode = WaitResume;
  Tick();
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 20"}));
  EXPECT_EQ(gWaitMode, WaitNone);
}

// A mode whose handler is absent, or whose number lies outside the table, stops the script and
// stays set. It must not be taken for WaitNone, which would run the instruction.
TEST_F(InterpreterTest, ModesWithoutAHandlerEndTheTick) {
  SetInstructionHandler(0x14, RecordOpcode);
  for (const int32_t mode : {0x0F, 0x10, 0x1E, 0x7FFF}) {
    gSeen.clear();
    StartWith(Join({Instruction(0x14, {0, 0, 0})}));
    gWaitMode = mode;
    Tick();
    EXPECT_TRUE(gSeen.empty()) << mode;
    EXPECT_EQ(gWaitMode, mode);
  }
}

TEST_F(InterpreterTest, SwitchingVoicesOffStopsBothVoiceStreamsOnce) {
  StartWith(Join({Instruction(0x10, {0})}));
  LoadGameData(renderer, sound, settings);
  const std::vector<int16_t> samples(44100 * 4, 1000);
  folder.Write(
      "voice.px",
      tools::PxWriter().AddTrack(*tools::TrackFromSamples(1, 0, 1, 44100, samples)).Finish());
  const auto open = [&](int channel) {
    return sound.OpenStream(channel, "voice.px", 0, 1.0f, 0.0f, 0.0f, -2, -2, -2);
  };
  settings.SoundEnable = settings.VoiceEnable = 1;
  // This tick sees the voices switched on, so that switching them off below is a change.
  Tick();
  ASSERT_TRUE(open(0));
  ASSERT_TRUE(open(1));
  settings.VoiceEnable = 0;
  Tick();
  EXPECT_FALSE(sound.IsStreamActive(0));
  EXPECT_FALSE(sound.IsStreamActive(1));
  // Still off: a voice opened now is left alone.
  ASSERT_TRUE(open(0));
  // Only the change from on to off stops the streams. The switch was already off in the tick
  // before, so this one keeps playing.
  Tick();
  EXPECT_TRUE(sound.IsStreamActive(0));
}

// The bytes are requests for a single tick. The first tick obeys and clears them, so in the second
// the same settings are left as the test put them.
TEST_F(InterpreterTest, TheRequestBytesActOnOneTick) {
  StartWith(Join({Instruction(0x10, {0})}));
  gInterpreter.BlockSkip = 1;
  gInterpreter.BlockLogMode = 1;
  gInterpreter.ForceTextWindow = 1;
  settings.Skip = 1;
  settings.LogMode = 1;
  settings.TextWindow = 0;
  Tick();
  EXPECT_EQ(settings.Skip, 0);
  EXPECT_EQ(settings.LogMode, 0);
  EXPECT_EQ(settings.TextWindow, 1);
  EXPECT_EQ(gInterpreter.BlockSkip, 0);
  settings.Skip = 1;
  settings.TextWindow = 0;
  Tick();
  EXPECT_EQ(settings.Skip, 1);
  EXPECT_EQ(settings.TextWindow, 0);
}

// Unlike the request bytes, gForcedAuto is not used up by a tick. The second pass puts the
// settings wrong again to show it.
TEST_F(InterpreterTest, ForcedAutoHoldsThePlayModesEveryTick) {
  StartWith(Join({Instruction(0x10, {0})}));
  gForcedAuto = 1;
  for (int i = 0; i < 2; ++i) {
    settings.Skip = 1;
    settings.TextWindow = 0;
    Tick();
    EXPECT_EQ(settings.Skip, 0);
    EXPECT_EQ(settings.TextWindow, 1);
  }
}

// No message has run, so the log would have nothing to show.
TEST_F(InterpreterTest, LogModeWithAnEmptyBacklogIsSwitchedOff) {
  StartWith(Join({Instruction(0x10, {0})}));
  settings.LogMode = 1;
  Tick();
  EXPECT_EQ(settings.LogMode, 0);
}

TEST_F(InterpreterTest, ThePreviousSettingsHoldTheSettingsAsTheTickEndedItsSoundDuties) {
  StartWith(Join({Instruction(0x10, {0})}));
  settings.VoiceVolume = 3;
  Tick();
  EXPECT_EQ(objects.PreviousSettings.VoiceVolume, 3);
}

// The first message enters a wait that ends the tick, so the second is not reached and the count
// drops by just one, from 2 to 1.
TEST_F(InterpreterTest, TheSavePointCountsDownBeforeAMessage) {
  SetInstructionHandler(0x01, EnterTimer);
  StartWith(Join({Instruction(0x01, {0, 0}), Instruction(0x01, {1, 0})}), 2);
  gAutoSaveCountdown = 2;
  Tick();
  EXPECT_EQ(gAutoSaveCountdown, 1);
}

// The assignments have no handler here and leave no entry, but they still count as instructions.
// 101 steps are far below the budget, so the message must come in the first tick.
TEST_F(InterpreterTest, AHundredAssignmentsAndAMessageRunInTheFirstTick) {
  SetInstructionHandler(0x01, EnterTimer);
  std::vector<std::vector<uint8_t>> code;
  for (int i = 0; i < 100; ++i) code.push_back(Instruction(0x14, {0, 5, 0}));
  code.push_back(Instruction(0x01, {0, 0}));
  StartWith(Join(code), 1);
  Tick();
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 1"}));
}

TEST_F(InterpreterTest, ALinkClickCallsItsTargetAndTheMessageRunsAgainOnReturn) {
  SetInstructionHandler(0x84, EnterTimer);
  SetInstructionHandler(0x14, RecordOpcode);
  // 0: OpMessageLinks (24 bytes), 24: a wait (8 bytes), 32: the link's target.
  StartWith(Join({Instruction(0x84, {0, 0, 1, 0, 32}), Instruction(0x10, {0}),
                  Instruction(0x14, {0, 0, 0})}),
            1);
  Tick();
  ASSERT_EQ(gWaitMode, WaitTimer);
  // The pending link is taken up before the wait gets its turn: the tick leaves the wait, goes to
  // offset 32 and sets the target back to -1, which means no link.
  gPendingLinkTarget = 32;
  gPendingLinkIndex = 0;
  Tick();
  EXPECT_EQ(gPendingLinkTarget, -1);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 132", "op 20"}));
  // A depth of 1 shows that the target was called and not jumped to, so there is a place to return
  // to.
  EXPECT_EQ(objects.ScriptSystem.Top()->CallDepth(), 1);
}

// The tick that leaves scroll mode does not run the script either, so the click that ended it
// cannot reach an instruction. The script goes on one tick later.
TEST_F(InterpreterTest, InScrollModeTheScriptStandsAndTheRightButtonLeavesIt) {
  SetInstructionHandler(0x14, RecordOpcode);
  StartWith(Join({Instruction(0x14, {0, 0, 0})}));
  objects.Scene.SetScrollMode(true);
  Tick();
  EXPECT_TRUE(gSeen.empty());
  input.ClickButton(ButtonRight, SourceMouse);
  Tick();
  EXPECT_FALSE(objects.Scene.IsScrollMode());
  EXPECT_TRUE(gSeen.empty());
  Tick();
  EXPECT_EQ(gSeen, (std::vector<std::string>{"op 20"}));
}

// --- look-ahead

struct LookAheadTest : InterpreterTest {
  // Fetches the first instruction, then asks whether it joins the next.
  bool FirstJoins(std::vector<std::vector<uint8_t>> code) {
    StartWith(Join(std::move(code)));
    // The look-ahead starts at the script's position, so the first instruction has to be fetched,
    // as it is when its handler runs.
    Game().ScriptSystem.Fetch();
    TTick tick = MakeTick();
    const bool joined = JoinOrStartTransition(tick, 7);
    // A joined instruction asks the tick to go on, so that the whole batch is gathered before
    // anything is shown. One that starts a transition must not ask.
    EXPECT_EQ(tick.again, joined);
    return joined;
  }
};

// The look-ahead passes over 0x03 and 0x14, which neither join nor end a batch, and finds the next
// 0x08.
TEST_F(LookAheadTest, SpriteMusicSpriteIsOneBatch) {
  EXPECT_TRUE(FirstJoins(
      {Instruction(0x08), Instruction(0x03), Instruction(0x14, {0, 0, 0}), Instruction(0x08)}));
  EXPECT_EQ(gWaitMode, WaitNone);
}

// 0x06 is outside the joining set, so the batch ends before it. The type 7 given to the call is
// kept for the transition, and no further wait is set to follow it.
TEST_F(LookAheadTest, ABackgroundAfterASpriteStartsTheSpritesTransition) {
  EXPECT_FALSE(FirstJoins({Instruction(0x08), Instruction(0x06)}));
  EXPECT_EQ(gWaitMode, WaitTransitionStart);
  EXPECT_EQ(gInterpreter.TransitionType, 7);
  EXPECT_EQ(gInterpreter.NextWaitMode, WaitNone);
}

TEST_F(LookAheadTest, ABackgroundThatKeepsTheSpritesJoins) {
  EXPECT_TRUE(FirstJoins({Instruction(0x08), Instruction(0x15)}));
}

// 0x03 is passed over and nothing comes after it. The end has to start the transition, or the
// sprite would wait for a partner that never comes.
TEST_F(LookAheadTest, TheCodesEndStartsTheTransition) {
  EXPECT_FALSE(FirstJoins({Instruction(0x08), Instruction(0x03)}));
  EXPECT_EQ(gWaitMode, WaitTransitionStart);
}

// The joining set is checked over all one-byte opcodes, so adding or losing one fails here. The
// other set is only sampled: 0x06 ends a batch in the tests above and yet belongs to it, so the
// two sets answer different questions.
TEST(LookAheadSets, TheTwoSets) {
  for (uint16_t op = 0; op < 0x100; ++op) {
    const bool join = op == 0x08 || op == 0x15 || op == 0x2B || op == 0x2E || op == 0x3B ||
                      op == 0x82 || op == 0x8E;
    EXPECT_EQ(JoinsImageBatch(op), join) << op;
  }
  for (const uint16_t op : {0x06, 0x07, 0x0C, 0x20, 0x97, 0x98})
    EXPECT_TRUE(ContinuesTransition(op));
  for (const uint16_t op : {0x01, 0x03, 0x10, 0x93}) EXPECT_FALSE(ContinuesTransition(op));
}

}  // namespace
