/*
 * Checks the choice and hiding of the cursor, the contents of the dialog layouts, and the dialogs
 * with the pointer's glide onto a button. A headless shell stands in for the screen: answers are
 * scripted before a dialog opens, and the shown dialogs, pointer moves and posted events are read
 * back afterwards. Time comes from a virtual clock, so limits can be tested to the millisecond.
 * Installing the cursors or dialogs connects them to global entry points, which is how
 * GetBusyCursorHooks and ReportFileError reach the object under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/input_state.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "platform/headless/headless_shell.h"
#include "resources/dialog_layouts.h"
#include "shell/cursors.h"
#include "shell/dialogs.h"

namespace {

using platform::CursorShape;

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override { cursors.Install(); }
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};
  TSettings settings{false};
  TInputState input;
  int resets = 0;
  // Built from the members above, so it stays declared last. The callback counts how often
  // gathered input is dropped.
  TCursors cursors{shell, clock, settings, input, [this] { ++resets; }};
};

TEST_F(CursorTest, EveryModeAndKindPicksItsEntry) {
  // 7 and -1 lie outside the table's modes and must still give a proper cursor.
  for (int mode : {0, 1, 2, 7, -1}) {
    settings.CursorMode = mode;
    cursors.SetBusyCursor();
    EXPECT_EQ(shell.Cursor(), CursorShape::Busy) << mode;
    cursors.SetArrowCursor();
    EXPECT_EQ(shell.Cursor(), CursorShape::Arrow) << mode;
    for (int kind = 0; kind < 4; ++kind) {
      // Busy is set again before each kind, so the arrow seen next can only come from
      // SetPointerCursor.
      cursors.SetBusyCursor();
      cursors.SetPointerCursor(kind);
      EXPECT_EQ(shell.Cursor(), CursorShape::Arrow) << mode << " " << kind;
    }
  }
  for (int i = 0; i < TCursors::kEntries; ++i) {
    EXPECT_EQ(TCursors::Entry(i), i >= 3 && i < 6 ? CursorShape::Busy : CursorShape::Arrow) << i;
  }
}

// Input is dropped when busy has lasted more than 300 ms: exactly 300 keeps it, 301 drops it.
TEST_F(CursorTest, LongBusyCursorDropsTheInputGatheredMeanwhile) {
  struct Case {
    std::uint32_t held;
    int resets;
  };
  for (const Case c : {Case{400, 1}, Case{200, 0}, Case{300, 0}, Case{301, 1}}) {
    resets = 0;
    cursors.SetBusyCursor();
    clock.Advance(c.held);
    cursors.SetArrowCursor();
    EXPECT_EQ(resets, c.resets) << c.held;
  }
  // A second busy cursor 350 ms after the first counts from the first.
  resets = 0;
  cursors.SetBusyCursor();
  clock.Advance(350);
  // The second call itself sees that 350 ms have passed and drops the input. The arrow right after
  // it adds no second drop, so the same wait is not counted twice.
  cursors.SetBusyCursor();
  EXPECT_EQ(resets, 1);
  cursors.SetArrowCursor();
  EXPECT_EQ(resets, 1);
}

TEST_F(CursorTest, FileLayerAndGameRequestsReachTheCursor) {
  GetBusyCursorHooks().busy();
  EXPECT_EQ(shell.Cursor(), CursorShape::Busy);
  GetBusyCursorHooks().arrow();
  EXPECT_EQ(shell.Cursor(), CursorShape::Arrow);
  cursors.SetPointerCursor(2);
  EXPECT_EQ(cursors.Current(), CursorShape::Arrow);
  cursors.Uninstall();
  // Uninstalling leaves the hook empty, so callers have to test it before calling.
  EXPECT_FALSE(GetBusyCursorHooks().busy);
}

TEST_F(CursorTest, MovieHidesAtOnceAndAfterSixtyStillFrames) {
  settings.CursorInvisibleInMovie = 1;
  input.X = 10;
  input.Y = 20;
  // True hides at once, while false only counts one more frame without movement.
  cursors.AutoHideCursor(true);
  EXPECT_EQ(shell.Cursor(), CursorShape::Hidden);
  cursors.RestoreCursor(false);  // no movement: stays hidden
  EXPECT_EQ(shell.Cursor(), CursorShape::Hidden);
  cursors.SetBusyCursor();  // chosen while hidden: shown when the cursor comes back
  EXPECT_EQ(shell.Cursor(), CursorShape::Hidden);
  // One pixel of movement is enough to bring the cursor back, in the shape chosen while it was
  // hidden.
  input.X = 11;
  cursors.RestoreCursor(false);
  EXPECT_EQ(shell.Cursor(), CursorShape::Busy);
  // The loop makes one call fewer than kHideFrames, so the cursor is still visible after it and
  // the next call hides it.
  for (int frame = 1; frame < TCursors::kHideFrames; ++frame) cursors.AutoHideCursor(false);
  EXPECT_EQ(shell.Cursor(), CursorShape::Busy);
  cursors.AutoHideCursor(false);
  EXPECT_EQ(shell.Cursor(), CursorShape::Hidden);
  // True brings the cursor back even though the pointer has not moved.
  cursors.RestoreCursor(true);
  EXPECT_EQ(shell.Cursor(), CursorShape::Busy);
}

TEST_F(CursorTest, NoHidingUnlessTheSettingAsksForIt) {
  settings.CursorInvisibleInMovie = 0;
  // The setting wins even over the request to hide at once.
  cursors.AutoHideCursor(true);
  EXPECT_FALSE(cursors.IsHidden());
}

// Keeps the layout's order, which the test compares. The result holds views, not copies, so the
// layout's texts must outlive it.
std::vector<std::string_view> ButtonTexts(const platform::DialogTemplate& layout) {
  std::vector<std::string_view> texts;
  for (const platform::DialogControl& c : layout.controls) {
    if (c.kind == platform::ControlKind::Button) texts.push_back(c.text);
  }
  return texts;
}

TEST(DialogLayouts, HoldTheTitlesButtonsAndSizesOfEachDialog) {
  struct Case {
    int id;
    std::string_view title;
    platform::Size size;
    std::vector<std::string_view> buttons;
  };
  const Case cases[] = {
      {103, "About this application", {247, 150}, {"OK"}},
      {105, "Exit", {187, 57}, {"はい", "いいえ"}},
      {106, "ファイルエラー", {187, 85}, {"OK", "強制的に終了"}},
      {108, "Restart", {187, 57}, {"はい", "いいえ"}},
      {112, "確認", {187, 57}, {"はい", "いいえ"}},
      {113, "インストールエラー", {180, 50}, {"強制的に終了"}},
      {114, "ファイルエラー", {187, 85}, {"OK"}},
  };
  const auto layouts = resources::DialogLayouts();
  // Together with the lookup of each id below, the equal count shows that there is no dialog
  // beyond those listed.
  ASSERT_EQ(layouts.size(), std::size(cases));
  for (const Case& c : cases) {
    const auto* layout = platform::FindDialogTemplate(layouts, c.id);
    ASSERT_NE(layout, nullptr) << c.id;
    EXPECT_EQ(layout->title, c.title);
    EXPECT_EQ(layout->size, c.size);
    EXPECT_EQ(ButtonTexts(*layout), c.buttons) << c.id;
  }
  // The exit question as the player reads it, and the OK box of the file error.
  EXPECT_EQ(platform::FindDialogTemplate(layouts, 105)->controls[1].text,
            "プログラムを終了します。\nよろしいですか？");
  EXPECT_EQ(platform::FindDialogTemplate(layouts, 106)->controls[0].box,
            (platform::Rect{16, 64, 88, 78}));
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs.Install();
    shell.SetFrameOrigin({100, 50});
  }
  // The file error handler is global, so it is released before the dialogs object is destroyed.
  void TearDown() override { dialogs.Uninstall(); }
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};
  TSettings settings{false};
  int afterDialogs = 0;
  // The window's client area is fixed at 1280 by 960, the size the placement test reckons with.
  // The last callback counts the dialogs that have closed.
  TDialogs dialogs{shell, clock, settings,
                   [] {
                     return platform::Size{1280, 960};
                   },
                   [this] { ++afterDialogs; }};
};

TEST_F(DialogTest, ConfirmationAsksUnlessTurnedOff) {
  shell.ScriptDialogAnswer({1, 0});
  // The two bytes are Shift-JIS for あ, and the dialog receives the text as UTF-8.
  EXPECT_TRUE(dialogs.ConfirmYesNo("\x82\xa0?"));
  ASSERT_EQ(shell.ShownDialogs().size(), 1u);
  EXPECT_EQ(shell.ShownDialogs()[0].id, 112);
  EXPECT_EQ(shell.ShownDialogs()[0].texts[0].second, "あ?");
  shell.ScriptDialogAnswer({0, 0});
  EXPECT_FALSE(dialogs.ConfirmYesNo("q"));
  EXPECT_FALSE(dialogs.ConfirmYesNo("unanswered"));  // dismissed
  // With confirmation turned off the answer is yes and no dialog opens, so both counts stay at
  // three. The dismissed dialog is one of those three.
  settings.NoConfirmDialog = 1;
  EXPECT_TRUE(dialogs.ConfirmYesNo("q"));
  EXPECT_EQ(shell.ShownDialogs().size(), 3u);
  EXPECT_EQ(afterDialogs, 3);
}

// Whether a quit was posted, emptying the queue.
bool QuitPosted(platform::Shell& shell) {
  // Reading goes on after a quit is found, so a later call sees only events posted since.
  bool quit = false;
  while (const auto event = shell.Poll()) quit = quit || event->kind == platform::EventKind::Quit;
  return quit;
}

// True tells the caller to try the file again. Giving up posts a quit and also throws, so the
// failed operation does not carry on while the quit waits in the queue.
TEST_F(DialogTest, FileErrorRetriesOrQuits) {
  shell.ScriptDialogAnswer({1, 0});
  EXPECT_TRUE(ReportFileError("misc/a.pk", TFileErrorKind::Read));
  EXPECT_EQ(shell.ShownDialogs().back().id, 106);
  EXPECT_EQ(shell.ShownDialogs().back().texts[2].second, "misc/a.pk");
  EXPECT_FALSE(QuitPosted(shell));
  shell.ScriptDialogAnswer({0, 0});
  EXPECT_THROW(ReportFileError("write error", TFileErrorKind::Write), TFileError);
  EXPECT_TRUE(QuitPosted(shell));
  // Esc (no scripted answer) gives up the same way.
  platform::HeadlessShell other{clock};
  // A separate object is needed here because the first has already been told to end and would
  // throw without asking. Installing it sends file errors to its own shell.
  TDialogs otherDialogs{other, clock, settings, [] { return platform::Size{1280, 960}; }};
  otherDialogs.Install();
  EXPECT_THROW(ReportFileError("x", TFileErrorKind::Read), TFileError);
  EXPECT_EQ(other.ShownDialogs().size(), 1u);
  EXPECT_TRUE(QuitPosted(other));
  otherDialogs.Uninstall();
  // Puts the fixture's dialogs back in place for TearDown to uninstall.
  dialogs.Install();
}

// Once the player has ended the program in the dialog, the writes on the way out give up at
// once without asking again.
TEST_F(DialogTest, AfterTheEndIsChosenFileErrorsGiveUpWithoutAsking) {
  EXPECT_FALSE(dialogs.ForcedEnd());
  shell.ScriptDialogAnswer({0, 0});
  EXPECT_THROW(ReportFileError("savedata/savedata.001", TFileErrorKind::Write), TFileError);
  EXPECT_TRUE(QuitPosted(shell));
  // The end is kept with the file it was chosen over, the first one.
  shell.ScriptDialogAnswer({1, 0});
  EXPECT_THROW(ReportFileError("savedata/savedata.g", TFileErrorKind::Write), TFileError);
  EXPECT_THROW(ReportFileError("savedata/menu.inf", TFileErrorKind::Write), TFileError);
  EXPECT_EQ(shell.ShownDialogs().size(), 1u);
  ASSERT_TRUE(dialogs.ForcedEnd());
  EXPECT_EQ(dialogs.ForcedEnd()->name, "savedata/savedata.001");
  EXPECT_EQ(dialogs.ForcedEnd()->kind, TFileErrorKind::Write);
}

// The text a control of the dialog showed.
std::string TextOf(const platform::ShownDialog& shown, int control) {
  for (const auto& [id, text] : shown.texts) {
    if (id == control) return text;
  }
  return "(no such control)";
}

// A full disk or a damaged file must not send the player looking for an installation disc:
// a write that fails and a file that is there but does not read have words of their own in
// the same dialog, with the same buttons and the file's name.
TEST_F(DialogTest, AFailedWriteOrReadSaysSoAndAMissingFileKeepsItsWords) {
  const struct {
    TFileErrorKind kind;
    const char* name;
    const char* text;
  } cases[] = {
      {TFileErrorKind::Read, "misc/bg.pk",
       "ファイルが見つかりません。\nインストールが成功していないか CD-ROM "
       "が挿入されていない可能性があります。"},
      {TFileErrorKind::Write, "savedata/savedata.001",
       "ファイルに書き込めません。\nディスクの空き容量と、フォルダへの書き込みの許可を確かめて"
       "ください。"},
      {TFileErrorKind::Unreadable, "misc/script.pk",
       "ファイルを読み込めません。\nファイルが壊れていないか、読み取りの許可があるかを確かめて"
       "ください。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Answering with a retry keeps the end from being chosen, after which the next case would get
    // no dialog.
    shell.ScriptDialogAnswer({1, 0});
    EXPECT_TRUE(ReportFileError(c.name, c.kind));
    const platform::ShownDialog& shown = shell.ShownDialogs().back();
    EXPECT_EQ(shown.id, platform::kDialogFileError);
    EXPECT_EQ(shown.title, "ファイルエラー");
    EXPECT_EQ(TextOf(shown, platform::kControlFileErrorText), c.text);
    EXPECT_EQ(TextOf(shown, platform::kControlFileName), c.name);
    EXPECT_EQ(TextOf(shown, platform::kControlOk), "OK");
    EXPECT_EQ(TextOf(shown, platform::kControlForceQuit), "強制的に終了");
  }
}

// In full screen the dialog is centred on the window's own screen, the second one here.
TEST_F(DialogTest, DialogCentresOverTheClientFromTheFrame) {
  const platform::Rect first{0, 0, 1920, 1080};
  const platform::Rect second{1920, 0, 1920 + 2560, 1600};
  // In a window the dialog is centred on the client size, measured from the frame's top left
  // corner: 100 + 1280 / 2 - 300 / 2 = 590 and 50 + 960 / 2 - 120 / 2 = 470. The frame's own width
  // of 1300 plays no part.
  EXPECT_EQ(dialogs.Place({300, 120}, {100, 50, 1400, 1100}, first), (platform::Point{590, 470}));
  EXPECT_EQ(dialogs.Place({300, 120}, {2020, 50, 3320, 1100}, second),
            (platform::Point{2510, 470}));
  shell.SetFullScreen(true);
  EXPECT_EQ(dialogs.Place({300, 120}, first, first), (platform::Point{810, 480}));
  // In full screen the screen's rectangle is used instead: 1920 + (2560 - 300) / 2 = 3050 across
  // and (1600 - 120) / 2 = 740 down. Without the screen's left edge the dialog would land on the
  // first screen.
  EXPECT_EQ(dialogs.Place({300, 120}, second, second), (platform::Point{1920 + 1130, 740}));
}

// The glide lasts 300 ms and the distance left shrinks with the square of the time left. At 150 ms
// half the time remains, so a quarter of the way does: 300 - 75 = 225. At 299 ms the position is
// just under 300 and is cut to 299. At 300 ms the glide ends without a move.
TEST_F(DialogTest, GlideSlowsDownAndTakesNoLastStep) {
  dialogs.StartGlide({250, 250, 350, 350});  // centre (300, 300); the pointer is at (0, 0)
  struct Step {
    std::uint32_t at;
    bool moves;
    platform::Point to;
  };
  const Step steps[] = {{0, true, {0, 0}},
                        {150, true, {225, 225}},
                        {299, true, {299, 299}},
                        {300, false, {}},
                        {310, false, {}}};
  std::uint32_t now = 0;
  for (const Step& s : steps) {
    // The table holds times since the start, while the clock takes steps, hence the difference.
    clock.Advance(s.at - now);
    now = s.at;
    const size_t before = shell.Warps().size();
    dialogs.GlideCursorTick();
    ASSERT_EQ(shell.Warps().size(), before + (s.moves ? 1 : 0)) << s.at;
    if (s.moves) {
      EXPECT_EQ(shell.Warps().back(), s.to) << s.at;
    }
  }
  EXPECT_FALSE(dialogs.IsGliding());
}

TEST_F(DialogTest, AboutNamesTheProgramAndEveryLibrary) {
  dialogs.ShowAbout();
  ASSERT_EQ(shell.ShownDialogs().back().id, 103);
  const auto& texts = shell.ShownDialogs().back().texts;
  // Searching backwards from position 0 can only match at the very start, so this tests the
  // prefix.
  EXPECT_EQ(texts[1].second.rfind("Yomite ", 0), 0u);
  for (const char* library :
       {"zlib ", "Ogg ", "Vorbis ", "libjpeg-turbo ", "Independent JPEG Group", "FreeType ",
        "fontconfig ", "Qt ", "SDL2 ", "FFmpeg"}) {
    EXPECT_NE(texts[2].second.find(library), std::string::npos) << library;
  }
  EXPECT_EQ(texts[2].second.find('?'), std::string::npos) << "a version was not found";
}

TEST_F(DialogTest, ShownDialogGlidesOntoItsFirstButton) {
  shell.ScriptDialogAnswer({1, 400});
  EXPECT_TRUE(dialogs.ConfirmRestart());
  EXPECT_EQ(shell.ShownDialogs().back().id, 108);
  // The pointer moved while the dialog was open, and the glide was over by the time the answer
  // came back.
  ASSERT_FALSE(shell.Warps().empty());
  EXPECT_FALSE(dialogs.IsGliding());
}

// Where the platform moves the pointer for no program, the pointer stays where it is.
TEST_F(DialogTest, NoGlideWhereThePointerCannotBeMoved) {
  shell.SetPointerWarpable(false);
  shell.ScriptDialogAnswer({1, 400});
  EXPECT_TRUE(dialogs.ConfirmRestart());
  // Started directly as well, to show that StartGlide itself refuses and not just the dialog
  // around it. A tick without a glide moves nothing.
  dialogs.StartGlide({250, 250, 350, 350});
  EXPECT_FALSE(dialogs.IsGliding());
  dialogs.GlideCursorTick();
  EXPECT_TRUE(shell.Warps().empty());
}

}  // namespace
