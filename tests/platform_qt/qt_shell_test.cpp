#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/headless/virtual_clock.h"
#include "platform/qt/display_connection.h"
#include "platform/qt/qt_input.h"
#include "platform/qt/qt_shell.h"
#include "resources/dialog_layouts.h"

// Qt's own entry for a key from the window system, as its test library uses it: the key
// then passes the shortcut map before it reaches the focused widget.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text,
                                    bool autoRepeat, ushort count);

namespace {

using platform::EventKind;
using platform::MenuModel;

class QtShellTest : public ::testing::Test {
 protected:
  QtShellTest() { shell->SetDialogLayouts(resources::DialogLayouts()); }
  platform::VirtualClock clock;
  std::unique_ptr<platform::qt::QtShell> shell =
      std::make_unique<platform::qt::QtShell>(clock, platform::Size{800, 600});

  std::vector<platform::ShellEvent> Drain() {
    std::vector<platform::ShellEvent> events;
    while (auto e = shell->Poll()) events.push_back(*e);
    return events;
  }
  std::vector<uint32_t> Commands() {
    std::vector<uint32_t> ids;
    for (const auto& e : Drain()) {
      if (e.kind == EventKind::Command) ids.push_back(e.command);
    }
    return ids;
  }
  void ShowAndSettle() {
    shell->Show();
    shell->WindowWidget()->activateWindow();
    Drain();
  }
  // A key as the window system delivers it, so shortcuts see it first.
  void PressKey(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    PressKeyIn(shell->WindowWidget()->windowHandle(), key, modifiers, text);
  }
  static void PressKeyIn(QWindow* window, int key, Qt::KeyboardModifiers modifiers,
                         const QString& text = {}) {
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text, false, 1);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text, false, 1);
  }
  // Ends a dialog that went wrong through the queue, so the test fails instead of waiting.
  void GiveUpOnDialog(const char* why) {
    ADD_FAILURE() << why;
    shell->Post(platform::ShellEvent::Simple(EventKind::Quit));
  }
  void BuildMenu() {
    MenuModel& menu = shell->Menu();
    const auto file = menu.NewPopup();
    menu.InsertCommand(file, MenuModel::kAppend, 40033, "クイックセーブ(&Q)\tCtrl+S");
    menu.InsertSeparator(file, MenuModel::kAppend);
    menu.InsertCommand(file, MenuModel::kAppend, 40071, "スキップ(&K)\tCtrl+Q");
    menu.InsertPopup(MenuModel::kBar, MenuModel::kAppend, file, "ファイル(&F)");
    menu.InsertCommand(MenuModel::kBar, MenuModel::kAppend, 40035, "セーブ画面の表示");
    shell->RefreshMenuBar();
  }
};

// Nothing places the window before it is first shown (the window manager does, with room
// for the title bar); a resize before then does not move it either.
TEST_F(QtShellTest, TheFirstShowLeavesPlacementToTheWindowManager) {
  EXPECT_FALSE(shell->WindowWidget()->testAttribute(Qt::WA_Moved));
  shell->SetClientSize({1024, 768});
  EXPECT_FALSE(shell->WindowWidget()->testAttribute(Qt::WA_Moved));
  ShowAndSettle();
  EXPECT_EQ(shell->PictureWidget()->size(), QSize(1024, 768));
}

TEST_F(QtShellTest, WindowHasTheFixedClientSizeAndKeepsItsCornerOnResize) {
  shell->SetCaption("ゲーム");
  ShowAndSettle();
  EXPECT_EQ(shell->WindowWidget()->windowTitle(), QString::fromUtf8("ゲーム"));
  EXPECT_EQ(shell->PictureWidget()->size(), QSize(800, 600));
  EXPECT_EQ(shell->ClientSize(), (platform::Size{800, 600}));
  EXPECT_GE(shell->FrameRect().Height(), 600 + shell->MenuBarHeight());

  const QPoint corner = shell->WindowWidget()->pos();
  shell->SetClientSize({1024, 768});
  Drain();
  EXPECT_EQ(shell->PictureWidget()->size(), QSize(1024, 768));
  EXPECT_EQ(shell->WindowWidget()->pos(), corner);
  EXPECT_EQ(shell->Picture().size(), QSize(1024, 768));
}

TEST_F(QtShellTest, MenuModelReachesTheMenuBarAndItsMarksStayTheProgramsOwn) {
  BuildMenu();
  ShowAndSettle();
  const auto bar = shell->MenuBarWidget()->actions();
  ASSERT_EQ(bar.size(), 2);
  EXPECT_EQ(bar[0]->text(), QString::fromUtf8("ファイル(&F)"));
  ASSERT_NE(bar[0]->menu(), nullptr);
  const auto file = bar[0]->menu()->actions();
  ASSERT_EQ(file.size(), 3);
  EXPECT_EQ(file[0]->text(), QString::fromUtf8("クイックセーブ(&Q)\tCtrl+S"));
  EXPECT_TRUE(file[1]->isSeparator());
  EXPECT_EQ(bar[1]->text(), QString::fromUtf8("セーブ画面の表示"));

  shell->Menu().SetChecked(40071, true);
  shell->Menu().SetEnabled(40033, false);
  Drain();  // marks follow the model without an explicit refresh
  QAction* skip = shell->ActionFor(40071);
  EXPECT_TRUE(skip->isChecked());
  EXPECT_FALSE(shell->ActionFor(40033)->isEnabled());

  // Choosing the item sends its command; the mark is still what the program set.
  skip->trigger();
  EXPECT_EQ(Commands(), std::vector<uint32_t>{40071});
  EXPECT_TRUE(skip->isChecked());
  shell->Menu().SetChecked(40071, false);
  Drain();
  skip->trigger();
  EXPECT_FALSE(skip->isChecked());

  const auto menusBefore = shell->MenuBarWidget()->findChildren<QMenu*>().size();
  shell->Menu().Remove(40035);
  shell->RefreshMenuBar();
  // The rebuild replaced the popups rather than piling new ones beside the old.
  EXPECT_EQ(shell->MenuBarWidget()->findChildren<QMenu*>().size(), menusBefore);
  EXPECT_EQ(shell->MenuBarWidget()->actions().size(), 1);
  EXPECT_EQ(shell->ActionFor(40035), nullptr);
}

TEST_F(QtShellTest, AnOpenPopupIsReported) {
  BuildMenu();
  ShowAndSettle();
  QMenu* file = shell->MenuBarWidget()->actions()[0]->menu();
  file->popup(shell->WindowWidget()->mapToGlobal(QPoint(0, 0)));
  Drain();
  EXPECT_TRUE(shell->IsMenuOpen());
  file->hide();
  Drain();
  EXPECT_FALSE(shell->IsMenuOpen());
}

TEST_F(QtShellTest, AcceleratorsSendCommandsOnlyForLiveItems) {
  BuildMenu();
  shell->SetAccelerators({{{platform::LetterKey('S'), platform::kCtrl}, 40033},
                          {{platform::LetterKey('C'), platform::kCtrl}, 40194},
                          {{platform::Key::Enter, platform::kAlt}, 40004}});
  ShowAndSettle();
  PressKey(Qt::Key_S, Qt::ControlModifier);
  PressKey(Qt::Key_C, Qt::ControlModifier);  // no menu item: still sent
  PressKey(Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{40033, 40194, 40004}));
  shell->Menu().SetEnabled(40033, false);
  Drain();
  PressKey(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(QtShellTest, KeysReachTheQueueWithEnterFromTheKeypad) {
  ShowAndSettle();
  PressKey(Qt::Key_Enter, Qt::KeypadModifier);
  PressKey(Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
  std::vector<std::pair<EventKind, platform::Key>> seen;
  for (const auto& e : Drain()) {
    if (e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp)
      seen.emplace_back(e.kind, e.key);
    if (e.kind == EventKind::Character) {
      EXPECT_EQ(e.character, U'2');
    }
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair{EventKind::KeyDown, platform::Key::Enter}));
  EXPECT_EQ(seen[1], (std::pair{EventKind::KeyUp, platform::Key::Enter}));
}

TEST_F(QtShellTest, ADialogIsAnsweredByAKeyAndHoldsBackGameEvents) {
  ShowAndSettle();
  shell->StartTimer(50);
  struct Case {
    int key;
    int answer;
  };
  for (const Case c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Escape, 0}}) {
    bool opened = false;
    platform::DialogHooks hooks;
    hooks.opened = [&](platform::Rect button) {
      opened = true;
      EXPECT_FALSE(button.IsEmpty());
      shell->Post(platform::ShellEvent::Command(40001));                        // dropped
      shell->Post(platform::ShellEvent::Notify(EventKind::MovieNotify, 3, 0));  // kept
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, c.key, Qt::NoModifier));
    };
    EXPECT_EQ(shell->RunDialog({platform::kDialogExit, {}}, hooks), c.answer);
    EXPECT_TRUE(opened);
    bool movie = false;
    for (const auto& e : Drain()) {
      EXPECT_NE(e.kind, EventKind::Command);
      movie = movie || e.kind == EventKind::MovieNotify;
    }
    EXPECT_TRUE(movie);
  }
}

// Enter and Return with Alt, Ctrl or Shift belong to the system (Alt+Enter is full screen):
// a dialog presses no button for them. Alone, or from the keypad, they press the default one.
TEST_F(QtShellTest, OnlyEnterWithoutModifiersPressesADialogsButton) {
  ShowAndSettle();
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int answer;  // 0: still open, then answered by Esc
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::AltModifier, 0},
      {Qt::Key_Return, Qt::ControlModifier, 0},
      {Qt::Key_Return, Qt::ShiftModifier, 0},
      {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 0},
      {Qt::Key_Return, Qt::NoModifier, 1},
      {Qt::Key_Enter, Qt::KeypadModifier, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "key " << std::hex << c.key << " modifiers " << c.modifiers.toInt());
    // A key a pass of the dialog's loop: the key, then Esc if the dialog is still open.
    int passes = 0;
    platform::DialogHooks hooks;
    hooks.idle = [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return GiveUpOnDialog("no dialog is open");
      switch (passes++) {
        case 0:
          return PressKeyIn(dialog->windowHandle(), c.key, c.modifiers);
        case 1:
          return PressKeyIn(dialog->windowHandle(), Qt::Key_Escape, Qt::NoModifier);
        default:
          return GiveUpOnDialog("Esc did not answer the dialog");
      }
    };
    EXPECT_EQ(shell->RunDialog({platform::kDialogExit, {}}, hooks), c.answer);
    EXPECT_EQ(passes, c.answer == 0 ? 2 : 1);
    Drain();
  }
}

// Wherever the placement puts a dialog, it opens whole on the owner's screen, clear of panels.
TEST_F(QtShellTest, ADialogOpensWholeOnItsScreen) {
  ShowAndSettle();
  const QRect available = shell->WindowWidget()->screen()->availableGeometry();
  for (const platform::Point at :
       {platform::Point{-81, -31}, platform::Point{available.right(), available.bottom()}}) {
    SCOPED_TRACE(testing::Message() << "placed at " << at.x << "," << at.y);
    platform::DialogHooks hooks;
    hooks.place = [at](platform::Size, platform::Rect, platform::Rect) { return at; };
    QRect frame;
    hooks.idle = [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return GiveUpOnDialog("no dialog is open");
      frame = dialog->frameGeometry();
      dialog->reject();
    };
    EXPECT_EQ(shell->RunDialog({platform::kDialogExit, {}}, hooks), 0);
    EXPECT_FALSE(frame.isEmpty());
    EXPECT_TRUE(available.contains(frame))
        << available.width() << "x" << available.height() << " frame " << frame.x() << ","
        << frame.y() << " " << frame.width() << "x" << frame.height();
    Drain();
  }
}

TEST_F(QtShellTest, AQuitEndsADialogAndStaysQueued) {
  ShowAndSettle();
  platform::DialogHooks hooks;
  hooks.opened = [&](platform::Rect) {
    shell->Post(platform::ShellEvent::Simple(EventKind::Quit));
  };
  EXPECT_EQ(shell->RunDialog({platform::kDialogConfirm, {{116, "よろしいですか？"}}}, hooks), 0);
  bool quit = false;
  for (const auto& e : Drain()) quit = quit || e.kind == EventKind::Quit;
  EXPECT_TRUE(quit);
}

// The file-error dialog's words, for a missing file, a failed write and a file that cannot
// be read, those of the damaged-file dialog, for a file kept aside or left in place, and the
// file's name are shown whole: each static holds its wrapped lines.
TEST_F(QtShellTest, TheFileErrorWordsFitTheirStatic) {
  ShowAndSettle();
  const auto layoutWords = [](int id) {
    return std::string(
        platform::FindDialogTemplate(resources::DialogLayouts(), id)->controls[1].text);
  };
  const std::string write(resources::FileWriteErrorText());
  const std::string read(resources::FileReadErrorText());
  const std::string kept(resources::SettingsKeptAsideText());
  const std::string leftInPlace(resources::DamagedFileLeftInPlaceText());
  const std::string settingsLeftInPlace(resources::SettingsLeftInPlaceText());
  const struct {
    platform::DialogRequest request;
    std::string words;
  } cases[] = {
      {{platform::kDialogFileError, {{platform::kControlFileName, "savedata/savedata.001"}}},
       layoutWords(platform::kDialogFileError)},
      {{platform::kDialogFileError,
        {{platform::kControlFileName, "savedata/savedata.001"},
         {platform::kControlFileErrorText, write}}},
       write},
      {{platform::kDialogDamagedFile, {{platform::kControlFileName, "savedata/savedata.g.1.bad"}}},
       layoutWords(platform::kDialogDamagedFile)},
      {{platform::kDialogFileError,
        {{platform::kControlFileName, "misc/script.pk"}, {platform::kControlFileErrorText, read}}},
       read},
      {{platform::kDialogDamagedFile,
        {{platform::kControlFileName, "savedata/menu.inf"},
         {platform::kControlFileErrorText, read}}},
       read},
      {{platform::kDialogDamagedFile,
        {{platform::kControlFileName, "savedata/menu.inf.1.bad"},
         {platform::kControlFileErrorText, kept}}},
       kept},
      {{platform::kDialogDamagedFile,
        {{platform::kControlFileName, "savedata/savedata.g"},
         {platform::kControlFileErrorText, leftInPlace}}},
       leftInPlace},
      {{platform::kDialogDamagedFile,
        {{platform::kControlFileName, "savedata/menu.inf"},
         {platform::kControlFileErrorText, settingsLeftInPlace}}},
       settingsLeftInPlace},
  };
  for (const auto& [request, words] : cases) {
    SCOPED_TRACE(words);
    bool seen = false;
    platform::DialogHooks hooks;
    hooks.opened = [&, &words = words](platform::Rect) {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        seen = seen || label->text() == QString::fromStdString(words);
      }
      QCoreApplication::postEvent(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    EXPECT_EQ(shell->RunDialog(request, hooks), 0);
    EXPECT_TRUE(seen);
  }
}

// A picture whose pixel (x, y) is blue = x, green = y, red = 0x40, byte 3 = 0 (not opaque).
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> bytes(static_cast<size_t>(w * h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bytes[static_cast<size_t>(y * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 0x40;
      p[3] = 0;
    }
  }
  return bytes;
}

TEST_F(QtShellTest, PaintedPixelsReadBackOpaqueWithTheOffset) {
  ShowAndSettle();
  const auto bytes = Picture(800, 600);
  const platform::Rect rows[] = {{0, 0, 800, 10}, {100, 300, 200, 302}};
  shell->PaintFromBuffer(rows, {bytes, {800, 600}, 800 * 4}, 20);
  const QImage shown = shell->PictureWidget()->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(800, 600));
  EXPECT_EQ(shown.pixel(5, 0), qRgb(0x40, 20, 5));  // client row 0 shows picture row 20
  EXPECT_EQ(shown.pixel(150, 301), qRgb(0x40, 321 & 0xff, 150));
  EXPECT_EQ(shown.pixel(5, 10), qRgb(0, 0, 0));  // not painted
  EXPECT_EQ(qAlpha(shell->Picture().pixel(5, 0)), 255);
}

// Unscaled, the painted areas are copied into the window's backing store, where the picture
// lies below the menu bar, and nothing else there changes.
TEST_F(QtShellTest, PaintedAreasReachTheWindowsBackingStoreAtThePicturesPlace) {
  BuildMenu();
  ShowAndSettle();
  QBackingStore* store = shell->WindowWidget()->backingStore();
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->paintDevice()->devType(), QInternal::Image);
  const auto* image = static_cast<const QImage*>(store->paintDevice());
  const QPoint at = shell->PictureWidget()->mapTo(shell->WindowWidget(), QPoint(0, 0));
  ASSERT_GT(at.y(), 0);
  const QRgb barPixel = image->pixel(at.x() + 5, at.y() - 1);
  const auto bytes = Picture(800, 600);
  const platform::Rect rows[] = {{0, 0, 800, 10}, {100, 300, 200, 302}};
  shell->PaintFromBuffer(rows, {bytes, {800, 600}, 800 * 4}, 20);
  Drain();
  EXPECT_EQ(image->pixel(at + QPoint(5, 0)) & 0xffffff, qRgb(0x40, 20, 5) & 0xffffff);
  EXPECT_EQ(image->pixel(at + QPoint(150, 301)) & 0xffffff, qRgb(0x40, 321 & 0xff, 150) & 0xffffff);
  EXPECT_EQ(image->pixel(at + QPoint(99, 301)) & 0xffffff, 0u);  // not painted
  EXPECT_EQ(image->pixel(at.x() + 5, at.y() - 1), barPixel);
}

// A picture narrower than the window's bar lies at its widget's left: after every change of
// size every pixel of the widget beside it is black, whatever the window's store held there.
TEST_F(QtShellTest, BesideANarrowPictureTheWidgetIsBlackAfterEveryChangeOfSize) {
  shell->Menu().InsertCommand(MenuModel::kBar, MenuModel::kAppend, 40035, std::string(80, 'W'));
  shell->RefreshMenuBar();
  shell->SetClientSize({200, 100});
  ShowAndSettle();
  QWidget* view = shell->PictureWidget();
  ASSERT_GT(view->width(), 200);
  QBackingStore* store = shell->WindowWidget()->backingStore();
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->paintDevice()->devType(), QInternal::Image);
  auto* image = static_cast<QImage*>(store->paintDevice());
  for (const platform::Size size : {platform::Size{180, 100}, platform::Size{200, 100}}) {
    SCOPED_TRACE(size.width);
    const QRect widget(view->mapTo(shell->WindowWidget(), QPoint(0, 0)), view->size());
    for (int y = widget.top(); y <= widget.bottom(); ++y) {
      for (int x = widget.left(); x <= widget.right(); ++x) image->setPixel(x, y, qRgb(255, 0, 0));
    }
    shell->SetClientSize(size);
    Drain();
    ASSERT_EQ(view->size(), widget.size());  // the bar's width: the store keeps its pixels
    int lit = 0;
    for (int y = widget.top(); y <= widget.bottom(); ++y) {
      for (int x = widget.left() + size.width; x <= widget.right(); ++x)
        lit += (image->pixel(x, y) & 0xffffff) != 0 ? 1 : 0;
    }
    EXPECT_EQ(lit, 0);
  }
}

// The paint events a widget receives and the area they cover.
class PaintCounter final : public QObject {
 public:
  int paints = 0;
  QRegion region;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      region += static_cast<QPaintEvent*>(e)->region();
    }
    return false;
  }
};

// A frame's changed rows, painted from memory or blitted from a surface, reach the window
// system together once the queue is next read.
TEST_F(QtShellTest, AFramesChangedAreasArePaintedInOneUpdate) {
  ShowAndSettle();
  PaintCounter counter;
  shell->PictureWidget()->installEventFilter(&counter);
  const auto bytes = Picture(800, 600);
  const platform::Rect rows[] = {{0, 0, 800, 32}, {64, 32, 128, 64}, {300, 64, 340, 96}};
  shell->PaintFromBuffer(rows, {bytes, {800, 600}, 800 * 4}, 0);
  auto primary = shell->GetDisplay().CreatePrimary();
  auto surface = shell->GetDisplay().CreateSurface({64, 64}, platform::kFormatXrgb32);
  const auto tile = Picture(64, 64);
  std::copy(tile.begin(), tile.end(), surface->Pixels().begin());
  ASSERT_EQ(primary->Blit({500, 500, 564, 564}, *surface, {0, 0, 64, 64}),
            platform::BlitResult::Done);
  EXPECT_EQ(counter.paints, 0);
  Drain();
  EXPECT_EQ(counter.paints, 1);
  QRegion changed;
  for (const QRect& r : {QRect(0, 0, 800, 32), QRect(64, 32, 64, 32), QRect(300, 64, 40, 32),
                         QRect(500, 500, 64, 64)})
    changed += r;
  EXPECT_EQ(counter.region, changed);
}

// Of an area painted again, only the pixels that differ from the shown picture are painted:
// the same frame twice paints nothing the second time, and a few changed pixels paint their
// bounds. The picture holds every pixel either way.
TEST_F(QtShellTest, OnlyThePixelsThatChangedArePaintedAgain) {
  ShowAndSettle();
  auto bytes = Picture(800, 600);
  const platform::Rect rows[] = {{0, 0, 800, 32}, {0, 32, 798, 64}};
  const platform::PixelView32 view{bytes, {800, 600}, 800 * 4};
  shell->PaintFromBuffer(rows, view, 0);
  Drain();
  PaintCounter counter;
  shell->PictureWidget()->installEventFilter(&counter);
  shell->PaintFromBuffer(rows, view, 0);
  Drain();
  EXPECT_EQ(counter.paints, 0);
  // Changes at (10, 5) and (20, 7), and in the next row of tiles at (3, 40) and (797, 41),
  // which lies past that row's last whole group of four pixels.
  const auto poke = [&](int x, int y) { bytes[static_cast<size_t>(y * 800 + x) * 4 + 2] = 0x99; };
  poke(10, 5);
  poke(20, 7);
  poke(3, 40);
  poke(797, 41);
  shell->PaintFromBuffer(rows, view, 0);
  Drain();
  EXPECT_EQ(counter.region, QRegion(QRect(10, 5, 11, 3)) + QRegion(QRect(3, 40, 795, 2)));
  EXPECT_EQ(shell->Picture().pixel(20, 7), qRgb(0x99, 7, 20));
  EXPECT_EQ(shell->Picture().pixel(797, 41), qRgb(0x99, 41, 797 & 0xff));
  EXPECT_EQ(shell->Picture().pixel(21, 7), qRgb(0x40, 7, 21));
}

TEST_F(QtShellTest, SurfaceBlitsLandClippedInThePicture) {
  ShowAndSettle();
  platform::Display& display = shell->GetDisplay();
  auto primary = display.CreatePrimary();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->Format(), platform::kFormatXrgb32);
  auto surface = display.CreateSurface({64, 64}, platform::kFormatXrgb32);
  const auto bytes = Picture(64, 64);
  std::copy(bytes.begin(), bytes.end(), surface->Pixels().begin());
  EXPECT_EQ(primary->Blit({780, 590, 844, 654}, *surface, {0, 0, 64, 64}),
            platform::BlitResult::Done);
  EXPECT_EQ(shell->Picture().pixel(799, 599), qRgb(0x40, 9, 19));
  auto other = display.CreateSurface({4, 4}, platform::kFormatRgb565);
  EXPECT_EQ(primary->Blit({0, 0, 4, 4}, *other, {0, 0, 4, 4}), platform::BlitResult::Invalid);
}

TEST_F(QtShellTest, FullScreenLetterboxesAndComesBack) {
  BuildMenu();
  ShowAndSettle();
  const QPoint corner = shell->WindowWidget()->pos();
  shell->SetFullScreen(true);
  Drain();
  EXPECT_TRUE(shell->IsFullScreen());
  EXPECT_FALSE(shell->MenuBarWidget()->isVisible());
  shell->ShowMenuOverlay(true);
  EXPECT_TRUE(shell->MenuBarWidget()->isVisible());
  EXPECT_EQ(shell->MenuBarWidget()->y(), 0);
  EXPECT_EQ(shell->MenuRevealOffset(), 0);
  shell->SetFullScreen(false);
  Drain();
  EXPECT_FALSE(shell->IsFullScreen());
  EXPECT_TRUE(shell->MenuBarWidget()->isVisible());
  EXPECT_EQ(shell->PictureWidget()->size(), QSize(800, 600));
  EXPECT_EQ(shell->WindowWidget()->pos(), corner);
}

// In full screen the bar is hidden, yet its mnemonics open its menus as in the window; the
// bar shows while one is open and goes with it.
TEST_F(QtShellTest, InFullScreenAMnemonicOpensTheBarsMenu) {
  BuildMenu();
  ShowAndSettle();
  QMenu* file = shell->MenuBarWidget()->actions()[0]->menu();
  for (const bool fullScreen : {false, true}) {
    shell->SetFullScreen(fullScreen);
    Drain();
    PressKey(Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    Drain();
    EXPECT_EQ(QApplication::activePopupWidget(), file) << fullScreen;
    EXPECT_TRUE(shell->MenuBarWidget()->isVisible()) << fullScreen;
    EXPECT_TRUE(shell->IsMenuOpen()) << fullScreen;
    file->hide();
    Drain();
    EXPECT_FALSE(shell->IsMenuOpen()) << fullScreen;
    EXPECT_EQ(shell->MenuBarWidget()->isVisible(), !fullScreen) << fullScreen;
  }
  // A bar the pointer revealed stays when its menu closes.
  shell->ShowMenuOverlay(true);
  PressKey(Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
  Drain();
  EXPECT_EQ(QApplication::activePopupWidget(), file);
  file->hide();
  Drain();
  EXPECT_TRUE(shell->MenuBarWidget()->isVisible());
  // A letter no bar item has opens nothing.
  shell->ShowMenuOverlay(false);
  PressKey(Qt::Key_Z, Qt::AltModifier, QStringLiteral("z"));
  Drain();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_FALSE(shell->MenuBarWidget()->isVisible());
}

// Qt's events as the picture widget receives them.
void Send(QWidget* to, QEvent&& event) { QCoreApplication::sendEvent(to, &event); }

TEST_F(QtShellTest, InputFollowsTheTranslationRules) {
  ShowAndSettle();
  QWidget* view = shell->PictureWidget();
  const QPointF at(10.5, 20.25);
  Send(view, QMouseEvent(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier));
  Send(view, QMouseEvent(QEvent::MouseMove, QPointF(-30, 700), view->mapToGlobal(QPointF(-30, 700)),
                         Qt::NoButton, Qt::LeftButton | Qt::BackButton, Qt::NoModifier));
  Send(view, QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true));
  Send(view, QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true));  // X11
  Send(view, QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier));
  Send(view, QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
  const auto events = Drain();
  std::vector<EventKind> kinds;
  for (const auto& e : events) {
    if (e.kind != EventKind::Activate && e.kind != EventKind::Deactivate) kinds.push_back(e.kind);
  }
  EXPECT_EQ(kinds,
            (std::vector{EventKind::ButtonDown, EventKind::MouseMove, EventKind::KeyDown,
                         EventKind::Character, EventKind::KeyDown, EventKind::SystemKeyDown}));
  const auto find = [&](EventKind kind) {
    return *std::find_if(events.begin(), events.end(),
                         [&](const auto& e) { return e.kind == kind; });
  };
  EXPECT_EQ(find(EventKind::ButtonDown).position, (platform::Point{10, 20}));
  EXPECT_EQ(find(EventKind::MouseMove).position, (platform::Point{-30, 700}));
  EXPECT_EQ(find(EventKind::MouseMove).heldButtons, 0x09);
  EXPECT_TRUE(find(EventKind::KeyDown).autoRepeat);
}

TEST_F(QtShellTest, InFullScreenThePointerIsMappedBackThroughTheLetterbox) {
  shell = std::make_unique<platform::qt::QtShell>(clock, platform::Size{400, 600});
  ShowAndSettle();
  shell->SetFullScreen(true);
  Drain();
  QWidget* view = shell->PictureWidget();
  const QRect shown = platform::qt::LetterboxRect({400, 600}, view->size());
  ASSERT_GT(shown.x(), 0) << "the picture should have bars beside it";
  const QPointF centre(shown.x() + shown.width() / 2.0, shown.y() + shown.height() / 2.0);
  Send(view, QMouseEvent(QEvent::MouseButtonPress, centre, view->mapToGlobal(centre),
                         Qt::RightButton, Qt::RightButton, Qt::NoModifier));
  const QPointF bar(shown.x() - 1.0, 5.0);
  Send(view, QMouseEvent(QEvent::MouseMove, bar, view->mapToGlobal(bar), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier));
  std::vector<platform::Point> positions;
  for (const auto& e : Drain()) {
    if (e.kind == EventKind::ButtonDown || e.kind == EventKind::MouseMove)
      positions.push_back(e.position);
  }
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0], (platform::Point{200, 300}));
  EXPECT_LT(positions[1].x, 0);
  // A painted frame is shown scaled into the letterbox, black beside it.
  const std::vector<uint8_t> white(400 * 600 * 4, 0xff);
  shell->InvalidateAll();
  shell->PaintFromBuffer(shell->TakeInvalidated(), {white, {400, 600}, 400 * 4}, 0);
  const QImage grabbed = view->grab().toImage();
  EXPECT_EQ(grabbed.pixel(shown.center()), qRgb(255, 255, 255));
  EXPECT_EQ(grabbed.pixel(shown.x() / 2, shown.center().y()), qRgb(0, 0, 0));
}

TEST_F(QtShellTest, CursorShapesAndTheTimerComeFromTheShellNotFromQt) {
  ShowAndSettle();
  shell->SetCursor(platform::CursorShape::Busy);
  EXPECT_EQ(shell->PictureWidget()->cursor().shape(), Qt::BusyCursor);
  shell->SetCursor(platform::CursorShape::Hidden);
  EXPECT_EQ(shell->PictureWidget()->cursor().shape(), Qt::BlankCursor);
  shell->StartTimer(50);
  EXPECT_TRUE(Commands().empty());
  clock.Advance(50);
  bool timer = false;
  for (const auto& e : Drain()) timer = timer || e.kind == EventKind::Timer;
  EXPECT_TRUE(timer);
  shell->InhibitScreenSaver(true);  // without a session bus this quietly does nothing
  shell->InhibitScreenSaver(false);
}

// The busy cursor goes to the display before the read that follows it, without a pass of the
// toolkit: were the display to go in the meantime, that pass would end the process before
// the exit's writes.
TEST_F(QtShellTest, TheBusyCursorIsSentWithoutAPassOfTheToolkit) {
  ShowAndSettle();
  bool passed = false;
  QMetaObject::invokeMethod(
      shell->PictureWidget(), [&passed] { passed = true; }, Qt::QueuedConnection);
  shell->SetCursor(platform::CursorShape::Busy);
  EXPECT_EQ(shell->PictureWidget()->cursor().shape(), Qt::BusyCursor);
  EXPECT_FALSE(passed);
  Drain();
  EXPECT_TRUE(passed);
}

// The toolkit ends the process right after it says its connection to the display broke: the
// shell's sudden end runs first, and its answer is the exit status. Other messages are said
// as before.
TEST_F(QtShellTest, TheToolkitsWordThatItsDisplayConnectionBrokeEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // X11's own pass over the events and its handler of the X library's broken connection;
  // Wayland's plugin for a compositor gone, and for another fatal error of the connection.
  for (const char* words : {"The X11 connection broke (error 1). Did the X11 server die?",
                            "The X11 connection broke: I/O error (code 1)",
                            "The Wayland connection broke. Did the Wayland compositor die?",
                            "The Wayland connection experienced a fatal error: Protocol error"}) {
    SCOPED_TRACE(words);
    EXPECT_EXIT(
        {
          shell->SetSuddenEnd([this] {
            std::fprintf(stderr, "written, the display %s\n",
                         shell->DisplayLost() ? "lost" : "kept");
            return 42;
          });
          qWarning("another warning");
          qWarning("%s", words);
          std::fprintf(stderr, "the toolkit's own end\n");
          std::exit(1);
        },
        testing::ExitedWithCode(42), "another warning\n(.|\n)*written, the display lost\n$");
  }
}

// Wayland's plugin says it from its own reader thread too, and ends the process there: that
// thread waits for the program's end, made in order on the program's own thread, and then
// ends the process with the program's status. The sudden end never runs on it.
TEST_F(QtShellTest, TheToolkitsWordFromAnotherThreadWaitsForTheProgramsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shell->SetSuddenEnd([] {
          std::fprintf(stderr, "the sudden end, off the program's thread\n");
          return 43;
        });
        std::thread reader([] {
          qWarning("The Wayland connection broke. Did the Wayland compositor die?");
          std::fprintf(stderr, "the toolkit's own end\n");
          _exit(1);
        });
        // Time for the reader to come to its end, were it not held.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "the exit's writes made\n");
        platform::qt::EndHeldBreaks(42);
        reader.join();
      },
      testing::ExitedWithCode(42), "(^|\n)the exit's writes made\n$");
}

}  // namespace
