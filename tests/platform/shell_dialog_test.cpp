/*
 * Checks how the headless shell runs modal dialogs, from finding a layout by id to the answer
 * handed back. A test queues scripted answers first; RunDialog then takes one, lets the virtual
 * clock run while the dialog waits, and calls the hooks on the way. What was shown stays in
 * ShownDialogs, and the window's activation changes wait in the queue that Poll reads. Layouts
 * have to be given to the shell before a dialog can be shown.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "dialog_layouts.h"
#include "platform/headless/headless_shell.h"

namespace {

using platform::FindDialogTemplate;

TEST(DialogLayouts, AreFoundByIdAmongThoseGiven) {
  EXPECT_EQ(FindDialogTemplate(platform_test::kDialogLayouts, 108)->title, "Restart");
  EXPECT_EQ(FindDialogTemplate(platform_test::kDialogLayouts, 112)->title, "確認");
  EXPECT_EQ(FindDialogTemplate(platform_test::kDialogLayouts, 113), nullptr);
  EXPECT_EQ(FindDialogTemplate({}, 105), nullptr);
}

// OK answers 1, while cancel and force quit both answer 0. A control that does not close the
// dialog gives nullopt, which must stay distinct from 0.
TEST(DialogLayouts, ButtonsAnswerOneOrZero) {
  EXPECT_EQ(platform::AnswerForControl(platform::kControlOk), 1);
  EXPECT_EQ(platform::AnswerForControl(platform::kControlCancel), 0);
  EXPECT_EQ(platform::AnswerForControl(platform::kControlForceQuit), 0);
  EXPECT_EQ(platform::AnswerForControl(platform::kControlMessage), std::nullopt);
}

class Dialogs : public ::testing::Test {
 protected:
  Dialogs() { shell.SetDialogLayouts(platform_test::kDialogLayouts); }
  // Declared before shell, which is built from it; members are constructed in this order.
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};
};

TEST_F(Dialogs, RecordWhatWasShownWithTheCallersTexts) {
  // Answers are used up in the order they were queued: 1 goes to the confirmation and 0 to the
  // file error.
  shell.ScriptDialogAnswer({1, 0});
  shell.ScriptDialogAnswer({0, 0});
  EXPECT_EQ(shell.RunDialog({platform::kDialogConfirm, {{116, "上書きしますか？"}}}, {}), 1);
  EXPECT_EQ(shell.RunDialog({platform::kDialogFileError, {{1000, "data/bg.arc"}}}, {}), 0);
  ASSERT_EQ(shell.ShownDialogs().size(), 2u);
  const auto& confirm = shell.ShownDialogs()[0];
  EXPECT_EQ(confirm.title, "確認");
  // The caller's text replaces the one of control 116. The caller gave no text for the next
  // control, so that one comes from the layout.
  EXPECT_EQ(confirm.texts[0], (std::pair<int, std::string>{116, "上書きしますか？"}));
  EXPECT_EQ(confirm.texts[1].second, "はい");
  const auto& fileError = shell.ShownDialogs()[1];
  EXPECT_EQ(fileError.texts[2], (std::pair<int, std::string>{1000, "data/bg.arc"}));
  EXPECT_TRUE(fileError.scripted);
  EXPECT_FALSE(shell.IsDialogOpen());
}

TEST_F(Dialogs, BringAMinimisedWindowBackAndTellTheWindowTheFocusWentToThem) {
  shell.SetMinimized(true);
  shell.ScriptDialogAnswer({1, 0});
  shell.RunDialog({platform::kDialogAbout, {}}, {});
  EXPECT_FALSE(shell.IsMinimized());
  // The dialog leaves two events in order: Deactivate as it takes the focus, marked as going to
  // the shell's own dialog, then Activate when it closes.
  const auto deactivate = shell.Poll();
  ASSERT_TRUE(deactivate);
  EXPECT_EQ(deactivate->kind, platform::EventKind::Deactivate);
  EXPECT_TRUE(deactivate->toOwnDialog);
  EXPECT_EQ(shell.Poll()->kind, platform::EventKind::Activate);
}

// nullopt means no dialog was shown, because the id or the layouts are missing, and nothing is
// recorded. A dialog shown without a scripted answer gives 0 and is recorded with scripted false.
TEST_F(Dialogs, UnknownIdShowsNothingAndAnUnscriptedDialogIsDismissed) {
  EXPECT_EQ(shell.RunDialog({104, {}}, {}), std::nullopt);
  platform::HeadlessShell bare{clock};
  EXPECT_EQ(bare.RunDialog({platform::kDialogExit, {}}, {}), std::nullopt);
  EXPECT_TRUE(bare.ShownDialogs().empty());
  EXPECT_TRUE(shell.ShownDialogs().empty());
  EXPECT_EQ(shell.RunDialog({platform::kDialogExit, {}}, {}), 0);
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  EXPECT_FALSE(shell.ShownDialogs()[0].scripted);
}

TEST_F(Dialogs, HooksPlaceTheDialogSeeItsButtonAndRunWhileItWaits) {
  platform::Size seenFrame;
  platform::Rect seenOwner;
  platform::Rect seenScreen;
  platform::Rect seenButton;
  int idles = 0;
  platform::DialogHooks hooks;
  hooks.place = [&](platform::Size frame, platform::Rect owner, platform::Rect screen) {
    seenFrame = frame;
    seenOwner = owner;
    seenScreen = screen;
    // The returned point becomes the top-left corner of the dialog's frame, as the recorded
    // position confirms.
    return platform::Point{400, 300};
  };
  hooks.opened = [&](platform::Rect button) { seenButton = button; };
  hooks.idle = [&] {
    ++idles;
    EXPECT_TRUE(shell.IsDialogOpen());
  };
  // The second number is how long the dialog stays open, in milliseconds of the virtual clock. 300
  // ms gives 30 idle calls, one for each 10 ms.
  shell.ScriptDialogAnswer({1, 300});
  const uint32_t start = clock.Milliseconds();
  EXPECT_EQ(shell.RunDialog({platform::kDialogExit, {}}, hooks), 1);

  EXPECT_EQ(clock.Milliseconds() - start, 300u);
  EXPECT_EQ(idles, 30);
  EXPECT_EQ(seenOwner, shell.FrameRect());
  EXPECT_EQ(seenScreen, shell.ScreenRect());
  EXPECT_GT(seenFrame.width, 187);
  EXPECT_EQ(shell.ShownDialogs()[0].position, (platform::Point{400, 300}));
  // Button 1 of the exit dialog, (33, 36, 50, 14) in dialog units, lies inside the placed frame.
  EXPECT_FALSE(seenButton.IsEmpty());
  EXPECT_GE(seenButton.left, 400);
  EXPECT_GE(seenButton.top, 300);
  EXPECT_LT(seenButton.right, 400 + seenFrame.width);
}

// An exception from a hook passes out of RunDialog to the caller, but the dialog must no longer
// count as open afterwards, or later dialogs and accelerators would be refused.
TEST_F(Dialogs, AThrowingHookStillEndsTheModalState) {
  platform::DialogHooks hooks;
  hooks.opened = [](platform::Rect) { throw std::runtime_error("hook"); };
  EXPECT_THROW(shell.RunDialog({platform::kDialogExit, {}}, hooks), std::runtime_error);
  EXPECT_FALSE(shell.IsDialogOpen());
  // Empties the queue of whatever the aborted dialog left, so the next Poll returns the command
  // posted below.
  while (shell.Poll()) {
  }
  shell.Post(platform::ShellEvent::Command(40001));
  EXPECT_EQ(shell.Poll()->command, 40001u);
}

TEST_F(Dialogs, OnlyOneRunsAtATime) {
  // Starts with a value, so the nullopt checked at the end can only come from the refused inner
  // call.
  std::optional<int> inner = 5;
  platform::DialogHooks hooks;
  hooks.opened = [&](platform::Rect) { inner = shell.RunDialog({platform::kDialogAbout, {}}, {}); };
  shell.ScriptDialogAnswer({1, 0});
  // The outer dialog still gets the scripted 1, so the refused inner call did not use up the
  // answer.
  EXPECT_EQ(shell.RunDialog({platform::kDialogExit, {}}, hooks), 1);
  EXPECT_EQ(inner, std::nullopt);
}

}  // namespace
