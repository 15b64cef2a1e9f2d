// The shell's menu bar, a confirmation and the full-screen reveal on the real Qt widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "game/save_files.h"
#include "game/voices.h"
#include "graphics/compositor.h"
#include "graphics/text_layer.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_input.h"
#include "platform/qt/qt_shell.h"
#include "shell/dialogs.h"
#include "shell/menu_commands.h"
#include "shell/window_mode.h"
#include "tools/save_writer.h"

namespace {

// The folder comes from the build as the literal YOMITE_TEST_OUTPUT; nothing here creates it, and
// a picture that cannot be saved there fails no test.
std::string OutputPath(const char* name) { return std::string(YOMITE_TEST_OUTPUT) + "/" + name; }

// Slot files 1 to 3 and quick file 101, made by the save writer, captioned through the save
// files' own caption reader.
struct CaptionHost : TMenuHost {
  // The program folder moves to the temp folder before the writes, so the captions are read from
  // these files and not from a player's saves.
  CaptionHost() {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    // "第一章 出会い", "第二章 約束 & 別れ", "第三章" and "クイック" in CP932.
    const char* captions[] = {"\x91\xe6\x88\xea\x8f\xcd \x8f\x6f\x89\xef\x82\xa2",
                              "\x91\xe6\x93\xf1\x8f\xcd \x96\xf1\x91\xa9 & \x95\xca\x82\xea",
                              "\x91\xe6\x8e\x4f\x8f\xcd"};
    // File n takes captions[n - 1]. File 4 is never written, which is why the menu test expects
    // its load item greyed.
    for (int n = 1; n <= 3; ++n) WriteSlot(n, captions[n - 1]);
    WriteSlot(101, "\x83\x4e\x83\x43\x83\x62\x83\x4e");
  }
  // This body runs before the members are destroyed, so the file system lets go of the folder
  // while the folder still exists.
  ~CaptionHost() override { ResetFileSystem(); }
  void WriteSlot(int fileNumber, const char* caption) {
    tools::SlotFileParts parts;
    parts.caption = tools::CaptionBytes(caption);
    parts.body = {1, 2, 3, 4};
    folder.Write(SlotFilePath(fileNumber), tools::WriteSlotFile(parts));
  }
  bool CanSave() const override { return true; }
  // Without a window mode, as in the tests that never set one, the host answers windowed.
  bool IsFullScreen() const override { return mode && mode->IsFullScreen(); }
  std::string SlotCaption(int base, int index, bool& hasData) override {
    uint8_t present = 0;
    std::string caption = GetSlotCaption(base, index, &present, true, true, nullptr);
    hasData = present != 0;
    return caption;
  }
  TempFolder folder;
  // Not owned. The reveal test points it at a local and clears it before that local is gone.
  const TWindowMode* mode = nullptr;
};

// Looks in the given menu, or in the bar's top level when it is null. The text must match whole,
// mnemonic included, as in "サウンド(&S)". Null means either no such item or an item without a
// submenu.
QMenu* PopupNamed(QMenu* in, QMenuBar* bar, const char* text) {
  const QList<QAction*> actions = in ? in->actions() : bar->actions();
  for (QAction* a : actions) {
    if (a->text() == QString::fromUtf8(text)) return a->menu();
  }
  return nullptr;
}

// popup() returns at once, unlike exec(), so the events are run by hand: once to let the menu show
// before the picture, once to let it go before the next one opens.
void Grab(QMenu* menu, const char* name) {
  menu->popup(QPoint(20, 20));
  QCoreApplication::processEvents();
  menu->grab().save(QString::fromStdString(OutputPath(name)));
  menu->hide();
  QCoreApplication::processEvents();
}

// The clock is declared before the shell that is built on it, so it is also destroyed after it.
class ShellControlsQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts.names = {"MS Gothic", "IPAGothic"};
    // Set by hand so that the marks checked below rest on known values.
    settings.SetSkipMode(0);
    settings.SetSoundVolume(1);
  }
  platform::VirtualClock clock;
  std::unique_ptr<platform::qt::QtShell> shell =
      std::make_unique<platform::qt::QtShell>(clock, platform::Size{800, 600});
  TSettings settings{false};
  CaptionHost host;
  TFontNameList fonts;
};

TEST_F(ShellControlsQtTest, TheRealMenuShowsGreyedAndMarkedItems) {
  TMenuBar bar(*shell, settings, host);
  const TVoiceCharacter voices[] = {{"\x8d\xb2\x93\xa1", "sato", 0}, {"Mika", "mika", 1}};
  bar.Build(voices, fonts);
  bar.UpdateMenuState();
  shell->Show();
  QCoreApplication::processEvents();

  QAction* readSkip = shell->ActionFor(40197);
  ASSERT_NE(readSkip, nullptr);
  // Greyed and marked are separate states: this item keeps its check mark while it cannot be
  // chosen.
  EXPECT_FALSE(readSkip->isEnabled());
  EXPECT_TRUE(readSkip->isChecked());
  EXPECT_TRUE(shell->ActionFor(40231)->isChecked());
  EXPECT_FALSE(shell->ActionFor(40230)->isChecked());
  EXPECT_FALSE(shell->ActionFor(40193)->isEnabled());
  EXPECT_TRUE(shell->ActionFor(42401)->isEnabled());
  EXPECT_FALSE(shell->ActionFor(42404)->isEnabled());
  // The caption in the file has a single "&". Qt reads that as a mnemonic in an action's text, so
  // it must arrive doubled to be shown as itself.
  EXPECT_EQ(shell->ActionFor(42402)->text().toStdString(),
            "02: 2024/03/08 21:09:07 - 第二章 約束 && 別れ");
  // File 101 is numbered 01 in the quick list. Qt shows what follows the tab as the shortcut
  // column.
  EXPECT_EQ(shell->ActionFor(40141)->text().toStdString(),
            "01: 2024/03/08 21:09:07 - クイック\tCtrl+L");
  EXPECT_FALSE(shell->ActionFor(40142)->isEnabled());
  EXPECT_EQ(shell->MenuBarWidget()->actions().size(), 5);

  QMenuBar* menuBar = shell->MenuBarWidget();
  // Each submenu is found through its parent by the text a player sees, so a renamed or moved menu
  // stops the test at its ASSERT.
  QMenu* file = PopupNamed(nullptr, menuBar, "ファイル(&F)");
  ASSERT_NE(file, nullptr);
  Grab(file, "menu_file.png");
  QMenu* load = PopupNamed(file, menuBar, "ロード");
  ASSERT_NE(load, nullptr);
  QMenu* page = PopupNamed(load, menuBar, "ページ1");
  ASSERT_NE(page, nullptr);
  Grab(page, "menu_load_page.png");
  Grab(PopupNamed(file, menuBar, "クイックロード(&U)"), "menu_quick_load.png");
  QMenu* settingsMenu = PopupNamed(nullptr, menuBar, "設定/ゲーム(&E)");
  ASSERT_NE(settingsMenu, nullptr);
  Grab(settingsMenu, "menu_settings.png");
  QMenu* sound = PopupNamed(settingsMenu, menuBar, "サウンド(&S)");
  ASSERT_NE(sound, nullptr);
  QMenu* volume = PopupNamed(sound, menuBar, "音量(&O)");
  ASSERT_NE(volume, nullptr);
  Grab(PopupNamed(volume, menuBar, "全体"), "menu_volume.png");
  Grab(PopupNamed(settingsMenu, menuBar, "スキップモード(&D)"), "menu_skip_mode.png");
}

// Presses a key in the dialog once it shows, after taking its picture.
void AnswerWithKey(int key, const char* picture) {
  // Called before the dialog opens: the dialog call blocks in its own event loop, and that loop
  // fires this timer.
  QTimer::singleShot(50, [key, picture] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    // The picture comes first, since the key may close the dialog.
    dialog->grab().save(QString::fromStdString(OutputPath(picture)));
    // The key goes where a typed one would, to the focused child, or to the dialog itself when no
    // child has the focus.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    // Posted, not sent: Qt takes ownership of the event and delivers it after this callback has
    // returned, so the dialog does not close underneath it.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
  });
}

TEST_F(ShellControlsQtTest, AConfirmationIsAnsweredByAKey) {
  shell->Show();
  QCoreApplication::processEvents();
  TDialogs dialogs(*shell, clock, settings, [] { return platform::Size{800, 600}; });
  AnswerWithKey(Qt::Key_Return, "dialog_confirm.png");
  // "上書きしますか？"
  EXPECT_TRUE(
      dialogs.ConfirmYesNo("\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"));
  AnswerWithKey(Qt::Key_Escape, "dialog_confirm_no.png");
  EXPECT_FALSE(dialogs.ConfirmYesNo("?"));
  // About gives no answer to check; the key is there to close it, or the test would wait in it.
  AnswerWithKey(Qt::Key_Return, "dialog_about.png");
  dialogs.ShowAbout();
  AnswerWithKey(Qt::Key_Return, "dialog_exit.png");
  EXPECT_EQ(shell->RunDialog({platform::kDialogExit, {}}, dialogs.Hooks()), 1);
}

TEST_F(ShellControlsQtTest, TheBarRevealsOverTheBandsBesideAndAbovePicture) {
  // One picture taller than the screen's shape and one wider. On a 1280 x 960 screen 400 x 600
  // grows to 640 x 960 with bands of 320 at the sides, and 800 x 400 to 1280 x 640 with bands of
  // 160 above and below.
  for (const platform::Size client : {platform::Size{400, 600}, platform::Size{800, 400}}) {
    // Replaces the fixture's shell. The bar, compositor and mode of the last round, which refer to
    // the old one, are already gone by then.
    shell = std::make_unique<platform::qt::QtShell>(clock, client);
    TMenuBar bar(*shell, settings, host);
    bar.Build({}, fonts);
    bar.UpdateMenuState();
    TOstrel compositor;
    compositor.Initialize(1280, 960, 4, 16, 0, {}, 1.0f, false, shell.get());
    compositor.SetWindowSize(client.width, client.height);
    // The callback holds the bar by reference; the bar is declared first and so outlives the mode.
    TWindowMode mode(*shell, settings, compositor, [&bar] { bar.SyncAllMenuMarks(); });
    host.mode = &mode;
    shell->Show();
    QCoreApplication::processEvents();
    mode.ToggleFullScreen();
    // Lets the window take its full-screen size before the picture's place is worked out from the
    // widget below.
    QCoreApplication::processEvents();
    ASSERT_TRUE(shell->IsFullScreen());
    // A left edge above 0 means side bands, and the cursor goes to the middle of the left one;
    // otherwise x = 10 lies in the band above.
    const QRect shown =
        platform::qt::LetterboxRect({client.width, client.height}, shell->PictureWidget()->size());
    // Over the top rows of the screen, whether above the picture or beside it.
    QCursor::setPos(shown.x() > 0 ? shown.x() / 2 : 10, 3);
    mode.TrackFullScreenMenu(0, 0);
    EXPECT_TRUE(mode.IsMenuShown()) << client.width;
    EXPECT_TRUE(shell->MenuBarWidget()->isVisible());
    EXPECT_EQ(mode.MenuOffset(), 0);
    bar.UpdateMenuState();
    QCoreApplication::processEvents();
    if (client.width == 800) {
      // A picture of bands, so the letterbox and the bar over it show.
      std::vector<uint8_t> picture(static_cast<size_t>(client.width * client.height) * 4);
      // Four bytes a pixel, so i / 4 / width is the row. Row 200 of 400 gets 200 * 255 / 400 = 127
      // in its first byte and 128 in its third; the fourth stays 0.
      for (size_t i = 0; i < picture.size(); i += 4) {
        const size_t y = i / 4 / static_cast<size_t>(client.width);
        picture[i] = static_cast<uint8_t>(y * 255 / static_cast<size_t>(client.height));
        picture[i + 1] = 0x60;
        picture[i + 2] = static_cast<uint8_t>(255 - picture[i]);
      }
      // Marks the whole picture, so the region taken next covers all of it.
      shell->InvalidateAll();
      shell->PaintFromBuffer(shell->TakeInvalidated(),
                             {picture, client, static_cast<size_t>(client.width) * 4}, 0);
      QCoreApplication::processEvents();
      shell->WindowWidget()->grab().save(QString::fromStdString(OutputPath("full_screen_bar.png")));
    }
    // Still over the bar's rows: no flicker.
    QCursor::setPos(shown.center().x(), shell->MenuBarHeight() - 1);
    mode.TrackFullScreenMenu(0, 0);
    EXPECT_TRUE(mode.IsMenuShown());
    // The picture's centre is well below the bar, so this time the bar hides.
    QCursor::setPos(shown.center());
    mode.TrackFullScreenMenu(0, 0);
    EXPECT_FALSE(mode.IsMenuShown());
    EXPECT_FALSE(shell->MenuBarWidget()->isVisible());
    // The full-screen item, marked from the display state, leaves from the revealed bar.
    EXPECT_TRUE(shell->Menu().Find(kCommandFullScreen)->checked);
    mode.ToggleFullScreen();
    // No UpdateMenuState call comes between the toggle and this check: the mark has to follow the
    // mode by itself.
    EXPECT_FALSE(shell->Menu().Find(kCommandFullScreen)->checked);
    EXPECT_EQ(mode.MenuOffset(), 0);
    // The host outlives this round's mode, so the pointer must not stay behind.
    host.mode = nullptr;
  }
}

}  // namespace
