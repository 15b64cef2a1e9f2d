// The choice menu on a loaded module: plates and texts, hover rows, greyed choices, the
// keys, press and release, the keyboard decision, TMP[255] at the target, the previews'
// timeline and crossfade, the automatic save and the choice count.
#include "game/choice_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/play_stage_fixture.h"
#include "game/read_messages.h"
#include "game/text_fixture.h"
#include "script/game_state.h"

namespace {

using game_test::PlayStage;
using game_test::Utf8;

// Builds a script whose menu follows one message. The "right" branch stands straight after the
// select line, so a menu that is passed over falls through to it, and it ends in a second menu,
// which the automatic save test needs. The "left" branch runs on into the idle loop.
std::string Menu(const std::string& before, const std::string& select) {
  return before + R"(
  Message id=1 text="どうする？"
)" + select +
         R"(
right:
  Message id=3 text="右"
  Select id=5 choice="もう一度",idle
left:
  Message id=4 text="左"
idle:
  Wait seconds=1000
  Jump target=idle
)";
}

constexpr char kThree[] =
    R"(  Select id=2 choice="右へ",right choice="左へ",left choice="外へ",@other)";
// Six operands a choice: text, target, picture, speaker, preview text and voice. The last choice
// has a dash for each preview field and so gets no preview.
constexpr char kPreviews[] =
    R"(  SelectPreview id=2 choice="海",right,"sea","ミオ","海だ","a_mio01" choice="山",left,"hill",-,"山だ",- choice="外へ",@other,-,-,-,-)";

// The target of "@other". It shows "外" only if TMP[255] already holds 2, the index of the choice
// leading here, when its first instruction runs; otherwise "違う" appears.
constexpr char kOther[] = R"(
.unique 2
  IfJump variable=TMP[255] op=== value=2 target=good
  Message id=1 text="違う"
  Jump target=idle
good:
  Message id=2 text="外"
idle:
  Wait seconds=1000
  Jump target=idle
)";

// The cursors recorded, and the CG marks.
struct MarkingHost : game_test::CursorRecordingHost {
  // Both vectors are held by reference and must outlive the host. The fixture declares its marks
  // before the host, so they are destroyed after it.
  MarkingHost(std::vector<std::string>& shown, std::vector<std::string>& marks)
      : CursorRecordingHost(shown), marks(marks) {}
  void MarkCgSeen(std::string_view name) override { marks.emplace_back(name); }
  std::vector<std::string>& marks;
};

struct ChoiceMenu : ::testing::Test, PlayStage {
  ChoiceMenu() {
    settings.FontSpeed = 0;
    WritePreviewPictures();
    WriteModule("other", game_test::AssembledModule(kOther));
    InstallGameHost(markingHost);
  }
  // Runs before the members are destroyed, so the host is taken out while markingHost still
  // exists.
  ~ChoiceMenu() override { ResetGameHost(); }
  // Plays the message and clicks on to the menu.
  bool Open(const std::string& source) {
    if (!Load(source)) return false;
    Frame();
    input.ClickButton(ButtonLeft, SourceMouse);
    return ClickedOnToMenu();
  }
  // The click has left the text wait: the menu opens within the next ticks.
  bool ClickedOnToMenu() {
    // Stops at the first tick that shows the menu, so no further tick has run on the open menu
    // when a test begins to count frames. Gives up after three.
    for (int i = 0; i < 3 && gWaitMode != WaitSelect; ++i) Frame();
    return gWaitMode == WaitSelect;
  }
  void PointAt(int x, int y) {
    input.X = x;
    input.Y = y;
  }
  // One press seen by exactly one tick, which makes one step of the selection. The release is seen
  // by the next tick, if the key has not been pressed again by then.
  void Key(TInputKey key) {
    input.PressKey(key);
    Frame();
    input.ReleaseKey(key);
  }
  float Chosen() { return *Game().Variables.LocalVariable(255); }
  std::vector<std::string> marks;
  MarkingHost markingHost{cursors, marks};
};

TEST_F(ChoiceMenu, ThreePlatesTextsAndHoverRows) {
  ASSERT_TRUE(Open(Menu("", kThree)));
  EXPECT_EQ(gSelectMenu.Count, 3);
  EXPECT_EQ(Sounds(), std::vector<int>{4});
  const std::vector<TCue> cues = Frame();
  std::vector<int> plates;
  for (const TCue& cue : cues) {
    if (cue.kind == CueImage && cue.slot_or_layer == 11) plates.push_back(cue.y);
  }
  EXPECT_EQ(plates, (std::vector<int>{384, 448, 512}));
  // Each label is drawn twice, the first copy one pixel right of and two below the second: 609,400
  // against 608,398. The message's own texts come earlier, hence the comparison with the last six
  // only.
  const std::vector<std::string> texts = Texts(cues);
  const std::vector<std::string> expected = {"609,400 右へ", "608,398 右へ", "609,464 左へ",
                                             "608,462 左へ", "609,528 外へ", "608,526 外へ"};
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(texts.end() - 6, texts.end()), expected);
  struct Case {
    int x, y, hovered;
  };
  // Rows are 64 high and include their top but not their bottom: 448 is already choice 1, 575 is
  // still choice 2 and 576 is none. Across, a row takes the whole width from 0 to 1279, not just
  // the plate.
  for (const Case& c : {Case{640, 383, -1}, Case{640, 384, 0}, Case{640, 400, 0}, Case{640, 448, 1},
                        Case{640, 575, 2}, Case{640, 576, -1}, Case{-1, 400, -1}, Case{0, 400, 0},
                        Case{1279, 400, 0}, Case{1280, 400, -1}}) {
    PointAt(c.x, c.y);
    EXPECT_EQ(HoveredChoice(input), c.hovered) << c.x << "," << c.y;
  }
}

TEST_F(ChoiceMenu, GreyedChoicesFromTheMask) {
  // The mask has one bit for each choice: 5 is binary 101, which greys choices 0 and 2. Opening
  // the menu uses it up, so GLO[241] reads 0 afterwards.
  ASSERT_TRUE(Open(Menu("  SetConst variable=GLO[241] op== value=5", kThree)));
  EXPECT_EQ(Game().Variables.Floats()[241], 0.0f);
  EXPECT_EQ(gSelectChoices[0].Greyed, 1);
  EXPECT_EQ(gSelectChoices[1].Greyed, 0);
  EXPECT_EQ(gSelectChoices[2].Greyed, 1);
  PointAt(640, 400);
  std::vector<TCue> cues = Frame();
  EXPECT_EQ(gSelectMenu.Selection, -1);
  std::vector<float> opacities;
  std::vector<int> colours;
  for (const TCue& cue : cues) {
    if (cue.kind == CueImage && cue.slot_or_layer == 11) opacities.push_back(cue.opacity);
    // Leaves out the black copy of each label, so the last three colours are one for each choice.
    if (cue.kind == CueText && cue.colour != 0) colours.push_back(cue.colour);
  }
  EXPECT_EQ(opacities, (std::vector<float>{0.5f, 1.0f, 0.5f}));
  EXPECT_EQ(std::vector<int>(colours.end() - 3, colours.end()),
            (std::vector<int>{0x808080, 0xFFFFFF, 0x808080}));
  // The pointer still rests on greyed choice 0 but has not moved, so the keys decide. Down goes
  // from none past 0 to 1.
  Key(KeyDown);
  EXPECT_EQ(gSelectMenu.Selection, 1);
  Key(KeyDown);
  EXPECT_EQ(gSelectMenu.Selection, 1);  // around past both greyed ones
  Key(KeyUp);
  EXPECT_EQ(gSelectMenu.Selection, 1);
  // Everything greyed: the keys find nothing and stop.
  for (TSelectChoice& choice : gSelectChoices) choice.Greyed = 1;
  // The search has to end after one round even when no choice can be taken, and it then returns
  // -1.
  EXPECT_EQ(StepSelection(-1, +1), -1);
  EXPECT_EQ(StepSelection(-1, -1), -1);
}

TEST_F(ChoiceMenu, KeysWrapAndAMovedPointerOverridesThem) {
  ASSERT_TRUE(Open(Menu("", kThree)));
  Key(KeyUp);
  EXPECT_EQ(gSelectMenu.Selection, 2);  // from none to the last
  Key(KeyDown);
  EXPECT_EQ(gSelectMenu.Selection, 0);  // wrapping
  EXPECT_EQ(cursors.back(), "pointer 2");
  PointAt(640, 470);
  Frame();
  EXPECT_EQ(gSelectMenu.Selection, 1);
  // Above the first row at 384: leaving the rows clears the selection as well as the cursor.
  PointAt(640, 20);
  Frame();
  EXPECT_EQ(gSelectMenu.Selection, -1);
  EXPECT_EQ(cursors.back(), "arrow");
}

TEST_F(ChoiceMenu, AMouseChoiceWaitsForTheReleaseOverTheSameChoice) {
  ASSERT_TRUE(Open(Menu("", kThree)));
  PointAt(640, 460);
  Frame();
  // Drops the sounds made so far, so that the next check sees the press alone.
  Sounds();
  input.PressButton(ButtonLeft, SourceMouse);
  Frame();
  EXPECT_EQ(gSelectMenu.Pressed, 1);
  EXPECT_EQ(Sounds(), std::vector<int>{1});
  // y 520 lies in choice 2's row, so the release is not over the pressed choice 1: the press is
  // forgotten and the menu stays open.
  PointAt(640, 520);
  input.ReleaseButton(ButtonLeft);
  Frame();
  EXPECT_EQ(gWaitMode, WaitSelect);
  EXPECT_EQ(gSelectMenu.Pressed, -1);
  PointAt(640, 460);
  Frame();
  PressAndRelease();
  EXPECT_EQ(gWaitMode, WaitSelectDone);
  EXPECT_TRUE(IsMessageRead(2, 1));
  // The choice is only recorded by the tick above; the branch's message appears one tick later.
  Frame();
  EXPECT_EQ(NewestText(), "左");
  EXPECT_EQ(Chosen(), 1.0f);
}

TEST_F(ChoiceMenu, EnterTakesTheSelectionAtOnceIntoAnotherModule) {
  ASSERT_TRUE(Open(Menu("", kThree)));
  Key(KeyUp);
  ASSERT_EQ(gSelectMenu.Selection, 2);
  // The same button as a mouse click, but from the keyboard: it decides on the press, without
  // waiting for a release or looking at where the pointer is.
  input.PressButton(ButtonLeft, SourceKeyboard);
  Frame();
  input.ReleaseButton(ButtonLeft);
  EXPECT_EQ(gWaitMode, WaitSelectDone);
  EXPECT_FALSE(IsMessageRead(2, 2));
  // The record names the menu's module, though the jump went on into another.
  const int newest = gBacklog.Count() - 1;
  uint32_t id = 0, message = 0, sub = 0, total = 0;
  ASSERT_TRUE(gBacklog.Get(newest, &id, &message, &sub, &total));
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(message, 2u);
  EXPECT_EQ(sub, 2u);
  Frame();
  EXPECT_EQ(Game().ScriptSystem.UniqueId(), 2u);
  EXPECT_EQ(NewestText(), "外");  // the target saw TMP[255] = 2
  EXPECT_EQ(Chosen(), 2.0f);
}

TEST_F(ChoiceMenu, PreviewsFadeInOutAndCrossfadeAway) {
  ASSERT_TRUE(Open(Menu("", kPreviews)));
  // Both pictures are marked as seen when the menu opens, before either has been pointed at.
  EXPECT_EQ(marks, (std::vector<std::string>{"sea", "hill"}));
  // Overlays are numbered in the order of the choices that have a preview; -1 means none.
  EXPECT_EQ(gSelectChoices[0].Overlay, 0);
  EXPECT_EQ(gSelectChoices[1].Overlay, 1);
  EXPECT_EQ(gSelectChoices[2].Overlay, -1);
  EXPECT_EQ(gSelectChoices[0].HasPreview, 1);
  EXPECT_EQ(gSelectChoices[2].HasPreview, 0);
  PointAt(640, 400);
  for (int t = 1; t <= 30; ++t) {
    Frame();
    ASSERT_EQ(gSelectChoices[0].Fade, t);
  }
  EXPECT_EQ(Game().Scene.GetOverlay(0).GetZOrder(), 3);
  EXPECT_EQ(gSelectMenu.ShownPreview, 0);
  // The message voice's channel faded, then the preview's voice opened on the other.
  EXPECT_FLOAT_EQ(VoiceFadeOut(0), 0.3f);
  EXPECT_EQ(VoiceOpened(1), "patch a_mio01");
  // The preview window revealed one character a tick: "海だ」" shows whole.
  EXPECT_EQ(Utf8(std::string(gSelectChoices[0].Preview.LineText(0))), "海だ」");
  PointAt(640, 460);
  // The two fades run in the same ticks and add up to 30: at t = 10 the new preview is at 10 and
  // the old one at 20.
  for (int t = 1; t <= 30; ++t) {
    Frame();
    ASSERT_EQ(gSelectChoices[1].Fade, t);
    ASSERT_EQ(gSelectChoices[0].Fade, 30 - t);
  }
  EXPECT_EQ(Game().Scene.GetOverlay(1).GetZOrder(), 3);
  EXPECT_EQ(Game().Scene.GetOverlay(0).GetZOrder(), 0);
  // The pointer leaves: the preview fades out a step a tick.
  PointAt(640, 100);
  Frame();
  EXPECT_EQ(gSelectChoices[1].Fade, 29);
  EXPECT_EQ(gSelectMenu.OverlayVisible, 1);
  PointAt(640, 460);
  Frame();
  PressAndRelease();
  ASSERT_EQ(gWaitMode, WaitSelectDone);
  Frame();
  EXPECT_EQ(gInterpreter.TransitionType, 2);
  EXPECT_EQ(gTransitionLength, 30);
  EXPECT_EQ(gTransitionStep, 2);  // one crossfade step drawn behind the branch
  EXPECT_EQ(NewestText(), "左");
  EXPECT_FALSE(Game().Scene.GetOverlay(1).IsVisible(renderer));
}

TEST_F(ChoiceMenu, NoAutomaticSaveRightAfterALoad) {
  settings.AutoSave = 1;
  // Automatic saves are numbered from 101, so saved(1) looks for "savedata.101".
  const auto saved = [this](int n) {
    return std::filesystem::exists(folder.Path() / "savedata" /
                                   ("savedata." + std::to_string(100 + n)));
  };
  ASSERT_TRUE(Open(Menu("", kThree)));
  EXPECT_TRUE(saved(1));
  EXPECT_EQ(savesWritten, 1);
  ASSERT_TRUE(LoadQuickSave(renderer, sound, settings, 0));
  Frame();  // the reloaded message
  input.ClickButton(ButtonLeft, SourceMouse);
  ASSERT_TRUE(ClickedOnToMenu());
  EXPECT_FALSE(saved(2));
  // From no selection, Down takes choice 0, "right", the branch that leads to another menu. That
  // second menu saves again, so only the first one after the load goes without.
  Key(KeyDown);
  input.PressButton(ButtonLeft, SourceKeyboard);
  Frame();
  input.ReleaseButton(ButtonLeft);
  Frame();  // the branch's message
  EXPECT_EQ(NewestText(), "右");
  input.ClickButton(ButtonLeft, SourceMouse);
  ASSERT_TRUE(ClickedOnToMenu());
  EXPECT_TRUE(saved(2));
}

TEST_F(ChoiceMenu, TheCountIsWhatTheInstructionHolds) {
  std::string ten = "  Select id=2";
  for (int k = 0; k < 10; ++k) ten += " choice=\"c" + std::to_string(k) + "\",idle";
  ASSERT_TRUE(Open(Menu("", ten)));
  // Ten choices written, but a menu takes at most eight.
  EXPECT_EQ(gSelectMenu.Count, 8);
  // Three claimed, two held.
  const std::vector<uint8_t> bytes = game_test::Instruction(0x09, {2, 3, 0, 0, 0, 0});
  const TScriptInstruction shortOne(bytes);
  EXPECT_EQ(ChoiceOperandsOf(shortOne).Count, 2);
  // Here 9 are claimed, but the six operands that follow make up a single preview choice.
  const std::vector<uint8_t> preview = game_test::Instruction(0x99, {2, 9, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ChoiceOperandsOf(TScriptInstruction(preview)).Count, 1);
}

TEST_F(ChoiceMenu, AMenuWithoutChoicesIsPassedOver) {
  // Open would report failure here, as it expects a menu. With no choices the script runs on into
  // the "right" message, and without another click it does not reach the menu after that.
  ASSERT_TRUE(Load(Menu("", "  Select id=2")));
  Frame();
  input.ClickButton(ButtonLeft, SourceMouse);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_NE(gWaitMode, WaitSelect);
  EXPECT_EQ(NewestText(), "右");
  ASSERT_FALSE(messages.empty());
}

}  // namespace
