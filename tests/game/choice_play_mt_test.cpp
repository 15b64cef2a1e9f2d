// A whole run of an assembled module on the headless platform: messages, a voiced line, a
// choice with previews, the backlog opened from the menu (scrolled, a line's voice replayed
// on the other channel, closed), and the chosen branch, which sees the choice in TMP[255].
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backlog_viewer.h"
#include "game/choice_menu.h"
#include "game/game_objects.h"
#include "game/play_stage_fixture.h"
#include "game/read_messages.h"
#include "game/text_fixture.h"
#include "graphics/compositor.h"
#include "script/game_state.h"

namespace {

using game_test::PlayStage;
using game_test::Utf8;

std::string Story() {
  std::string source;
  for (int i = 1; i <= 12; ++i) source += "  Message text=\"第" + std::to_string(i) + "話\"\n";
  return source + R"(
  VoiceMessage speaker="ミオ" text="どっちに行く？" voice="a_mio01"
  SelectPreview choice="海",sea,"sea","ミオ","海だ","b_ken01" choice="山",hill,"hill",-,"山だ",-
sea:
  IfJump variable=TMP[255] op=== value=0 target=arrived
  Message text="違う"
  Jump target=idle
arrived:
  Message text="海に着いた"
  Jump target=idle
hill:
  Message text="山に着いた"
idle:
  Wait seconds=1000
  Jump target=idle
)";
}

struct ChoicePlay : ::testing::Test, PlayStage {
  ChoicePlay() {
    settings.FontSpeed = 0;
    WritePreviewPictures();
  }
  void ClickOn() {
    input.ClickButton(ButtonLeft, SourceMouse);
    Frame();
  }
  bool Has(const std::vector<std::string>& texts, const std::string& text) const {
    for (const std::string& t : texts) {
      if (t.ends_with(" " + text)) return true;
    }
    return false;
  }
};

TEST_F(ChoicePlay, VoicedLineChoiceWithPreviewsBacklogAndTheChosenBranch) {
  ASSERT_TRUE(Load(Story()));
  Frame();
  for (int i = 1; i < 12; ++i) {
    ASSERT_EQ(NewestText(), "第" + std::to_string(i) + "話");
    ClickOn();
    Frame();
  }
  ClickOn();
  Frame();
  // The voiced line: its voice from the patch archive on channel 1.
  ASSERT_EQ(NewestText(), "どっちに行く？」");
  EXPECT_EQ(VoiceOpened(1), "patch a_mio01");

  // The menu with its previews; the first choice's picture fades in and its voice plays on
  // the other channel.
  ClickOn();
  for (int i = 0; i < 3 && gWaitMode != WaitSelect; ++i) Frame();
  ASSERT_EQ(gWaitMode, WaitSelect);
  input.X = 640;
  input.Y = 430;
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(gSelectMenu.Selection, 0);
  EXPECT_EQ(gSelectChoices[0].Fade, 30);
  EXPECT_TRUE(Game().Scene.GetOverlay(0).IsVisible(renderer));
  EXPECT_EQ(VoiceOpened(0), "main b_ken01");

  // The wheel opens the backlog over the menu: 12 messages of two lines and the voiced
  // line's three.
  input.AddWheel(1);
  Frame();
  ASSERT_EQ(settings.LogMode, 1);
  std::vector<std::string> page = Texts(Frame());
  EXPECT_TRUE(Has(page, "どっちに行く？」"));
  EXPECT_TRUE(Has(page, "ミオ"));
  EXPECT_FALSE(Has(page, "第1話"));
  // Scrolled back by the wheel, then to the oldest line with the Up key held.
  input.AddWheel(2);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -2);
  input.PressKey(KeyUp);
  for (int i = 0; i < 20; ++i) Frame();
  input.ReleaseKey(KeyUp);
  EXPECT_EQ(gBacklogViewer.Scroll, -3);  // 27 lines: the oldest on the top row
  page = Texts(Frame());
  EXPECT_TRUE(Has(page, "第1話"));
  EXPECT_FALSE(Has(page, "どっちに行く？」"));
  // Back to the newest line with PageDown, and the voiced line replayed on the channel the
  // preview voice did not take.
  input.PressKey(KeyPageDown);
  Frame();
  input.ReleaseKey(KeyPageDown);
  EXPECT_EQ(gBacklogViewer.Scroll, 0);
  input.X = 200;
  input.Y = 815;
  ClickOn();
  EXPECT_FLOAT_EQ(VoiceFadeOut(0), 0.3f);
  EXPECT_EQ(VoiceOpened(1), "patch a_mio01");
  // The right click closes the log with sound 2 and stops the voice.
  Sounds();
  input.X = 640;
  input.Y = 430;
  input.ClickButton(ButtonRight, SourceMouse);
  Frame();
  EXPECT_EQ(settings.LogMode, 0);
  EXPECT_EQ(Sounds(), std::vector<int>{2});
  EXPECT_FLOAT_EQ(VoiceFadeOut(1), 0.3f);

  // Back in the menu: the first choice is taken with the mouse; the preview picture
  // crossfades away while the branch runs, and the branch saw TMP[255] = 0.
  ASSERT_EQ(gWaitMode, WaitSelect);
  Frame();
  PressAndRelease();
  ASSERT_EQ(gWaitMode, WaitSelectDone);
  Frame();
  EXPECT_EQ(NewestText(), "海に着いた");
  EXPECT_EQ(gInterpreter.TransitionType, 2);
  EXPECT_GT(gTransitionStep, 0);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(gTransitionStep, 0);
  EXPECT_EQ(*Game().Variables.LocalVariable(255), 0.0f);
  TOstrel::Rect bounding;
  std::vector<TOstrel::Rect> rows(static_cast<size_t>(renderer.GetTileRows()));
  renderer.Compose(&bounding, rows);

  // The log now ends with the choice taken.
  settings.LogMode = 1;
  page = Texts(Frame());
  EXPECT_TRUE(Has(page, "★"));
  EXPECT_TRUE(Has(page, "海"));
  EXPECT_TRUE(Has(page, "海に着いた"));
}

// A module of nine messages and one menu of eight choices, each choice leading to its own
// message and back to the menu.
std::string EveryBranch() {
  std::string source = "  Message text=\"はじめ\"\nmenu:\n  Select";
  for (int k = 0; k < 8; ++k)
    source += " choice=\"" + std::to_string(k) + "\",b" + std::to_string(k);
  source += "\n";
  for (int k = 0; k < 8; ++k) {
    const std::string n = std::to_string(k);
    source += "b" + n + ":\n  Message text=\"道" + n + "\"\n  Jump target=menu\n";
  }
  return source;
}

TEST_F(ChoicePlay, EveryMessageOfAPlaythroughTakingEveryChoiceEndsRead) {
  ASSERT_TRUE(Load(EveryBranch(), nullptr, kMeasuredCapacity));
  const uint32_t choiceId = 1;  // "はじめ" is message 0, the menu 1, the branches 2 to 9
  Frame();
  ASSERT_EQ(NewestText(), "はじめ");
  input.X = 640;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    ClickOn();
    for (int i = 0; i < 3 && gWaitMode != WaitSelect; ++i) Frame();
    ASSERT_EQ(gWaitMode, WaitSelect);
    input.Y = 224 + 64 * k + 10;  // on plate k of eight
    Frame();
    ASSERT_EQ(gSelectMenu.Selection, k);
    PressAndRelease();
    for (int i = 0; i < 3 && NewestText() != "道" + std::to_string(k); ++i) Frame();
    ASSERT_EQ(NewestText(), "道" + std::to_string(k));
  }
  EXPECT_TRUE(IsMessageRead(0, 0));
  for (uint32_t k = 0; k < 8; ++k) {
    EXPECT_TRUE(IsMessageRead(choiceId, k)) << k;
    EXPECT_TRUE(IsMessageRead(2 + k, 0)) << k;
  }
  EXPECT_EQ(gReadMessages.Count(), 17);
}

}  // namespace
