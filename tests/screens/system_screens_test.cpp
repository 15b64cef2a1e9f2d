// The system screens' dispatch: the menu's request edges, the reset of a run, the
// confirmation step, the system images, the text layers' sizes and the "-X" option.
#include "screens/system_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_host.h"
#include "game/game_run.h"
#include "game/message_window.h"
#include "game/text_instructions.h"
#include "screens/save_load_screen.h"
#include "screens/screen_fixture.h"

namespace {

using screens_test::ScreenRun;

// Checks when the save and load screens open, close and sound, then the confirmation step, the
// picture table, the layer sizes and the width option. The screen tests change the request bytes,
// directly or through the menu's command, let a poll or a tick act on them, and read the outcome
// from gSystemScreen, gSaveLoadMode and the sounds started. A poll acts on how the bytes changed
// since the poll before it, so the order of polls and resets decides the result. TakeSounds
// empties its record, so calling it after the setup leaves just the sounds of the step under test.
struct Requests {
  uint8_t save, load;
};

// One row holds the bytes seen by a first poll, those seen by a second, and the state after the
// second. Where the second poll opens nothing, modeAfter is SaveLoadBuildSave because the test
// writes that value between the polls.
struct EdgeCase {
  const char* what;
  Requests before, now;
  TSystemScreen screenAfter;
  TSaveLoadMode modeAfter;  // when a screen opened
  std::vector<int> sounds;
  bool staleChecked;  // the message-window buttons were checked for staleness
};

TEST(SystemScreens, RequestEdgesOpenCloseOrCheckTheFrameButtons) {
  ScreenRun run;
  // A byte that rises from 0 to 1 opens its screen, even over the other one, and a fall to {0, 0}
  // closes with sound 2. When both rise at once, {0, 0} to {1, 1}, save wins. The frame buttons
  // are checked just in the rows without a change.
  const EdgeCase cases[] = {
      {"save chosen", {0, 0}, {1, 0}, ScreenSaveLoad, SaveLoadBuildSave, {}, false},
      {"load chosen", {0, 0}, {0, 1}, ScreenSaveLoad, SaveLoadBuildLoad, {}, false},
      {"load chosen on the save screen",
       {1, 0},
       {0, 1},
       ScreenSaveLoad,
       SaveLoadBuildLoad,
       {},
       false},
      {"save chosen on the load screen",
       {0, 1},
       {1, 0},
       ScreenSaveLoad,
       SaveLoadBuildSave,
       {},
       false},
      {"save chosen again", {1, 0}, {0, 0}, ScreenNone, SaveLoadBuildSave, {2}, false},
      {"load chosen again", {0, 1}, {0, 0}, ScreenNone, SaveLoadBuildSave, {2}, false},
      {"both rose: save first", {0, 0}, {1, 1}, ScreenSaveLoad, SaveLoadBuildSave, {}, false},
      {"nothing changed, closed", {0, 0}, {0, 0}, ScreenNone, SaveLoadBuildSave, {}, true},
      {"nothing changed, open", {1, 0}, {1, 0}, ScreenSaveLoad, SaveLoadBuildSave, {}, true},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    screens::ResetSystemScreens(run.settings);
    run.settings.SaveScreenRequest = c.before.save;
    run.settings.LoadScreenRequest = c.before.load;
    // Makes the before bytes the known state. Without this poll, {1, 0} to {1, 0} would look like
    // a fresh rise and open the screen in the poll under test.
    screens::PollSaveLoadRequests(run.renderer, run.sound, run.settings);
    // Replaces the mode the first poll may have set, so SaveLoadBuildLoad afterwards can come only
    // from the second poll.
    gSaveLoadMode = SaveLoadBuildSave;
    run.TakeSounds();
    // A press left over from a tick that did not update the buttons.
    TButtonList& frame = GetFrameButtons();
    frame.Items[0].Pressed = 1;
    frame.UpdatedLastFrame = 0;

    run.settings.SaveScreenRequest = c.now.save;
    run.settings.LoadScreenRequest = c.now.load;
    screens::PollSaveLoadRequests(run.renderer, run.sound, run.settings);
    EXPECT_EQ(gSystemScreen, c.screenAfter);
    EXPECT_EQ(gSaveLoadMode, c.modeAfter);
    EXPECT_EQ(run.TakeSounds(), c.sounds);
    // After a change of the bytes the press must still be there: that poll opens or closes a
    // screen and leaves the buttons alone.
    EXPECT_EQ(frame.Items[0].Pressed, c.staleChecked ? 0 : 1);
    if (c.screenAfter == ScreenNone && !c.sounds.empty()) {
      EXPECT_EQ(run.settings.SaveScreenRequest, 0);
      EXPECT_EQ(run.settings.LoadScreenRequest, 0);
    }
  }
  // The button list does not belong to the run, so the rows' writes are cleared before another
  // test uses it.
  GetFrameButtons().Reset();
}

TEST(SystemScreens, AScreenThatClosesItselfSoundsTwiceInTwoTicks) {
  ScreenRun run;
  ASSERT_TRUE(run.StartAtFirstMessage());
  run.ChooseScreenCommand(true);
  ASSERT_TRUE(GameHost().IsSystemScreenOpen());
  run.TakeSounds();
  run.input.ClickButton(ButtonRight, SourceMouse);
  run.Tick();
  EXPECT_FALSE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(run.settings.SaveScreenRequest, 0);
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{2}));
  // The request byte fell while the screen closed itself: the next tick closes it again.
  run.Tick();
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{2}));
  // By now the poll has seen the byte at 0, so there is no further fall and no third sound.
  run.Tick();
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{}));
}

TEST(SystemScreens, AResetOverAMenuOpenedScreenLeavesNoRequestBehind) {
  ScreenRun run;
  ASSERT_TRUE(run.StartAtFirstMessage());
  run.ChooseScreenCommand(true);
  ASSERT_TRUE(GameHost().IsSystemScreenOpen());
  // The reset must clear both the request byte and the poll's memory of it. With the byte alone
  // cleared, the next tick would see 1 fall to 0 and play sound 2.
  ResetPlayState(run.settings);
  EXPECT_FALSE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(run.settings.SaveScreenRequest, 0);
  run.TakeSounds();
  run.Tick();
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{}));  // nothing left to close
  // The next save command opens the screen again instead of closing a closed one.
  run.ChooseScreenCommand(true);
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
  // The poll sets SaveLoadBuildSave, and the tick inside ChooseScreenCommand already carries the
  // mode on to SaveLoadSave.
  EXPECT_EQ(gSaveLoadMode, SaveLoadSave);
}

TEST(SystemScreens, WhileAScreenIsOpenTheScriptWaitsAndNoSavePointIsTaken) {
  ScreenRun run;
  ASSERT_TRUE(run.StartAtFirstMessage());
  run.ChooseScreenCommand(false);
  ASSERT_TRUE(GameHost().IsSystemScreenOpen());
  EXPECT_FALSE(IsSavingAllowed());
  // Clicks go to the screen, not to the message.
  run.Click(20, 20);
  run.Click(20, 20);
  // The same command given a second time takes its request back, which closes the screen.
  run.ChooseScreenCommand(false);
  EXPECT_FALSE(GameHost().IsSystemScreenOpen());
  EXPECT_TRUE(IsSavingAllowed());
  // Texts covers the last tick only, so one tick must be drawn with the screen closed. Finding the
  // first message there shows that neither click moved the script on.
  run.Tick();
  const std::vector<std::string> texts = run.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "はじめのことば"), texts.end());
}

// A direct close is silent, unlike the polled close and the right click, which each start sound 2.
TEST(SystemScreens, CloseSystemScreenIsAClick) {
  ScreenRun run;
  OpenSaveLoadScreen(run.renderer, false);
  ASSERT_TRUE(GameHost().IsSystemScreenOpen());
  CloseSystemScreen(run.renderer, run.sound, run.settings, nullptr, 1, run.input);
  EXPECT_FALSE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{}));
}

// The open screen is remembered apart from the installed host. Removing the host only hides it
// from the game, and installing the host again shows it still open.
TEST(SystemScreens, WithoutTheScreensInstalledTheGameSeesNone) {
  ScreenRun run;
  OpenSaveLoadScreen(run.renderer, true);
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
  ResetGameHost();
  EXPECT_FALSE(GameHost().IsSystemScreenOpen());
  InstallGameHost(run.host);
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
}

int gActions = 0;
void CountAction(TOstrel&, TSoundManager&, TSettings&, uint8_t*, const TInputState&) { ++gActions; }

// The question is the text after the first colon, so "KEY:a:b" asks "a:b"; without a colon the
// whole message is asked, and ":" still asks an empty question. With NoConfirmDialog set, the
// action runs without a question, even though the prepared answer is no.
TEST(AskConfirm, AsksTheTextAfterTheFirstColonAndActsOnYes) {
  ScreenRun run;
  const struct {
    std::string_view message;
    bool noConfirm;
    bool answer;
    std::vector<std::string> asked;
    int actions;
  } cases[] = {
      {kOverwriteDataMessage, false, true, {"上書きしますか？"}, 1},
      {kOverwriteDataMessage, false, false, {"上書きしますか？"}, 0},
      {kLoadDataMessage, false, true, {"ロードしますか？"}, 1},
      {kLoadDataMessage, true, false, {}, 1},  // no dialog: the action at once
      {"no colon here", false, true, {"no colon here"}, 1},
      {"KEY:a:b", false, true, {"a:b"}, 1},
      {":", false, true, {""}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message));
    run.questions.clear();
    run.answer = c.answer;
    run.settings.NoConfirmDialog = c.noConfirm ? 1 : 0;
    gActions = 0;
    AskConfirm(run.renderer, run.sound, run.settings, nullptr, run.input, c.message, CountAction);
    EXPECT_EQ(run.questions, c.asked);
    EXPECT_EQ(gActions, c.actions);
  }
  // Without the shell's question nothing can be agreed to.
  run.settings.NoConfirmDialog = 0;
  // With no question function left the answer counts as no, so the action must not run although
  // the last row's answer was yes.
  ResetConfirmQuestion();
  gActions = 0;
  AskConfirm(run.renderer, run.sound, run.settings, nullptr, run.input, kLoadDataMessage,
             CountAction);
  EXPECT_EQ(gActions, 0);
}

TEST(SystemImages, FifteenPicturesInTableOrderThenTheFirstPage) {
  ASSERT_EQ(gSystemImages.size(), 15u);
  EXPECT_EQ(gSystemImages[0].Slot, 40);
  EXPECT_STREQ(gSystemImages[0].Name, "system/frame_button_normal");
  EXPECT_EQ(gSystemImages[8].Slot, 56);
  EXPECT_STREQ(gSystemImages[8].Name, "system/save_base");
  EXPECT_EQ(gSystemImages[14].Slot, 66);
  EXPECT_STREQ(gSystemImages[14].Name, "system/saveload_slot_frame_rollover");
  ScreenRun run;
  run.WriteSystemPictures();
  // Any page but 0 will do here; it shows that loading the images goes back to the first page.
  gSlotPage = 3;
  screens::LoadSystemImages(run.renderer);
  EXPECT_EQ(gSlotPage, 0);
  for (int slot : {56, 57, 58, 59, 60, 65, 66}) {
    int w = 0, h = 0;
    run.renderer.GetSlotSize(slot, w, h);
    EXPECT_EQ(w, 1280) << slot;
    EXPECT_EQ(h, 960) << slot;
  }
  int w = 0, h = 0;
  // Slot 40 is first in the table, so its missing picture must not keep the later ones from
  // loading.
  run.renderer.GetSlotSize(40, w, h);  // not in this archive
  EXPECT_EQ(w, 0);
}

TEST(SystemFonts, SevenLayerSizes) {
  ASSERT_EQ(SystemFontCount(), 7);
  const int sizes[] = {28, 32, 25, 20, 24, 16, 32};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(SystemFontSize(i), sizes[i]) << i;
  // An index just outside 0 to 6 gives size 0 instead of reading past the table.
  EXPECT_EQ(SystemFontSize(-1), 0);
  EXPECT_EQ(SystemFontSize(7), 0);
}

// A refused option leaves the width alone, which shows as the default 36. The key must match as a
// whole, so "logwidth2=40" is refused, while text after the number is ignored, as in "LogWidth=40
// -w". A number too large to hold is refused like 52.
TEST(ApplyExtraOption, LogWidthOneToFiftyOneInAnyCase) {
  const struct {
    const char* text;
    int32_t width;
  } cases[] = {
      {"logwidth=40", 40},
      {"LOGWIDTH=40", 40},
      {"LogWidth=40 -w", 40},
      {"logwidth=1", 1},
      {"logwidth=51", 51},
      {"logwidth=+12", 12},
      {"logwidth", 36},
      {"logwidth=0", 36},
      {"logwidth=-5", 36},
      {"logwidth=52", 36},
      {"logwidth=abc", 36},
      {"logwidth=", 36},
      {"other=5", 36},
      {"logwidth2=40", 36},
      {"=40", 36},
      {"", 36},
      {"logwidth=99999999999999999999", 36},
  };
  for (const auto& c : cases) {
    // Starts each row from the default; otherwise a refused row would show the width of the row
    // before.
    gBacklogWidth = kDefaultBacklogWidth;
    ApplyExtraOption(c.text);
    EXPECT_EQ(gBacklogWidth, c.width) << c.text;
  }
  // A later option that is refused keeps the earlier one's width.
  ApplyExtraOption("logwidth=20");
  ApplyExtraOption("logwidth=0");
  EXPECT_EQ(gBacklogWidth, 20);
  gBacklogWidth = kDefaultBacklogWidth;
}

}  // namespace
