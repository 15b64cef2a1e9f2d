// The shell's modal dialogs as Qt dialogs, run by a loop of the shell's own.
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/qt/qt_shell.h"
#include "platform/qt/window_geometry.h"
#include "platform/qt/x11_window_manager.h"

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

// A dialog's frame placed on its owner's screen, in device pixels. Before the dialog shows,
// its frame is taken to be the one the manager gave the last dialog (or the owner: one manager
// frames both alike); once the manager has framed it, its own is known, and a dialog whose
// frame is not where that frame's place is, or not on the screen's area, is moved there once.
// A manager that says nothing of its frame in time has placed the dialog itself. Off X11 the
// toolkit knows the frame as the dialog shows.
class FrameOnScreen {
 public:
  using Place = std::function<QPoint(QSize frame)>;
  FrameOnScreen(QDialog& dialog, const QRect& area, QPoint origin, qreal ratio, QRect button,
                Place place)
      : dialog_(dialog),
        area_(area),
        origin_(origin),
        ratio_(ratio),
        button_(button),
        place_(std::move(place)),
        x11_(QGuiApplication::platformName() == QLatin1String("xcb")) {}

  // Moves the dialog to the place of a frame of those margins around it, on the area.
  void Move(const QMargins& frame) {
    const QSize size = Size(frame);
    dialog_.move(LogicalPointInside(Corner(size, frame), size, area_, origin_, ratio_));
  }

  // Once the dialog shows: the frame the manager gave it, once known (none without a manager);
  // true when the dialog has just been moved, so its buttons are elsewhere.
  bool KeepFramed(std::optional<QMargins>& given) {
    if (framed_) return false;
    const std::optional<Framed> seen = x11_ ? FramedByX11() : FramedByToolkit();
    if (!seen) {
      framed_ = std::chrono::steady_clock::now() >= giveUp_;
      return false;
    }
    framed_ = true;
    if (seen->byManager) given = seen->frame;
    const QSize size = Size(seen->frame);
    // (At some scales the logical place cannot be the device pixel.)
    const QPoint wanted = Corner(size, seen->frame);
    if (area_.contains(QRect(seen->corner, size)) && std::abs(seen->corner.x() - wanted.x()) <= 1 &&
        std::abs(seen->corner.y() - wanted.y()) <= 1)
      return false;
    Move(seen->frame);
    return true;
  }

 private:
  // The frame's corner and its margins around the dialog, in device pixels.
  struct Framed {
    QPoint corner;
    QMargins frame;
    bool byManager = false;
  };

  // Once the manager has framed the dialog (at once without a manager).
  std::optional<Framed> FramedByX11() const {
    const X11WindowManagerAnswer shown = X11AskWindowManager(dialog_.winId());
    if (!shown.corner || (shown.runs && !shown.frameExtents)) return std::nullopt;
    const QMargins frame = shown.frameExtents.value_or(QMargins());
    return Framed{*shown.corner - QPoint(frame.left(), frame.top()), frame,
                  shown.frameExtents.has_value()};
  }
  // Elsewhere the toolkit knows the frame once the dialog shows.
  std::optional<Framed> FramedByToolkit() const {
    const QMargins logical =
        dialog_.windowHandle() != nullptr ? dialog_.windowHandle()->frameMargins() : QMargins();
    const QMargins frame(qRound(logical.left() * ratio_), qRound(logical.top() * ratio_),
                         qRound(logical.right() * ratio_), qRound(logical.bottom() * ratio_));
    return Framed{DevicePoint(dialog_.frameGeometry().topLeft(), origin_, ratio_), frame, false};
  }

  QSize Size(const QMargins& frame) const {
    return DeviceSize(dialog_.size(), ratio_).grownBy(frame);
  }
  QPoint Corner(QSize size, const QMargins& frame) const {
    return FrameCornerOnArea(place_(size), size, button_.translated(frame.left(), frame.top()),
                             area_);
  }

  QDialog& dialog_;
  QRect area_;
  QPoint origin_;
  qreal ratio_;
  QRect button_;  // the default button in the dialog's client, device pixels
  Place place_;
  bool x11_;
  bool framed_ = false;
  std::chrono::steady_clock::time_point giveUp_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(1);
};

// A button's rectangle on the screen, as the glide aims at it.
Rect ScreenRectOf(const QPushButton* button) {
  if (button == nullptr) return {};
  const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
  return {topLeft.x(), topLeft.y(), topLeft.x() + button->width(), topLeft.y() + button->height()};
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

  // Placed in device pixels, the screen's own, as the client's size is.
  const QScreen* screen = owner->screen();
  const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
  const QRect deviceScreen = DeviceScreen();
  const X11WindowManagerAnswer manager = AskWindowManager();
  const QRect ownerFrame = DeviceFrame(manager, ratio);
  const auto place = [&](QSize frame) {
    if (!hooks.place) return ownerFrame.center() - QPoint(frame.width() / 2, frame.height() / 2);
    const Point at =
        hooks.place({frame.width(), frame.height()}, FromQt(ownerFrame), FromQt(deviceScreen));
    return QPoint(at.x, at.y);
  };
  const QRect button = first != nullptr ? QRect(DevicePoint(first->pos(), QPoint(0, 0), ratio),
                                                DeviceSize(first->size(), ratio))
                                        : QRect();
  FrameOnScreen onScreen(dialog, DeviceArea(screen), deviceScreen.topLeft(), ratio, button, place);
  onScreen.Move(dialogFrame_.value_or(manager.frameExtents.value_or(QMargins())));
  dialog.show();
  onScreen.KeepFramed(dialogFrame_);
  dialog.activateWindow();
  if (first) first->setFocus();
  if (hooks.opened) hooks.opened(ScreenRectOf(first));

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
    // The glide follows the button where the frame has moved it.
    if (onScreen.KeepFramed(dialogFrame_) && hooks.opened) hooks.opened(ScreenRectOf(first));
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
