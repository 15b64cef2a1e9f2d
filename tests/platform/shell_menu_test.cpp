/*
 * Checks the menu model and the accelerators that depend on it. BuildMenu makes a small bar that
 * the model tests search and change, and that the accelerator fixture copies into a headless
 * shell. A key press is looked up in the accelerator table first, and the state of the matching
 * menu item then decides whether a command is queued. Other keys become key events in the same
 * queue, which Drain empties.
 */
#include <gtest/gtest.h>

#include "dialog_layouts.h"
#include "platform/headless/headless_shell.h"

namespace {

using platform::Accelerator;
using platform::EventKind;
using platform::Key;
using platform::KeyChord;
using platform::LetterKey;
using platform::MenuEntryKind;
using platform::MenuModel;

// A small bar shaped like the game's: a file popup, a nested settings popup, and an item
// that gets turned into a popup built at run time.
MenuModel BuildMenu() {
  MenuModel menu;
  // A new popup belongs to no menu yet. It is filled through its handle and appears in the bar
  // only once InsertPopup places it.
  const auto file = menu.NewPopup();
  menu.InsertCommand(file, MenuModel::kAppend, 40129, "タイトル画面に戻る(&R)");
  menu.InsertSeparator(file, MenuModel::kAppend);
  menu.InsertCommand(file, MenuModel::kAppend, 40033, "クイックセーブ(&Q)\tCtrl+S");
  menu.InsertCommand(file, MenuModel::kAppend, 40194, "画面キャプチャ(&C)\tCtrl+C");
  menu.InsertCommand(file, MenuModel::kAppend, 40001, "終了(&X)");
  menu.InsertPopup(MenuModel::kBar, MenuModel::kAppend, file, "ファイル(&F)");
  const auto settings = menu.NewPopup();
  const auto screen = menu.NewPopup();
  menu.InsertCommand(screen, MenuModel::kAppend, 40004, "フルスクリーン(&F)\tAlt+Enter");
  // settings is still empty, so position 0 is its start. The commands below are appended and leave
  // the screen popup first.
  menu.InsertPopup(settings, 0, screen, "画面(&G)");
  menu.InsertCommand(settings, MenuModel::kAppend, 43007, "CGモード選択");
  menu.InsertCommand(settings, MenuModel::kAppend, 40071, "スキップ(&K)\tCtrl+Q");
  menu.InsertPopup(MenuModel::kBar, MenuModel::kAppend, settings, "設定/ゲーム(&E)");
  return menu;
}

TEST(MenuModel, FindsItemsThroughNestedPopupsAndKeepsTheirTexts) {
  const MenuModel menu = BuildMenu();
  // 40004 lies two popups down, in screen inside settings, so Find has to search nested popups
  // too.
  const auto* fullScreen = menu.Find(40004);
  ASSERT_NE(fullScreen, nullptr);
  EXPECT_EQ(fullScreen->text, "フルスクリーン(&F)\tAlt+Enter");
  EXPECT_TRUE(fullScreen->enabled);
  EXPECT_FALSE(fullScreen->checked);
  EXPECT_EQ(menu.Find(99999), nullptr);

  const auto bar = menu.Entries(MenuModel::kBar);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].text, "ファイル(&F)");
  EXPECT_EQ(bar[1].kind, MenuEntryKind::Popup);
  // An entry of kind Popup carries the handle of its popup, which Entries takes to go one level
  // down.
  const auto file = menu.Entries(bar[0].popup);
  ASSERT_EQ(file.size(), 5u);
  EXPECT_EQ(file[1].kind, MenuEntryKind::Separator);
}

TEST(MenuModel, RunTimeChangesReplaceInsertAndRemove) {
  MenuModel menu = BuildMenu();
  const auto cg = menu.NewPopup();
  menu.InsertCommand(cg, 0, 43009, "マニアック");
  menu.InsertCommand(cg, 0, 43008, "ノーマル");  // inserted before: by position
  // Replaces the command with the popup. 43007 can then no longer be found as a command, while the
  // items of cg are found through their new place.
  ASSERT_TRUE(menu.ReplaceWithPopup(43007, cg, "CGモード選択"));
  EXPECT_EQ(menu.Find(43007), nullptr);
  EXPECT_EQ(menu.Entries(cg)[0].command, 43008u);
  EXPECT_EQ(menu.Entries(cg)[1].command, 43009u);
  ASSERT_NE(menu.Find(43009), nullptr);

  EXPECT_TRUE(menu.Remove(40194));
  EXPECT_EQ(menu.Find(40194), nullptr);
  // Removing the same command again finds nothing and reports false.
  EXPECT_FALSE(menu.Remove(40194));
  // A position past the end is not an error: the command goes last.
  EXPECT_TRUE(menu.InsertCommand(MenuModel::kBar, 1000, 40035, "セーブ画面の表示"));
  EXPECT_EQ(menu.Entries(MenuModel::kBar).back().command, 40035u);

  // A popup belongs to one place only, and unknown menus take nothing.
  EXPECT_FALSE(menu.InsertPopup(MenuModel::kBar, 0, cg, "again"));
  EXPECT_FALSE(menu.InsertPopup(MenuModel::kBar, 0, MenuModel::kBar, "itself"));
  EXPECT_FALSE(menu.InsertCommand(77, 0, 1, "nowhere"));
}

// Revision moves with each change that has an effect, LayoutRevision only when the structure
// changes. A reader can thus tell a new check mark, grey state or text from a menu whose items
// differ.
TEST(MenuModel, CheckMarksChangeOnlyWhenSetAndRevisionsTellLayoutFromState) {
  MenuModel menu = BuildMenu();
  const uint64_t layout = menu.LayoutRevision();
  const uint64_t any = menu.Revision();
  EXPECT_TRUE(menu.SetChecked(40071, true));
  EXPECT_TRUE(menu.SetEnabled(40071, false));
  EXPECT_TRUE(menu.SetText(40071, "スキップ(&K)"));
  EXPECT_TRUE(menu.Find(40071)->checked);
  EXPECT_FALSE(menu.Find(40071)->enabled);
  EXPECT_EQ(menu.LayoutRevision(), layout);
  // One step each for the check mark, the grey state and the text.
  EXPECT_EQ(menu.Revision(), any + 3);
  EXPECT_TRUE(menu.SetChecked(40071, true));  // no change, no revision
  EXPECT_EQ(menu.Revision(), any + 3);
  EXPECT_FALSE(menu.SetChecked(12345, true));
  menu.Remove(40001);
  // Removing an item changes the structure, so the layout revision moves here for the first time.
  EXPECT_EQ(menu.LayoutRevision(), layout + 1);
}

class Accelerators : public ::testing::Test {
 protected:
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};

  void SetUp() override {
    shell.SetDialogLayouts(platform_test::kDialogLayouts);
    // Menu() gives access to the shell's own model, so this assignment replaces the menu the shell
    // looks accelerators up in.
    shell.Menu() = BuildMenu();
    // 40141 has no item in the menu on purpose: it stands for a command that can be reached by its
    // key alone.
    shell.SetAccelerators({{{LetterKey('S'), platform::kCtrl}, 40033},
                           {{LetterKey('C'), platform::kCtrl}, 40194},
                           {{LetterKey('L'), platform::kCtrl}, 40141},
                           {{Key::Enter, platform::kAlt}, 40004}});
  }

  // Takes events in queue order until Poll returns an empty optional, leaving the queue empty for
  // the next step.
  std::vector<platform::ShellEvent> Drain() {
    std::vector<platform::ShellEvent> events;
    while (auto e = shell.Poll()) events.push_back(*e);
    return events;
  }
};

// A chord gives its command only if key and modifiers match exactly and no dialog is open. A
// greyed item blocks its command, but a missing item does not.
TEST_F(Accelerators, TranslateByTheMenuItemsState) {
  struct Case {
    const char* what;
    KeyChord chord;
    bool grey;
    std::optional<uint32_t> command;
  };
  const Case cases[] = {
      {"enabled item", {LetterKey('S'), platform::kCtrl}, false, 40033},
      {"greyed item", {LetterKey('S'), platform::kCtrl}, true, std::nullopt},
      {"no item at all", {LetterKey('L'), platform::kCtrl}, false, 40141},
      {"alt+enter", {Key::Enter, platform::kAlt}, false, 40004},
      {"not in the table", {LetterKey('Z'), platform::kCtrl}, false, std::nullopt},
      {"modifier must match",
       {LetterKey('S'), platform::kCtrl | platform::kShift},
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Set again for every case, so the greyed item of one case does not carry over into the next.
    shell.Menu().SetEnabled(40033, !c.grey);
    EXPECT_EQ(platform::TranslateAccelerator(shell.Accelerators(), shell.Menu(), c.chord, false),
              c.command)
        << c.what;
    EXPECT_EQ(platform::TranslateAccelerator(shell.Accelerators(), shell.Menu(), c.chord, true),
              std::nullopt)
        << c.what << " with a dialog open";
  }
}

TEST_F(Accelerators, AChordIsSwallowedEvenWhenItsCommandIsRefused) {
  shell.Menu().SetEnabled(40033, false);
  shell.PressKey(LetterKey('S'), platform::kCtrl);
  // Not even a KeyDown is queued: a chord in the table is used up whether or not its command may
  // run.
  EXPECT_TRUE(Drain().empty());

  shell.Menu().Remove(40194);  // the capture item is removed; its accelerator still works
  shell.PressKey(LetterKey('C'), platform::kCtrl);
  const auto events = Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EventKind::Command);
  EXPECT_EQ(events[0].command, 40194u);
}

TEST_F(Accelerators, OtherKeysBecomeKeyOrSystemKeyEvents) {
  shell.PressKey(Key::Control);
  // The last argument marks the press as a repeat from a held key, and the event carries it on as
  // autoRepeat.
  shell.PressKey(Key::Enter, platform::kNoModifier, true);
  shell.PressKey(Key::Alt);
  shell.ReleaseKey(Key::Alt);
  shell.ReleaseKey(Key::Enter);
  const auto events = Drain();
  // Five calls give four events: pressing Alt is a system key event, but releasing it queues
  // nothing, so the last event is the release of Enter.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, EventKind::KeyDown);
  EXPECT_EQ(events[0].key, Key::Control);
  EXPECT_FALSE(events[0].autoRepeat);
  EXPECT_TRUE(events[1].autoRepeat);
  EXPECT_EQ(events[2].kind, EventKind::SystemKeyDown);
  EXPECT_EQ(events[3].kind, EventKind::KeyUp);
  EXPECT_EQ(events[3].key, Key::Enter);
}

TEST_F(Accelerators, AreDeadWhileADialogIsOpen) {
  platform::DialogHooks hooks;
  // Presses a chord that queues command 40194 when no dialog is open. The 30 ms scripted below
  // keep the dialog open long enough for the idle hook to run.
  hooks.idle = [&] { shell.PressKey(LetterKey('C'), platform::kCtrl); };
  shell.ScriptDialogAnswer({0, 30});
  shell.RunDialog({platform::kDialogRestart, {}}, hooks);
  // The dialog may leave events of its own in the queue, so only commands are ruled out rather
  // than expecting it to be empty.
  for (const auto& e : Drain()) EXPECT_NE(e.kind, EventKind::Command);
}

}  // namespace
