// The game run: the widths of the read-message set and the backlog, the layout slots, the
// first tick's settings copy, the saved-game files and the run-wide predicates.
#include "game/game_run.h"

#include <gtest/gtest.h>

#include "game/read_messages.h"

#include <array>
#include <functional>
#include <limits>

#include "game/message_window.h"
#include "game/picture_fixture.h"
#include "game/recording_host.h"
#include "game/run_fixture.h"
#include "game/transitions.h"
#include "sound/music_component.h"

namespace {

using game_test::Instruction;
using game_test::RawModule;
using game_test::RunFixture;

// The message count is only declared to RawModule; the code is a single instruction that is not a
// message, so a case can claim 70000 messages without holding them.
TScriptFile LoadedModule(uint32_t uniqueId, uint32_t messages) {
  const std::vector<uint8_t> bytes = RawModule(Instruction(0x10, {0}), uniqueId, messages);
  TScriptFile module;
  EXPECT_TRUE(module.Load(0, bytes, "m", 16, 4));
  return module;
}

// The widths start at 12 bits for ids and 16 for messages and grow as needed: 4095 still fits 12
// bits, 4096 takes 13. The message width must hold the count itself, not just the last index, so
// 65536 messages take 17 bits.
TEST(MessageFormat, WidthsGrowUntilTheLargestIdAndCountFit) {
  const struct {
    uint32_t id;
    uint32_t messages;
    uint32_t idWidth;
    uint32_t messageWidth;
  } cases[] = {
      {4095, 1, 12, 16},  {4096, 1, 13, 16},       {5000, 70000, 13, 17},   {1, 65535, 12, 16},
      {1, 65536, 12, 17}, {0x7FFFFFFF, 1, 31, 16}, {0xFFFFFFFF, 1, 32, 16},
  };
  TScriptSystem messages;
  for (const auto& c : cases) {
    std::vector<TScriptFile> modules;
    modules.push_back(LoadedModule(c.id, c.messages));
    const TMessageFormat format = MeasureMessageFormat(modules, messages);
    EXPECT_EQ(format.IdWidth, c.idWidth) << c.id;
    EXPECT_EQ(format.MessageWidth, c.messageWidth) << c.messages;
    EXPECT_EQ(format.Capacity, c.messages);
  }
}

// The capacity is the sum over the modules, 40000 + 40000, and is at least 1. The sum would need
// 17 bits, but each module's 40000 fits in 16.
TEST(MessageFormat, CountsAddUpAcrossModulesAndAnEmptyGameHasRoomForOne) {
  TScriptSystem messages;
  std::vector<TScriptFile> modules;
  EXPECT_EQ(MeasureMessageFormat(modules, messages).Capacity, 1u);
  modules.push_back(LoadedModule(3, 40000));
  modules.push_back(LoadedModule(4, 40000));
  const TMessageFormat format = MeasureMessageFormat(modules, messages);
  EXPECT_EQ(format.Capacity, 80000u);
  EXPECT_EQ(format.MessageWidth, 16u);  // widths follow each module's own count
}

TEST(MessageFormat, AZeroIdIsReportedAndStillCounted) {
  TScriptSystem messages;
  std::vector<std::string> said;
  // The sink gets a view, so the text is copied into a string to be checked after the call.
  messages.SetMessageSink([&](TScriptMessageKind, std::string_view t) { said.emplace_back(t); });
  std::vector<TScriptFile> modules;
  modules.push_back(LoadedModule(0, 5));
  const TMessageFormat format = MeasureMessageFormat(modules, messages);
  EXPECT_EQ(format.ZeroIds, 1);
  EXPECT_EQ(format.Capacity, 5u);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("UNIQUE:0"), std::string::npos);
}

// The second operand is the number of choices claimed, followed by two words for each choice of
// 0x09 and six for each of 0x99. The count used is limited by the words present and, for previews,
// by the eight that are shown.
TEST(MessageFormat, EveryChoiceInstructionMakesRoomForTheMarksItsChoicesCanLeave) {
  const auto choices = [](uint32_t words) { return std::vector<uint32_t>(words, 0); };
  std::vector<uint32_t> select = {5, 3};
  const std::vector<uint32_t> three = choices(3 * 2);
  select.insert(select.end(), three.begin(), three.end());
  std::vector<uint32_t> preview = {6, 10};  // ten choices: eight are shown
  const std::vector<uint32_t> ten = choices(10 * 6);
  preview.insert(preview.end(), ten.begin(), ten.end());
  // Five are claimed, but the four words after the count make 4 / 2 = 2 choices.
  const std::vector<uint32_t> claimsFive = {7, 5, 0, 0, 0, 0};  // holds two
  const std::vector<uint8_t> code = game_test::Join(
      {Instruction(0x01, {1, 0}), Instruction(0x09, select), Instruction(0x99, preview),
       Instruction(0x09, claimsFive), Instruction(0x09, {8, 0}), Instruction(0x10, {0})});
  TScriptFile module;
  ASSERT_TRUE(module.Load(0, RawModule(code, 3, 9), "m", 16, 4));
  TScriptSystem messages;
  std::vector<TScriptFile> modules;
  modules.push_back(std::move(module));
  modules.push_back(LoadedModule(4, 2));
  const TMessageFormat format = MeasureMessageFormat(modules, messages);
  EXPECT_EQ(format.Capacity, 11u);
  // The menu with no choices adds nothing. Marks are counted apart from the capacity, which stays
  // at the declared 9 + 2 messages.
  EXPECT_EQ(format.ChoiceMarks, 3u + 8u + 2u);
}

// Slots are handed out from 240 in order of first appearance, and the loader is called once for
// each distinct picture. An empty name gets -1 and uses up no slot, so frameB still gets 241.
TEST(LayoutSlots, RowsNamingOnePictureShareItsSlot) {
  const std::array<std::string_view, 5> rows = {"frameA", "frameA", "", "frameB", "frameA"};
  std::vector<std::pair<int, std::string>> loads;
  const std::vector<int> slots =
      AssignLayoutSlots(rows, [&](int slot, std::string_view p) { loads.emplace_back(slot, p); });
  EXPECT_EQ(slots, (std::vector<int>{240, 240, -1, 241, 240}));
  EXPECT_EQ(loads, (std::vector<std::pair<int, std::string>>{{240, "frameA"}, {241, "frameB"}}));
}

// Slots count from 0 and their files from 1, while quick saves start at file 101, so slots 0 to 49
// cannot collide with them.
TEST(SavedGames, SlotsAndQuickSavesReadTheirFiles) {
  EXPECT_EQ(SlotFile(0), 1);
  EXPECT_EQ(SlotFile(49), 50);
  EXPECT_EQ(QuickSaveFile(0), 101);
  EXPECT_EQ(QuickSaveFile(9), 110);
}

// A dot counts as an extension only when something follows it, which is why "start." still gets
// one and ends up with two dots. An empty folder adds no leading slash.
TEST(MakeFilePath, TheExtensionIsAddedUnlessTheNameHasOne) {
  const struct {
    const char* folder;
    const char* name;
    const char* out;
  } cases[] = {{"misc/script", "start", "misc/script/start.ocb"},
               {"misc/script", "start.ocb", "misc/script/start.ocb"},
               {"misc/script", "start.", "misc/script/start..ocb"},
               {"misc/script", "a.b.txt", "misc/script/a.b.txt"},
               {"", "start", "start.ocb"}};
  for (const auto& c : cases) EXPECT_EQ(MakeFilePath(c.folder, c.name, "ocb"), c.out) << c.name;
}

// Goes through all one-byte opcodes, so an opcode wrongly taken for a message fails here too.
TEST(IsMessageOpcode, TheFourMessageInstructions) {
  for (uint16_t op = 0; op < 0x100; ++op) {
    const bool message = op == 0x01 || op == 0x02 || op == 0x84 || op == 0x85;
    EXPECT_EQ(IsMessageOpcode(op), message) << op;
  }
}

struct GameRunTest : ::testing::Test, RunFixture {};

// Each blocker must refuse saving by itself; the script flags are tried with two separate bits, 1
// and 8.
TEST_F(GameRunTest, SavingIsAllowedOnlyInPlainPlay) {
  EXPECT_TRUE(IsSavingAllowed());
  const std::array<std::function<void()>, 5> blockers = {
      [] { gForcedAuto = 1; }, [] { gNoSave = 1; }, [] { gScriptFlags = 1; },
      [] { gScriptFlags = 8; }, [] { gInterpreter.TitleSequence = 1; }};
  for (size_t i = 0; i < blockers.size(); ++i) {
    // Undoes the blocker of the round before, so that a refusal comes from this round's alone.
    gGameState.Reset();
    gInterpreter.Reset();
    blockers[i]();
    EXPECT_FALSE(IsSavingAllowed()) << i;
  }
}

// Id 4096 sets the id width to 13, and 3 + 2 messages give the capacity of 5. The read-message set
// adds the two choice marks and so holds 7, while the backlog stays at 5.
TEST_F(GameRunTest, LoadGameDataFormatsTheListsFromTheModules) {
  WriteModule("start", RawModule(Instruction(0x10, {0}), 4096, 3));
  // A choice of two: room for its two marks in the read-message set, not in the backlog.
  WriteModule("other", RawModule(Instruction(0x09, {1, 2, 0, 0, 0, 0}), 7, 2));
  LoadGameData(renderer, sound, settings);
  EXPECT_EQ(gGameData.ScriptModules.size(), 2u);
  EXPECT_EQ(gGameData.Format.IdWidth, 13u);
  EXPECT_EQ(gGameData.Format.Capacity, 5u);
  EXPECT_EQ(gGameData.Format.ChoiceMarks, 2u);
  EXPECT_EQ(gBacklog.FieldCount(), 4);
  EXPECT_EQ(gBacklog.Capacity(), 5);
  EXPECT_EQ(gReadMessages.FieldCount(), 3);
  EXPECT_EQ(gReadMessages.Capacity(), 7);
  EXPECT_EQ(gReadMessages.FieldWidth(0), 13u);
  EXPECT_EQ(gMusicComponent.MusicCount(), 1);
  EXPECT_EQ(gMusicComponent.EnvCount(), 4);
  EXPECT_EQ(gMusicComponent.MusicObject(0).Channel(), 2);
  EXPECT_EQ(gMusicComponent.EnvObject(3).Channel(), 6);
  // The window layouts' frame pictures have their slots from 240, shared by picture.
  ASSERT_NE(GetWindowLayout(0), nullptr);
  EXPECT_GT(gLayoutMaxLines, 0);
  // The table has no count: GetWindowLayout returns null past its last row, and that ends the
  // loop.
  for (int i = 0; const TWindowLayout* row = GetWindowLayout(i); ++i) {
    if (row->FrameImage == nullptr) continue;
    EXPECT_GE(row->Surface, 240) << i;
    // Pictures are compared by their text, not by pointer, since equal names may be stored at
    // different addresses.
    for (int j = 0; j < i; ++j) {
      const TWindowLayout* earlier = GetWindowLayout(j);
      if (earlier->FrameImage != nullptr &&
          std::string_view(earlier->FrameImage) == row->FrameImage) {
        EXPECT_EQ(earlier->Surface, row->Surface) << i;
      }
    }
  }
}

// The layer counts are fixed by the start itself; the module here asks for no picture.
TEST_F(GameRunTest, AGameStartsWithTheScenesLayersSized) {
  WriteModule("start", RawModule(Instruction(0x10, {0})));
  ASSERT_TRUE(Start());
  EXPECT_EQ(objects.Scene.LayerCount(kBackgroundLayer), 1);
  EXPECT_EQ(objects.Scene.LayerCount(kSpriteLayer), 32);
  EXPECT_EQ(objects.Scene.LayerCount(kEffectLayer), 4);
  EXPECT_EQ(objects.Scene.LayerCount(kOverlayLayer), 8);
}

// A run begins in the module named "start", so having some other module is not enough.
TEST_F(GameRunTest, WithoutStartTheSessionDoesNotStart) {
  WriteModule("other", RawModule(Instruction(0x10, {0})));
  EXPECT_FALSE(Start());
}

// The tick state goes from 0 to 1 on the first tick and stays there, while the tick count keeps
// rising.
TEST_F(GameRunTest, TheFirstTickCopiesTheSettingsAndCountsTicks) {
  WriteModule("start", RawModule(Instruction(0x10, {0})));
  ASSERT_TRUE(Start());
  EXPECT_EQ(gTickState, 0);
  settings.FontSpeed = 3;
  // Made to differ from the current settings, so that the copy made by the tick can be seen.
  objects.PreviousSettings.FontSpeed = 0;
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  EXPECT_EQ(gTickState, 1);
  EXPECT_EQ(objects.PreviousSettings.FontSpeed, 3);
  EXPECT_EQ(gTickCount, 1);
  // The previous input is the input as the tick left it.
  EXPECT_EQ(objects.PreviousInput, input);
  Tick();
  EXPECT_EQ(gTickState, 1);
  EXPECT_EQ(gTickCount, 2);
}

// Leaves traces of an earlier run in the variables, the run state and the settings, then checks
// that Start clears them all. A pending link target of -1 means there is none, and the text window
// is switched on.
TEST_F(GameRunTest, AStartResetsTheRunAndZeroesTheVariables) {
  WriteModule("start", RawModule(Instruction(0x10, {0})));
  objects.Variables.Floats()[300] = 5;
  gForcedAuto = 1;
  gPendingLinkTarget = 12;
  settings.Skip = 1;
  ASSERT_TRUE(Start());
  EXPECT_EQ(objects.Variables.Floats()[300], 0.0f);
  EXPECT_EQ(gForcedAuto, 0);
  EXPECT_EQ(gPendingLinkTarget, -1);
  EXPECT_EQ(settings.Skip, 0);
  EXPECT_EQ(settings.TextWindow, 1);
  EXPECT_EQ(gWaitMode, WaitNone);
}

// Variable 5 belongs to the run and is zeroed; variable 256 lies in a bank that outlives it and
// keeps its value.
TEST_F(GameRunTest, ANewGameKeepsThePersistentBanks) {
  objects.Variables.Floats()[5] = 1;
  objects.Variables.Floats()[256] = 2;
  ResetGameVariables(settings);
  EXPECT_EQ(objects.Variables.Floats()[5], 0.0f);
  EXPECT_EQ(objects.Variables.Floats()[256], 2.0f);
}

// This test writes no save, so both loads fail. The run state must be untouched then, because the
// game goes on from where it was.
TEST_F(GameRunTest, AFailedLoadChangesNothing) {
  gWaitMode = WaitTimer;
  gForcedAuto = 1;
  settings.Skip = 1;
  EXPECT_FALSE(LoadGame(renderer, sound, settings, 0));
  EXPECT_FALSE(LoadQuickSave(renderer, sound, settings, 9));
  EXPECT_EQ(gWaitMode, WaitTimer);
  EXPECT_EQ(gForcedAuto, 1);
  EXPECT_EQ(settings.Skip, 1);
}

// Forced auto and the script flags are set first because either would block saving (3 includes bit
// 1); a resume has to clear both.
TEST_F(GameRunTest, AResumeRunsTheSavedInstructionAgain) {
  gForcedAuto = 1;
  gScriptFlags = 3;
  ResumeAfterLoad(renderer, sound, settings);
  EXPECT_EQ(gWaitMode, WaitResume);
  EXPECT_EQ(gAutoSaveCountdown, 2);
  EXPECT_EQ(gTransitionLength, 30);
  EXPECT_EQ(gForcedAuto, 0);
  EXPECT_EQ(gScriptFlags, 0);
}

// A load or a new game during a mask animation ends it: its frames are freed (the next mask
// animation loads them anew), and the slots around them stay as they were.
TEST_F(GameRunTest, ALoadOrANewGameFreesAMaskAnimationsFrames) {
  // Only the new-game row needs this module; the load row calls ResumeAfterLoad directly and reads
  // no file.
  WriteModule("start", RawModule(Instruction(0x10, {0})));
  const std::vector<uint8_t> frame = game_test::SolidPicture(16, 8, 0);
  struct Row {
    const char* reset;
    std::function<void()> run;
  };
  const Row rows[] = {
      {"a load", [this] { ResumeAfterLoad(renderer, sound, settings); }},
      {"a new game", [this] { ASSERT_TRUE(Start()); }},
  };
  // The size starts at 0, and a width of 0 is taken as a freed slot; a loaded test frame is 16
  // wide.
  const auto width = [this](int slot) {
    int w = 0, h = 0;
    renderer.GetSlotSize(slot, w, h);
    return w;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reset);
    // Loaded again for each row, since the row before has freed them.
    for (int i = 0; i < kMaskFrameCount; ++i) renderer.LoadSlot(kFirstMaskFrameSlot + i, frame);
    // The slots just before and just after the range are filled as well, to catch a loop that
    // frees one too many at either end.
    renderer.LoadSlot(kFirstMaskFrameSlot - 1, frame);
    renderer.LoadSlot(kFirstMaskFrameSlot + kMaskFrameCount, frame);
    row.run();
    for (int i = 0; i < kMaskFrameCount; ++i) EXPECT_EQ(width(kFirstMaskFrameSlot + i), 0) << i;
    EXPECT_EQ(width(kFirstMaskFrameSlot - 1), 16);
    EXPECT_EQ(width(kFirstMaskFrameSlot + kMaskFrameCount), 16);
  }
}

// --- scroll mode

struct RecordingScene : TScrollScene {
  void SetScrollMode(bool on) override { log.push_back(on ? "on" : "off"); }
  // Changes the state as well as logging, so the handler sees a drag in progress right after
  // starting one; that is why a left press logs "begin" and then "drag" in a single call.
  void BeginDrag(int32_t x, int32_t y) override {
    dragging = true;
    log.push_back("begin " + std::to_string(x) + "," + std::to_string(y));
  }
  void EndDrag() override {
    dragging = false;
    log.push_back("end");
  }
  bool IsDragging() const override { return dragging; }
  void DragTo(int32_t x, int32_t y) override {
    log.push_back("drag " + std::to_string(x) + "," + std::to_string(y));
  }
  void ScrollWheel(int32_t n) override { log.push_back("wheel " + std::to_string(n)); }
  bool dragging = false;
  std::vector<std::string> log;
};

// Each row gives the input, whether a drag was already going on, the scene calls expected in order
// and the cursor left at the end. With no button held EndDrag is called even when nothing is
// dragged, as the wheel row shows. A wheel of -2.5 is cut towards zero to -2, not rounded down to
// -3.
TEST_F(GameRunTest, ScrollModeInput) {
  std::vector<std::string> cursors;
  game_test::CursorRecordingHost host{cursors};
  // Declared after the host and the list it records into, so it is destroyed first and the host is
  // uninstalled while both still exist.
  const game_test::InstalledHost installed{host};
  const struct {
    const char* name;
    std::function<void(TInputState&)> set;
    bool dragging;
    std::vector<std::string> log;
    std::string cursor;
  } cases[] = {
      {"right press leaves",
       [](TInputState& i) { i.ClickButton(ButtonRight, SourceMouse); },
       false,
       {"off"},
       "arrow"},
      {"side press leaves",
       [](TInputState& i) { i.ClickButton(ButtonX1, SourceMouse); },
       false,
       {"off"},
       "arrow"},
      {"left press drags",
       [](TInputState& i) { i.PressButton(ButtonLeft, SourceMouse); },
       false,
       {"begin 100,200", "drag 100,200"},
       "pointer 1"},
      {"left press with middle held",
       [](TInputState& i) {
         // Held is set directly, so the middle button counts as held while the left one is the
         // button being pressed; no drag starts then, but the cursor still changes.
         i.Buttons[ButtonMiddle].Held = 1;
         i.PressButton(ButtonLeft, SourceMouse);
       },
       false,
       {},
       "pointer 1"},
      {"nothing held ends the drag", [](TInputState&) {}, true, {"end"}, "pointer 0"},
      {"outside, nothing held", [](TInputState& i) { i.X = 1280; }, false, {"end"}, "arrow"},
      {"held while dragging",
       [](TInputState& i) { i.Buttons[ButtonMiddle].Held = 1; },
       true,
       {"drag 100,200"},
       "pointer 1"},
      {"wheel", [](TInputState& i) { i.Wheel = -2.5f; }, false, {"end", "wheel -2"}, "pointer 0"},
  };
  for (const auto& c : cases) {
    TInputState in;
    // The default position is inside the picture. A row's own setter runs afterwards and can move
    // it, as the outside row does with X = 1280.
    in.X = 100;
    in.Y = 200;
    c.set(in);
    RecordingScene scene;
    scene.dragging = c.dragging;
    cursors.clear();
    HandleScrollModeInput(renderer, sound, in, scene);
    EXPECT_EQ(scene.log, c.log) << c.name;
    ASSERT_FALSE(cursors.empty()) << c.name;
    // Only the last cursor request matters, as it is the one that stays on screen; the handler may
    // make others before it.
    EXPECT_EQ(cursors.back(), c.cursor) << c.name;
  }
}

}  // namespace
