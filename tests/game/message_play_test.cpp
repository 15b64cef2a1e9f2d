// A module played tick by tick on the headless compositor: the message's window and text in
// the display list, revealed, completed with the click-wait icon, advanced by clicks, skipped
// and auto-advanced.
#include <gtest/gtest.h>

#include <string>

#include "game/message_window.h"
#include "game/script_run_fixture.h"
#include "game/text_fixture.h"
#include "platform/headless/box_fonts.h"
#include "script/game_state.h"
#include "window_compositor.h"

namespace {

using game_test::ScriptRunFixture;

constexpr char kPlay[] = R"(
  Message text="おはよう"
  Message text="いい天気だね"
stop:
  Jump target=stop
)";

struct MessagePlay : ::testing::Test, ScriptRunFixture {
  platform::BoxFontService fonts;
  MessagePlay() {
    test_support::InitializeWithLayers(renderer, fonts, test_support::CellLayers(1));
    test_support::LoadGreyPictures(renderer, test_support::kWindowFrameSlots);
    settings.FontDecoration = 0;
  }
  // One tick drawn into a fresh list: the texts of its text cues joined, and whether the
  // click-wait icon and the frame picture were drawn.
  struct Frame {
    std::string text;
    bool icon = false;
    bool frame = false;
  };
  Frame Play() {
    renderer.BeginCues(false);
    Tick();
    Frame f;
    for (const TCue& cue : renderer.BuildingCues()) {
      if (cue.kind == CueText) f.text += game_test::Utf8(cue.Text());
      if (cue.kind == CueImage && cue.slot_or_layer == kClickWaitIconSlot) f.icon = true;
      if (cue.kind == CueImage && cue.slot_or_layer == GetWindowLayout(0)->Surface) f.frame = true;
    }
    return f;
  }
};

TEST_F(MessagePlay, RevealedCompletedAndAdvancedByClicks) {
  settings.FontSpeed = 1;
  ASSERT_TRUE(StartScript(kPlay));
  // One character every second tick, the window frame drawn from the first.
  Frame f = Play();
  EXPECT_TRUE(f.frame);
  EXPECT_EQ(f.text, "お");
  EXPECT_FALSE(f.icon);
  Play();
  EXPECT_EQ(Play().text, "おは");
  // The click completes the text; the next tick draws all of it with the click-wait icon.
  input.ClickButton(ButtonLeft, SourceMouse);
  Play();
  EXPECT_EQ(gWaitMode, WaitTextComplete);
  f = Play();
  EXPECT_EQ(f.text, "おはよう");
  EXPECT_TRUE(f.icon);
  input.ClickButton(ButtonLeft, SourceMouse);
  Play();
  EXPECT_EQ(Play().text, "い");
}

TEST_F(MessagePlay, SkippedOnItsTicks) {
  settings.FontSpeed = 1;
  settings.SkipMode = 1;
  settings.SkipSpeed = 2;
  ASSERT_TRUE(StartScript(kPlay));
  settings.Skip = 1;
  // Skipping shows the whole text at once and passes the page in its 32nd tick.
  EXPECT_EQ(Play().text, "おはよう");
  for (int i = 2; i <= 31; ++i) {
    Play();
    ASSERT_EQ(gWaitMode, WaitTextComplete) << i;
  }
  Play();
  EXPECT_EQ(gWaitMode, WaitNone);
  EXPECT_EQ(Play().text, "いい天気だね");
}

TEST_F(MessagePlay, AutoAdvancedOnItsTick) {
  settings.TextPageSpeed = 1;
  ASSERT_TRUE(StartScript(kPlay));
  settings.AutoMode = 1;
  // The page counter must pass 25: the 27th tick of the complete page.
  for (int i = 1; i <= 26; ++i) {
    const Frame f = Play();
    ASSERT_EQ(f.text, "おはよう") << i;
    ASSERT_EQ(gWaitMode, WaitTextComplete) << i;
  }
  Play();
  EXPECT_EQ(gWaitMode, WaitNone);
  EXPECT_EQ(Play().text, "いい天気だね");
}

}  // namespace
