// The message, flow, variable and mode instructions, push and pop, and the hostile counts.
#include "game/text_instructions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundation/random.h"
#include "game/framed_text.h"
#include "game/read_messages.h"
#include "game/recording_host.h"
#include "game/save_files.h"
#include "game/save_point.h"
#include "game/script_run_fixture.h"
#include "script/game_state.h"

namespace {

using game_test::ScriptRunFixture;

struct Instructions : ::testing::Test, ScriptRunFixture {
  float Global(int i) { return objects.Variables.Floats()[static_cast<size_t>(i)]; }
};

TEST_F(Instructions, SkipModeTwoStopsSkippingAtUnreadText) {
  const struct {
    int skipMode;
    bool read;
    uint8_t skipAfter;
  } cases[] = {{0, false, 1}, {1, false, 1}, {2, false, 0},
               {0, true, 1},  {1, true, 1},  {2, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.skipMode << (c.read ? " read" : " unread"));
    ScriptRunFixture run;
    run.settings.SkipMode = c.skipMode;
    ASSERT_TRUE(run.StartScript("  Message id=1 text=\"あ\"\nstop:\n  Jump target=stop\n"));
    if (c.read) MarkMessageRead(1, 0);
    run.settings.Skip = 1;
    run.Tick();
    EXPECT_EQ(run.settings.Skip, c.skipAfter);
    ASSERT_NE(gAllText.At(0), nullptr);
    EXPECT_EQ(gAllText.At(0)->AlreadyRead, c.read ? 1 : 0);
  }
}

TEST_F(Instructions, AMessageIsMarkedReadAndTheWindowsAreClearedUnlessKept) {
  ASSERT_TRUE(StartScript(R"(
  Message id=3 text="一"
  SetConst variable=TMP[246] op== value=1
  Message id=4 text="二"
  Message id=5 text="三"
stop:
  Jump target=stop
)"));
  Tick();
  EXPECT_EQ(gAllText.Count(), 1);
  for (int i = 0; i < 2; ++i) {
    input.ClickButton(ButtonLeft, SourceMouse);
    Tick();
    Tick();
  }
  // The second and third windows were made while TMP[246] kept the shown ones.
  EXPECT_EQ(gAllText.Count(), 3);
  std::vector<uint32_t> marked;
  for (uint32_t id = 0; id < 8; ++id) {
    if (IsMessageRead(id, 0)) marked.push_back(id);
  }
  EXPECT_EQ(marked, (std::vector<uint32_t>{3, 4, 5}));
}

TEST_F(Instructions, AssignmentsFollowTheirOperatorsAndOnlySetVarClamps) {
  const struct {
    const char* source;
    float expected;
  } cases[] = {
      {"SetConst variable=GLO[1] op== value=3\n SetConst variable=GLO[1] op=-= value=5", -2},
      {"SetConst variable=GLO[1] op== value=3\n SetConst variable=GLO[2] op== value=5\n"
       " SetVar variable=GLO[1] op=-= source=GLO[2]",
       0},
      {"SetConst variable=GLO[1] op== value=60000\n SetConst variable=GLO[2] op== value=10000\n"
       " SetVar variable=GLO[1] op=+= source=GLO[2]",
       65535},
      {"SetConst variable=GLO[1] op== value=60000\n SetConst variable=GLO[1] op=+= value=10000",
       70000},
      {"SetConst variable=GLO[1] op== value=7\n SetConst variable=GLO[1] op=*= value=3", 21},
      {"SetConst variable=GLO[1] op== value=7\n SetConst variable=GLO[1] op=/= value=2", 3.5},
      {"SetConst variable=GLO[1] op== value=7\n SetConst variable=GLO[1] op=11 value=2", 7},
      {"SetConst variable=GLO[1] op== value=7\n SetConst variable=GLO[2] op== value=0\n"
       " SetVar variable=GLO[1] op=/= source=GLO[2]",
       65535},
      {"SetConst variable=GLO[1] op== value=99999\n SetConst variable=GLO[2] op== value=1\n"
       " SetVar variable=GLO[1] op=11 source=GLO[2]",
       65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ScriptRunFixture run;
    ASSERT_TRUE(run.StartScript(std::string(" ") + c.source + "\nstop:\n Jump target=stop\n"));
    run.Tick();
    EXPECT_FLOAT_EQ(run.objects.Variables.Floats()[1], c.expected);
  }
}

TEST_F(Instructions, AnUnknownOperatorIsReported) {
  ASSERT_TRUE(StartScript(" SetConst variable=GLO[1] op=11 value=2\nstop:\n Jump target=stop\n"));
  Tick();
  ASSERT_FALSE(messages.empty());
}

// The generator's state after n steps from `state`.
uint32_t Stepped(uint32_t state, int n) {
  for (int i = 0; i < n; ++i) state = state * kRandomMultiplier - kRandomAddend;
  return state;
}

TEST_F(Instructions, RandomGivesZeroToNMinusOneAndStepsForNothing) {
  ASSERT_TRUE(StartScript(R"(
again:
  Random variable=GLO[1] n=6
  IfJump variable=GLO[1] op=< value=0 target=bad
  IfJump variable=GLO[1] op=> value=5 target=bad
  SetConst variable=GLO[2] op=+= value=1
  IfJump variable=GLO[2] op=< value=200 target=again
  Message text="ok"
stop:
  Jump target=stop
bad:
  Message text="bad"
  Jump target=stop
)"));
  Tick();
  EXPECT_EQ(Global(2), 200);
  EXPECT_EQ(gAllText.At(0)->RawCells().size(), 2u);
  // A reference to nothing (bank ZZZ) still steps the generator.
  ScriptRunFixture run;
  ASSERT_TRUE(run.StartScript(" Random variable=ZZZ[1] n=6\nstop:\n Jump target=stop\n"));
  const uint32_t state = gRandomState;
  run.Tick();
  // The tick's step, the draw, and the blink chance of each sprite as the tick is drawn.
  const int steps = 2 + run.objects.Scene.LayerCount(kSpriteLayer);
  EXPECT_EQ(gRandomState, Stepped(state, steps));
}

// The bound is a u32: from 2^31 up it still gives 0 to n - 1.
TEST_F(Instructions, RandomReadsItsBoundUnsigned) {
  struct Case {
    const char* n;
    float expected;
  };
  // From state 0 the tick steps to 0xC3910CA1 and the draw to 0xB8AFD6CE (worked by hand);
  // (n x state) / 2^32 is then state / 2 and state - 1.
  const Case cases[] = {{"0x80000000", static_cast<float>(0x5C57EB67u)},
                        {"0xFFFFFFFF", static_cast<float>(0xB8AFD6CDu)}};
  for (const Case& c : cases) {
    ScriptRunFixture run;
    ASSERT_TRUE(run.StartScript(std::string(" Random variable=GLO[1] n=") + c.n +
                                "\nstop:\n Jump target=stop\n"));
    gRandomState = 0;
    run.Tick();
    // After the draw, the blink chance of each sprite as the tick is drawn.
    EXPECT_EQ(gRandomState, Stepped(0xB8AFD6CEu, run.objects.Scene.LayerCount(kSpriteLayer)))
        << c.n;
    EXPECT_EQ(run.objects.Variables.Floats()[1], c.expected) << c.n;
  }
}

TEST_F(Instructions, ConditionsJumpCallAndReturn) {
  ASSERT_TRUE(StartScript(R"(
  SetConst variable=GLO[1] op== value=2
  SetConst variable=GLO[2] op== value=2
  IfJump variable=GLO[1] op=>= value=3 target=wrong
  IfVarJump variable=GLO[1] op=== other=GLO[2] target=right
wrong:
  SetConst variable=GLO[9] op== value=1
right:
  IfCall variable=GLO[1] op=== value=2 target=sub
  IfVarCall variable=ZZZ[1] op=== other=GLO[2] target=sub
  Message text="done"
stop:
  Jump target=stop
sub:
  SetConst variable=GLO[3] op=+= value=1
  IfReturn variable=GLO[1] op=== value=2
  SetConst variable=GLO[9] op== value=2
  Return
)"));
  Tick();
  EXPECT_EQ(Global(9), 0);
  EXPECT_EQ(Global(3), 1);
  EXPECT_EQ(gWaitMode, WaitTextComplete);
}

TEST_F(Instructions, ReturnInTheFirstModuleSetsTheSystemCallReturnMode) {
  ASSERT_TRUE(StartScript(" Return\nstop:\n Jump target=stop\n"));
  // A mode without a handler, so that it stays for the test to see.
  gInterpreter.SystemCallReturnMode = 0x0F;
  Tick();
  EXPECT_EQ(gWaitMode, 0x0F);
  EXPECT_EQ(objects.ScriptSystem.Depth(), 1);
}

TEST_F(Instructions, ModeSwitches) {
  ASSERT_TRUE(StartScript(R"(
  ForcedAuto on=1
  NoSave on=5
  ScriptFlags flags=6
  Message text="x"
)"));
  settings.Skip = 1;
  Tick();
  EXPECT_EQ(gForcedAuto, 1);
  EXPECT_EQ(gNoSave, 1);
  EXPECT_EQ(gScriptFlags, 6);
  EXPECT_EQ(settings.Skip, 0);
}

TEST_F(Instructions, QuitAsksOnceAndTheScriptGoesOn) {
  struct : TGameHost {
    void PostCloseRequest() override { ++asked; }
    int asked = 0;
  } host;
  const game_test::InstalledHost installed{host};
  ASSERT_TRUE(StartScript(" Quit\n Message text=\"x\"\nstop:\n Jump target=stop\n"));
  Tick();
  EXPECT_EQ(host.asked, 1);
  EXPECT_EQ(gWaitMode, WaitTextComplete);
}

TEST_F(Instructions, NewGameClearsTheGameVariables) {
  ASSERT_TRUE(StartScript(R"(
  SetConst variable=GLO[7] op== value=4
  SetConst variable=CGV[1] op== value=4
  NewGame
  Message text="x"
)"));
  Tick();
  EXPECT_EQ(Global(7), 0);
  EXPECT_EQ(Global(512 + 1), 4);
}

TEST_F(Instructions, TitleShowsTheTitleInItsTick) {
  struct : TGameHost {
    void BeginExtras(TTick&) override { ++begun; }
    TExtrasResult RunExtras(TTick&) override {
      ++ran;
      return TExtrasResult{};
    }
    int begun = 0, ran = 0;
  } host;
  const game_test::InstalledHost installed{host};
  ASSERT_TRUE(StartScript(" Title\n Message text=\"x\"\n"));
  Tick();
  EXPECT_EQ(host.begun, 1);
  EXPECT_EQ(host.ran, 1);
  EXPECT_EQ(gWaitMode, WaitTitle);
  EXPECT_EQ(gInterpreter.BlockSkip, 1);
}

// Push and pop reach the stack with each object's group and index.
struct PushPop : Instructions {
  // The owners on the push stack, oldest first.
  static std::vector<std::pair<int, int>> Pushed() {
    std::vector<std::pair<int, int>> owners;
    for (int i = gPushStack.Count() - 1; i >= 0; --i) {
      const auto& owner = gPushStack.At(i)->Owner;
      if (owner) owners.emplace_back(static_cast<int>(owner->Group), owner->Index);
    }
    return owners;
  }
};

TEST_F(PushPop, SpritesPushInIndexOrderAndPopFromThirtyOneDown) {
  ASSERT_TRUE(
      StartScript(" PushSprites\n Message text=\"a\"\n PopSprites\n Message text=\"b\"\nstop:\n "
                  "Jump target=stop\n"));
  Tick();
  const int sprites = objects.Scene.LayerCount(kSpriteLayer);
  ASSERT_EQ(sprites, 32);
  const std::vector<std::pair<int, int>> pushed = Pushed();
  ASSERT_EQ(pushed.size(), 32u);
  for (int i = 0; i < sprites; ++i) {
    EXPECT_EQ(pushed[static_cast<size_t>(i)], std::make_pair(1, i));
  }
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  Tick();
  // A pop takes the top only for its own object: every one of the 32 was taken, so they
  // ran from 31 down.
  EXPECT_EQ(gPushStack.Count(), 0);
  EXPECT_TRUE(messages.empty());
}

// The stack of this run: a pop whose top belongs to another object leaves it alone.
TEST_F(Instructions, APopOfAnotherGroupLeavesTheObjectAlone) {
  ASSERT_TRUE(StartScript(R"(
  PushWindows
  Message text="new"
  PopBackgrounds
  PopWindows
  PopWindows
stop:
  Jump target=stop
)"));
  Tick();
  ASSERT_EQ(gAllText.Count(), 1);
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  Tick();
  // The background pop found the windows' dump on top and was refused; the first windows
  // pop brought back the empty list, the second found nothing.
  EXPECT_EQ(gAllText.Count(), 0);
  EXPECT_GE(messages.size(), 2u);
}

// The windows shown before the linked message come back from the push stack when the
// link's module returns, and the message shows again over them (the windows are kept here,
// so the result shows which came back).
TEST_F(Instructions, AReturnFromALinkBringsBackTheWindowsOfTheSavePoint) {
  ASSERT_TRUE(StartScript(R"(
  SetConst variable=TMP[246] op== value=1
  Message id=1 text="前"
  MessageLinks id=2 text="リンク" link=0,3,extra
stop:
  Jump target=stop
extra:
  Message id=3 text="寄り道"
  ReturnFromSystem
)"));
  auto textOf = [](int i) { return gAllText.At(i)->RawCells().size(); };
  Tick();
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  Tick();
  ASSERT_EQ(gAllText.Count(), 2);
  ASSERT_EQ(gAllText.At(0)->Links.size(), 1u);
  gPendingLinkTarget = gAllText.At(0)->Links[0].Target;
  gPendingLinkIndex = 0;
  Tick();
  ASSERT_EQ(gAllText.Count(), 3);
  EXPECT_EQ(textOf(0), 3u);
  EXPECT_EQ(gPushStack.Count(), 1);
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  Tick();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(gPushStack.Count(), 0);
  ASSERT_EQ(gAllText.Count(), 2);
  EXPECT_EQ(textOf(0), 3u);  // "リンク" again
  EXPECT_EQ(textOf(1), 1u);  // "前"
}

// A script that pushes without popping fills the stack to its limit, said once.
TEST_F(Instructions, PushesWithoutPopsStopAtTheStacksLimit) {
  ASSERT_TRUE(StartScript("again:\n  PushSprites\n  Jump target=again\n"));
  Tick();
  EXPECT_EQ(gPushStack.Count(), TPushObject::kMaxEntries);
  const auto full = std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
    return m.find("\x83\x76\x83\x62\x83\x56\x83\x85") != std::string::npos;  // プッシュ
  });
  EXPECT_EQ(full, 1);
}

TEST_F(Instructions, ALinkCountBeyondTheInstructionIsCut) {
  ASSERT_TRUE(
      StartScript(" MessageLinks text=\"リンク\" link=0,2,@other\nstop:\n Jump target=stop\n"));
  // The count field claims more links than the instruction holds.
  Tick();
  ASSERT_NE(gAllText.At(0), nullptr);
  EXPECT_EQ(gAllText.At(0)->Links.size(), 1u);
  const std::vector<uint8_t> code =
      game_test::Join({game_test::Instruction(0x84, {1, 0, 0xFFFF, 0x00020000, 7}),
                       game_test::Instruction(0x0A, {24})});
  ScriptRunFixture run;
  run.WriteModule("start", game_test::RawModule(code, 1, 0));
  ASSERT_TRUE(run.Start());
  run.Tick();
  ASSERT_NE(gAllText.At(0), nullptr);
  EXPECT_EQ(gAllText.At(0)->Links.size(), 1u);
  EXPECT_FALSE(run.messages.empty());
}

TEST_F(Instructions, ZappingKeepsEachPositionAndPlaysTheFirst) {
  ASSERT_TRUE(StartScript(R"(
  Zapping zap=first,7 zap=second,9
  Message text="違う"
first:
  Message text="一"
stop:
  Jump target=stop
second:
  Message text="二二"
  Jump target=stop
)"));
  settings.AutoSaveIntoZap = 1;
  // A save point to save from: the quick save writes the first quick slot.
  TakeSavePoint();
  ASSERT_TRUE(CanSave());
  Tick();
  const int quickSaves =
      std::filesystem::exists(folder.Path() / "savedata" / "savedata.101") ? 1 : 0;
  EXPECT_EQ(quickSaves, 1);
  EXPECT_EQ(savesWritten, 1);
  ASSERT_NE(gAllText.At(0), nullptr);
  EXPECT_EQ(gAllText.At(0)->RawCells().size(), 1u);
  ASSERT_EQ(gAllZapping.Count(), 2);
  EXPECT_EQ(gAllZapping.Current(), 0);
  EXPECT_EQ(gAllZapping.Entry(0).Id, 7);
  EXPECT_EQ(gAllZapping.Entry(1).Id, 9);
  // Entry 1 holds the script at the second target.
  ASSERT_GT(objects.ScriptSystem.Restore(&renderer, &sound, &settings,
                                         gAllZapping.Entry(1).Dumps[0].Data()),
            0u);
  gWaitMode = WaitNone;
  Tick();
  EXPECT_EQ(gAllText.At(0)->RawCells().size(), 2u);
}

TEST_F(Instructions, AZappingLoopEndsItsTickAfterFewEntries) {
  // Each pass copies the play state twice: 2001 instructions' worth, so the 50th pass ends
  // the tick.
  ASSERT_TRUE(StartScript("again:\n  Zapping zap=again,0 zap=again,1\n"));
  Tick();
  EXPECT_EQ(gInterpreter.BudgetStops, 1u);
  const auto stops = std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
    return m.find(" 50 ") != std::string::npos;
  });
  EXPECT_EQ(stops, 1);
}

TEST_F(Instructions, ZappingOfNoneClearsAndAHostileCountIsCut) {
  const std::vector<uint8_t> code = game_test::Join(
      {game_test::Instruction(0x77, {1000, 16, 1}), game_test::Instruction(0x0A, {16})});
  WriteModule("start", game_test::RawModule(code, 1, 0));
  ASSERT_TRUE(Start());
  Tick();
  EXPECT_EQ(gAllZapping.Count(), 1);
  EXPECT_FALSE(messages.empty());
  ScriptRunFixture run;
  ASSERT_TRUE(run.StartScript(" Zapping zap=b,1\nb:\n Zapping\na:\n Jump target=a\n"));
  run.Tick();
  EXPECT_EQ(gAllZapping.Count(), 0);
}

}  // namespace
