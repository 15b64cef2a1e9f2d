// The shell's modal dialogs as Qt dialogs, run by a loop of the shell's own.
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <algorithm>

#include "platform/qt/qt_shell.h"

namespace platform::qt {
namespace {

// Dialog units to pixels for the dialog's font.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font)
      : across_(QFontMetrics(font).averageCharWidth()), down_(QFontMetrics(font).height()) {}
  int X(int units) const { return units * across_ / 4; }
  int Y(int units) const { return units * down_ / 8; }
  QRect Box(const Rect& box) const {
    return {X(box.left), Y(box.top), X(box.Width()), Y(box.Height())};
  }

 private:
  int across_;
  int down_;
};

// An auto-default button clicks on Enter whatever modifier is held, but Enter with Alt, Ctrl
// or Shift belongs to the system (Alt+Enter is full screen): a dialog presses nothing for it.
class SystemEnterFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    return enter && (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier;
  }
};

// The corner nearest `corner` at which a frame of `size` lies whole in `area`; a frame larger
// than the area keeps its top-left corner (the title and the first buttons) in it.
QPoint WholeInArea(QPoint corner, QSize size, const QRect& area) {
  return {std::max(area.left(), std::min(corner.x(), area.right() + 1 - size.width())),
          std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - size.height()))};
}

}  // namespace

std::optional<int> QtShell::ShowModal(const DialogTemplate& layout, const DialogRequest& request,
                                      const DialogHooks& hooks) {
  QWidget* owner = WindowWidget();
  if (owner->isMinimized()) owner->showNormal();

  QDialog dialog(owner);
  dialog.setWindowTitle(
      QString::fromUtf8(layout.title.data(), static_cast<qsizetype>(layout.title.size())));
  dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
  dialog.setWindowModality(Qt::ApplicationModal);
  QFont font = dialog.font();
  font.setPointSize(9);
  dialog.setFont(font);
  const DialogUnits units(font);
  dialog.setFixedSize(units.X(layout.size.width), units.Y(layout.size.height));

  std::optional<int> answer;
  SystemEnterFilter systemEnter;
  dialog.installEventFilter(&systemEnter);
  QPushButton* first = nullptr;
  for (const DialogControl& control : layout.controls) {
    const std::string_view text = ControlText(control, request);
    const QString label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (control.kind == ControlKind::Text) {
      auto* widget = new QLabel(label, &dialog);
      widget->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      widget->setWordWrap(true);
      widget->setGeometry(units.Box(control.box));
      continue;
    }
    auto* button = new QPushButton(label, &dialog);
    button->setGeometry(units.Box(control.box));
    button->setAutoDefault(true);
    button->installEventFilter(&systemEnter);
    const std::optional<int> given = AnswerForControl(control.id);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, given] {
      if (given) dialog.done(*given);
    });
    if (control.id == kControlOk) {
      first = button;
      button->setDefault(true);
    }
  }
  // Esc and the close box reject: the answer 0, as "いいえ".
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&answer](int result) {
    answer = result == QDialog::Accepted ? 1 : kDismissAnswer;
  });

  const Size frame{dialog.width(), dialog.height()};
  const Rect ownerFrame = FrameRect();
  const Point at = hooks.place ? hooks.place(frame, ownerFrame)
                               : Point{ownerFrame.left + (ownerFrame.Width() - frame.width) / 2,
                                       ownerFrame.top + (ownerFrame.Height() - frame.height) / 2};
  dialog.move(at.x, at.y);
  dialog.show();
  // Wherever that is, the dialog lies whole on the owner's screen, clear of its panels; once
  // it is shown its frame is known.
  if (const QScreen* screen = owner->screen()) {
    const QRect shown = dialog.frameGeometry();
    const QPoint kept = WholeInArea(shown.topLeft(), shown.size(), screen->availableGeometry());
    if (kept != shown.topLeft()) dialog.move(kept);
  }
  dialog.activateWindow();
  Rect firstButton;
  if (first) {
    first->setFocus();
    const QPoint topLeft = first->mapToGlobal(QPoint(0, 0));
    firstButton = {topLeft.x(), topLeft.y(), topLeft.x() + first->width(),
                   topLeft.y() + first->height()};
  }
  if (hooks.opened) hooks.opened(firstButton);

  // The only nested loop: the dialog's own events run, the game's are held or dropped by the
  // queue; a quit ends the dialog and stays queued for the shell. What the frames painted
  // so far left with the direct writer goes first, as the shell's own pass sends it.
  bool keyboardInDialog = false;
  while (!answer) {
    if (DisplayGone()) {
      answer = kDismissAnswer;
      break;
    }
    SendPicture();
    // (An answer hides the dialog before it is known here.)
    keyboardInDialog = dialog.isActiveWindow();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (answer) break;
    if (queue_.Contains(EventKind::Quit)) {
      answer = kDismissAnswer;
      break;
    }
    if (hooks.idle) hooks.idle();
    QThread::msleep(2);
  }
  dialog.hide();
  // The owner takes the keyboard back from the dialog that had it when it was answered
  // (without a window manager it would be left to the root window).
  if (keyboardInDialog) TakeKeyboard();
  return answer;
}

}  // namespace platform::qt
