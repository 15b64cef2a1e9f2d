// The Qt shell: window, picture widget, menu mirror, accelerators, display and full screen.
#include "platform/qt/qt_shell.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/qt/display_connection.h"
#include "platform/qt/qt_input.h"
#include "platform/qt/window_geometry.h"
#include "platform/qt/x11_picture.h"
#include "platform/qt/x11_window_manager.h"

namespace platform::qt {
namespace {

int gArgc = 1;
char gProgramName[] = "yomite";
char* gArgv[] = {gProgramName, nullptr};

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The picture: client-size, painted from the shell's copy of the frame, and the source of
// the game's mouse and keyboard input. Its handlers only queue events.
class QtShell::PictureView final : public QWidget {
 public:
  PictureView(QtShell& shell, QWidget* parent) : QWidget(parent), shell_(shell) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // On X11 the picture has an X window of its own, which the shell writes to directly.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      setAttribute(Qt::WA_NativeWindow);
      setAttribute(Qt::WA_NoSystemBackground);
      x11_ = true;
      SetDirect(true);
    }
  }

  // Where the picture is shown inside the widget.
  QRect Shown() const {
    if (!shell_.fullScreen_) return rect();
    return LetterboxRect(shell_.picture_.size(), size());
  }

  // The window at one picture pixel per device pixel and one device pixel per logical one:
  // the picture goes to the X window as it is. Otherwise the toolkit paints (see Way).
  void SetDirect(bool on) {
    direct_ = on && x11_ && (writer_ || !writerTried_) && devicePixelRatioF() == 1.0 &&
              size() == shell_.picture_.size();
    setAttribute(Qt::WA_PaintOnScreen, direct_);
    if (!direct_) pending_ = QRect();  // the toolkit paints the whole picture next
    wayMayChange_ = true;
  }
  // Puts a client area of the picture; false when the toolkit must paint it. What a frame
  // put goes to the server at the shell's next pass of the toolkit, before the next frame.
  bool PutDirect(const QRect& area) {
    if (!direct_ || !isVisible() || !Writer()) return false;
    // The changed bounds of tiles one above the other that span the same columns go as one
    // area, a request less for each.
    if (pending_.left() == area.left() && pending_.right() == area.right() &&
        pending_.bottom() + 1 == area.top()) {
      pending_.setBottom(area.bottom());
      return true;
    }
    if (!pending_.isEmpty()) writer_->Put(shell_.picture_, pending_);
    pending_ = area;
    SayWay();
    return true;
  }
  void SendDirect() {
    if (!writer_) return;
    if (!pending_.isEmpty()) writer_->Put(shell_.picture_, std::exchange(pending_, QRect()));
    writer_->Send();
  }

  // Which way the picture reaches the screen now, in a line for the player's report.
  std::string Way() const {
    if (direct_ && writer_) return "the picture reaches the screen by direct puts to its X window";
    std::string why;
    if (!x11_) {
      why = "the platform is " + QGuiApplication::platformName().toStdString() + ", not X11";
    } else if (shell_.fullScreen_) {
      why = "full screen, the picture scaled";
    } else if (devicePixelRatioF() != 1.0) {
      why = "a device pixel ratio of " + QString::number(devicePixelRatioF()).toStdString();
    } else if (size() != shell_.picture_.size()) {
      why = "the window wider than the picture";
    } else {
      why = "the X window's visual does not take the picture's pixels as they are";
    }
    return "the picture reaches the screen through the toolkit's painting (" + why + ")";
  }

  QPaintEngine* paintEngine() const override { return direct_ ? nullptr : QWidget::paintEngine(); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (direct_) {
      if (Writer()) {
        for (const QRect& area : e->region()) writer_->Put(shell_.picture_, area);
        SendDirect();
        SayWay();
        return;
      }
      SetDirect(false);  // this server's visual wants converted pixels
      update();
      return;
    }
    SayWay();
    if (!shell_.fullScreen_ && CopyIntoBackingStore(e->region())) return;
    QPainter painter(this);
    if (!shell_.fullScreen_) {
      // Where the widget's device pixels cannot be the picture's, what lies beside it is
      // black (the picture is drawn over the edge the two share).
      const QSizeF picture = shell_.picture_.deviceIndependentSize();
      const QRect covered(0, 0, static_cast<int>(picture.width()),
                          static_cast<int>(picture.height()));
      for (const QRect& beside : e->region().subtracted(covered)) {
        painter.fillRect(beside, Qt::black);
      }
      painter.drawImage(QPoint(0, 0), shell_.picture_);
      return;
    }
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(Shown(), shell_.picture_);
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    shell_.Post(ShellEvent::MouseMove(Map(e->position()), TranslateButtons(e->buttons())));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (auto b = TranslateButton(e->button()))
      shell_.Post(ShellEvent::ButtonDown(*b, Map(e->position()), TranslateButtons(e->buttons())));
  }
  // A double-click is one more plain press.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (auto b = TranslateButton(e->button()))
      shell_.Post(ShellEvent::ButtonUp(*b, Map(e->position()), TranslateButtons(e->buttons())));
  }
  void wheelEvent(QWheelEvent* e) override {
    shell_.Post(
        ShellEvent::Wheel(static_cast<float>(e->angleDelta().y()) / 120.0f, Map(e->position())));
  }
  void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }
  void focusOutEvent(QFocusEvent* e) override {
    shell_.heldKeys_.clear();  // releases will not reach us now
    QWidget::focusOutEvent(e);
  }
  bool focusNextPrevChild(bool) override { return false; }

 private:
  Point Map(QPointF position) const {
    const QSize client(shell_.client_.width, shell_.client_.height);
    // In the window, a client pixel is a device pixel from the widget's corner.
    if (!shell_.fullScreen_)
      return MapToClient(position * devicePixelRatioF(), QRect(QPoint(0, 0), client), client);
    return MapToClient(position, Shown(), client);
  }

  // Says which way the picture reaches the screen at its first paint, and at the first paint
  // after each change that may change the way (of size, of full screen, of screen), when it
  // did.
  void SayWay() {
    if (!wayMayChange_ || !shell_.wayReport_) return;
    wayMayChange_ = false;
    std::string way = Way();
    if (way == toldWay_) return;
    toldWay_ = std::move(way);
    shell_.wayReport_(toldWay_);
  }

  void Key(QKeyEvent* e, bool down) {
    const platform::Key key = TranslateKey(e->key());
    const bool system = IsSystemKey(key, TranslateModifiers(e->modifiers()));
    if (!down) {
      // X11 sends a release before every repeated press; only the real release counts.
      if (e->isAutoRepeat()) return;
      shell_.NoteKey(key, false);
      if (!system) shell_.Post(ShellEvent::KeyUp(key));
      return;
    }
    shell_.NoteKey(key, true);
    if (system) {
      shell_.OpenMenuByMnemonic(e->keyCombination());
      shell_.Post(ShellEvent::SystemKeyDown(key));
      return;
    }
    shell_.Post(ShellEvent::KeyDown(key, e->isAutoRepeat()));
    const QString text = e->text();
    if (text.size() == 1 && text[0].isPrint())
      shell_.Post(ShellEvent::Character(text[0].unicode()));
  }

  // Unscaled, the areas to paint are copied row by row into the image the paint goes to (the
  // window's backing store) when it has the picture's pixel layout, as drawing the picture
  // would, and what lies beside the picture is filled black: the store keeps whatever it
  // held there before a change of size. A paint into anything else (a grab's pixmap) draws.
  bool CopyIntoBackingStore(const QRegion& region) {
    QPoint shift;
    QPaintDevice* device = redirected(&shift);
    if (device == nullptr || sharedPainter() != nullptr || device->devType() != QInternal::Image)
      return false;
    auto* target = static_cast<QImage*>(device);
    const QImage& picture = shell_.picture_;
    const QImage::Format format = target->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        target->devicePixelRatio() != 1.0 || picture.devicePixelRatio() != 1.0)
      return false;
    const QPoint offset = -shift;
    for (const QRect& requested : region) {
      if (!target->rect().contains(requested.translated(offset))) return false;
    }
    for (const QRect& requested : region) {
      const QRect area = requested.intersected(picture.rect());
      const auto bytes = static_cast<size_t>(std::max(area.width(), 0)) * 4;
      for (int y = area.top(); y <= area.bottom(); ++y) {
        std::memcpy(target->scanLine(y + offset.y()) + (area.left() + offset.x()) * 4,
                    picture.constScanLine(y) + area.left() * 4, bytes);
      }
      for (const QRect& beside : QRegion(requested).subtracted(picture.rect()))
        FillBlack(*target, beside.translated(offset));
    }
    return true;
  }

  static void FillBlack(QImage& target, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(target.scanLine(y)) + area.left();
      std::fill_n(row, area.width(), QRgb{0xff000000u});
    }
  }

  // The writer for the widget's X window; made again should the toolkit make a new window.
  X11PictureWriter* Writer() {
    const WId id = internalWinId() != 0 ? internalWinId() : winId();
    if (!writerTried_ || (writer_ && writer_->Window() != id)) {
      writerTried_ = true;
      writer_ = X11PictureWriter::ForWindow(id);
    }
    return writer_.get();
  }

  QtShell& shell_;
  bool x11_ = false;
  bool direct_ = false;
  bool writerTried_ = false;
  std::unique_ptr<X11PictureWriter> writer_;
  QRect pending_;  // put, but not yet written
  bool wayMayChange_ = true;
  std::string toldWay_;
};

// The top-level window: menu bar above the picture, a fixed size, close asks the game.
class QtShell::Window final : public QWidget {
 public:
  explicit Window(QtShell& shell) : shell_(shell) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
  }
  QVBoxLayout* Layout() const { return layout_; }

  // The compositor's configures of the window, each with the state it holds, reach the shell
  // (the widget hears only of those that differ from the state last asked for). They are
  // taken after the toolkit has dealt with them. Watching again changes nothing.
  void WatchCompositorReports() {
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange && e->spontaneous() && watched == windowHandle()) {
      const bool fullScreen = (windowHandle()->windowStates() & Qt::WindowFullScreen) != 0;
      QMetaObject::invokeMethod(
          this, [this, fullScreen] { shell_.CompositorReported(fullScreen); },
          Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // the game decides, after asking
    shell_.Post(ShellEvent::Simple(EventKind::CloseRequest));
  }
  // Another screen may have another device pixel ratio (these do not reach changeEvent).
  bool event(QEvent* e) override {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::ScreenChangeInternal
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        || e->type() == QEvent::DevicePixelRatioChange
#endif
    )
      shell_.FitToRatio();
    return handled;
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) {
      shell_.Post(isActiveWindow() ? ShellEvent::Simple(EventKind::Activate)
                                   : ShellEvent::Deactivate(shell_.IsDialogOpen()));
    }
    QWidget::changeEvent(e);
  }

 private:
  QtShell& shell_;
  QVBoxLayout* layout_;
};

// The window's picture as the display the surface path blits to: always 32-bit, never lost.
class QtShell::QtDisplay final : public Display {
 public:
  explicit QtDisplay(QtShell& shell) : shell_(shell) {}

  std::unique_ptr<PrimarySurface> CreatePrimary() override {
    return std::make_unique<Primary>(shell_);
  }
  std::unique_ptr<Surface> CreateSurface(Size size, PixelFormat format) override {
    return std::make_unique<Surface>(size, format, epoch_);
  }
  // The desktop compositor paces presentation itself.
  void WaitForVerticalBlank() override {}
  Size ScreenSize() const override { return shell_.ScreenSize(); }

 private:
  class Primary final : public PrimarySurface {
   public:
    explicit Primary(QtShell& shell) : shell_(shell) {}
    PixelFormat Format() const override { return kFormatXrgb32; }
    bool IsLost() const override { return false; }
    bool Restore() override { return true; }
    BlitResult Blit(Rect destination, const Surface& surface, Rect source) override {
      const BlitResult check = CheckBlit(destination, surface, source, kFormatXrgb32);
      if (check != BlitResult::Done) return check;
      if (!ClipBlitPair(destination, source, Rect::FromSize(shell_.client_)))
        return BlitResult::Done;
      shell_.Repaint(shell_.CopyOpaque(surface.Pixels().data(), surface.Pitch(), source,
                                       {destination.left, destination.top}));
      return BlitResult::Done;
    }

   private:
    QtShell& shell_;
  };

  QtShell& shell_;
  std::shared_ptr<const uint32_t> epoch_ = std::make_shared<const uint32_t>(0);
};

QtShell::QtShell(Clock& clock, Size clientSize)
    : Shell(clock),
      ownedApplication_(
          QCoreApplication::instance() ? nullptr : std::make_unique<QApplication>(gArgc, gArgv)),
      client_(clientSize),
      compositorAnswers_(QGuiApplication::platformName() == QLatin1String("wayland")) {
  // The toolkit ends the process right after it says so, where no check before a pass could
  // see the connection break (it broke during the pass).
  breakWatch_ = std::make_unique<DisplayBreakWatch>([this] { _exit(EndSuddenly()); });
  window_ = std::make_unique<Window>(*this);
  menuBar_ = new QMenuBar(window_.get());
  menuBar_->setNativeMenuBar(false);
  view_ = new PictureView(*this, window_.get());
  // Over a picture with an X window of its own, the full-screen bar needs one too.
  if (view_->testAttribute(Qt::WA_NativeWindow)) menuBar_->setAttribute(Qt::WA_NativeWindow);
  window_->Layout()->addWidget(menuBar_);
  window_->Layout()->addWidget(view_);
  display_ = std::make_unique<QtDisplay>(*this);
  SetClientSize(clientSize);
  SyncMenuBar();
}

QtShell::~QtShell() {
  InhibitScreenSaver(false);
  window_.reset();
  breakWatch_.reset();
}

QWidget* QtShell::WindowWidget() const { return window_.get(); }
QWidget* QtShell::PictureWidget() const { return view_; }

QAction* QtShell::ActionFor(uint32_t command) const {
  const auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void QtShell::SetCaption(std::string_view text) { window_->setWindowTitle(FromUtf8(text)); }

void QtShell::SetClientSize(Size size) {
  client_ = size;
  picture_ = QImage(std::max(size.width, 1), std::max(size.height, 1), QImage::Format_RGB32);
  picture_.fill(Qt::black);
  FitWindowInPlace();
}

void QtShell::FitWindowInPlace() {
  // A window manager keeps the corner of a window it is asked to resize; without one the
  // window is put back at its corner (before the first show nothing places it).
  FitWindow(shown_ && !AskWindowManager().runs);
}

void QtShell::FitWindow(bool keepCorner) {
  const QPoint topLeft = window_->pos();
  const qreal ratio = view_->devicePixelRatioF();
  picture_.setDevicePixelRatio(ratio);
  if (!fullScreen_) {
    // One picture pixel per device pixel.
    const int width = PictureWidgetWidth(picture_.width(), menuBar_->sizeHint().width(), ratio);
    const int bar = menuBar_->hasHeightForWidth() ? menuBar_->heightForWidth(width)
                                                  : menuBar_->sizeHint().height();
    view_->setFixedSize(width, PictureWidgetHeight(picture_.height(), bar, ratio));
    window_->adjustSize();
    if (keepCorner) window_->move(topLeft);
  }
  view_->SetDirect(!fullScreen_);
  view_->update();
}

void QtShell::FitToRatio() {
  if (view_ != nullptr && view_->devicePixelRatioF() != picture_.devicePixelRatio())
    FitWindowInPlace();
}

Rect QtShell::FrameRect() const { return FromQt(window_->frameGeometry()); }

Point QtShell::ClientOrigin() const {
  const QPoint p = view_->mapToGlobal(QPoint(0, 0));
  return {p.x(), p.y()};
}

int32_t QtShell::MenuBarHeight() const { return menuBar_->sizeHint().height(); }

void QtShell::Show() {
  shown_ = true;
  window_->show();
  if (compositorAnswers_) window_->WatchCompositorReports();
  TakeKeyboard();
}

void QtShell::TakeKeyboard() {
  // A window manager activates the window it shows and the window a dialog or a menu closes
  // over; without one nothing does, and the window's shortcuts fire only in the active window.
  window_->activateWindow();
  view_->setFocus();
}

bool QtShell::IsMinimized() const { return window_->isMinimized(); }

Size QtShell::ScreenSize() const {
  const QRect screen = DeviceScreen();
  return {screen.width(), screen.height()};
}

QRect QtShell::DeviceScreen() const {
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {0, 0, client_.width, client_.height};
  std::vector<QRect> beside;
  for (const QScreen* sibling : screen->virtualSiblings()) beside.push_back(sibling->geometry());
  return DeviceScreenRect(screen->geometry(), screen->devicePixelRatio(), X11RootSize(), beside);
}

QRect QtShell::DeviceArea(const QScreen* screen) const {
  const QRect whole = DeviceScreen();
  if (!screen) return whole;
  const QRect area = screen->availableGeometry();
  const qreal ratio = screen->devicePixelRatio();
  // The screen's own edges are known to the pixel; a panel's are as near as the scale allows.
  return QRect(DevicePoint(area.topLeft(), whole.topLeft(), ratio),
               DevicePoint(area.bottomRight() + QPoint(1, 1), whole.topLeft(), ratio) -
                   QPoint(1, 1)) &
         whole;
}

QRect QtShell::DeviceFrame(const X11WindowManagerAnswer& manager, qreal ratio) const {
  if (!manager.corner) {
    const QRect frame = window_->frameGeometry();
    return {DevicePoint(frame.topLeft(), DeviceScreen().topLeft(), ratio),
            DeviceSize(frame.size(), ratio)};
  }
  const QMargins around = manager.frameExtents.value_or(QMargins());
  return {*manager.corner - QPoint(around.left(), around.top()),
          DeviceSize(window_->size(), ratio).grownBy(around)};
}

Size QtShell::DesktopSize() const { return ScreenSize(); }

Rect QtShell::ScreenRect() const {
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return Rect::FromSize(client_);
  return FromQt(screen->geometry());
}

Rect QtShell::CopyOpaque(const uint8_t* bytes, size_t pitch, Rect source, Point destination) {
  // B, G, R, T in memory is the QRgb 0xTTRRGGBB on this little-endian machine: byte 3 is
  // never shown, so it is forced opaque and the rest copied as it is. A pixel already shown
  // is left alone: at rest most of a changed tile is the same, and the window needs only
  // what differs.
  static_assert(std::endian::native == std::endian::little);
  Rect changed{destination.x + source.Width(), destination.y, destination.x, destination.y};
  for (int32_t row = 0; row < source.Height(); ++row) {
    const uint8_t* in = bytes + static_cast<size_t>(source.top + row) * pitch +
                        static_cast<size_t>(source.left) * 4;
    auto* out = reinterpret_cast<QRgb*>(picture_.scanLine(destination.y + row)) + destination.x;
    int32_t first = source.Width();
    int32_t last = -1;
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= source.Width(); x += 4, in += 16) {
      const __m128i pixels =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), opaque);
      auto* at = reinterpret_cast<__m128i*>(out + x);
      const auto differs = static_cast<unsigned>(
          ~_mm_movemask_epi8(_mm_cmpeq_epi32(pixels, _mm_loadu_si128(at))) & 0xffff);
      if (differs == 0) continue;
      _mm_storeu_si128(at, pixels);
      first = std::min(first, x + std::countr_zero(differs) / 4);
      last = x + (31 - std::countl_zero(differs)) / 4;
    }
#endif
    for (; x < source.Width(); ++x, in += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, in, 4);
      pixel |= 0xff000000u;
      if (out[x] == pixel) continue;
      out[x] = pixel;
      first = std::min(first, x);
      last = x;
    }
    if (last < 0) continue;
    if (changed.IsEmpty()) changed.top = destination.y + row;
    changed.left = std::min(changed.left, destination.x + first);
    changed.right = std::max(changed.right, destination.x + last + 1);
    changed.bottom = destination.y + row + 1;
  }
  return changed.IsEmpty() ? Rect{} : changed;
}

void QtShell::Repaint(const Rect& clientArea) {
  if (clientArea.IsEmpty()) return;
  if (fullScreen_) {
    view_->update();
    return;
  }
  if (view_->PutDirect(
          QRect(clientArea.left, clientArea.top, clientArea.Width(), clientArea.Height())))
    return;
  // The frame's areas gather into one update, painted and handed to the window system at
  // once at the shell's next pass of the toolkit, before the next frame.
  const qreal ratio = picture_.devicePixelRatio();
  const QRectF logical(clientArea.left / ratio, clientArea.top / ratio, clientArea.Width() / ratio,
                       clientArea.Height() / ratio);
  view_->update(logical.toAlignedRect());
}

void QtShell::PaintArea(const Rect& area, const PixelView32& picture, int32_t offset) {
  Repaint(CopyOpaque(picture.bytes.data(), picture.pitch, area.Offset(0, offset),
                     {area.left, area.top}));
}

Display& QtShell::GetDisplay() { return *display_; }

// --- the menu mirror

void QtShell::RefreshMenuBar() { SyncMenuBar(); }

void QtShell::ApplyEntryState(QAction* action, const MenuEntry& entry) {
  action->setText(FromUtf8(entry.text));
  action->setEnabled(entry.enabled);
  // Only a marked item is checkable, so unmarked items show no empty box.
  action->setCheckable(entry.checked);
  action->setChecked(entry.checked);
}

void QtShell::WatchMenu(QMenu* menu) {
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this] {
    if (openMenus_++ == 0) keyboardBeforeMenus_ = window_->isActiveWindow();
  });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [this] {
    openMenus_ = std::max(openMenus_ - 1, 0);
    // The keyboard may go on to the next menu of the bar: look once that has settled.
    QTimer::singleShot(0, menuBar_, [this] { MenusClosed(); });
  });
}

void QtShell::MenusClosed() {
  if (openMenus_ > 0) return;
  EndMnemonicReveal();
  // The window had the keyboard when the first menu opened; a dialog the menu's command
  // opens takes it itself.
  if (std::exchange(keyboardBeforeMenus_, false) && !window_->isActiveWindow() && !IsDialogOpen())
    TakeKeyboard();
}

void QtShell::OpenMenuByMnemonic(QKeyCombination chord) {
  // Shown, the bar takes its mnemonics itself; hidden in full screen, it is shown for them.
  if (!fullScreen_ || menuBar_->isVisible()) return;
  const QKeySequence pressed(chord);
  for (QAction* action : menuBar_->actions()) {
    if (action->menu() == nullptr || !action->isEnabled() ||
        QKeySequence::mnemonic(action->text()) != pressed)
      continue;
    mnemonicReveal_ = true;
    PlaceMenuOverlay();
    menuBar_->setActiveAction(action);
    return;
  }
}

void QtShell::EndMnemonicReveal() {
  if (!mnemonicReveal_ || openMenus_ > 0) return;
  mnemonicReveal_ = false;
  if (fullScreen_ && !overlayShown_) menuBar_->hide();
  view_->setFocus();
}

void QtShell::NoteBarItem(QWidget* into, QObject* item) {
  if (into == menuBar_) barItems_.push_back(item);
}

void QtShell::BuildMenu(MenuModel::Handle handle, QWidget* into) {
  for (const MenuEntry& entry : Menu().Entries(handle)) {
    switch (entry.kind) {
      case MenuEntryKind::Separator: {
        auto* separator = new QAction(into);
        separator->setSeparator(true);
        into->addAction(separator);
        NoteBarItem(into, separator);
        break;
      }
      case MenuEntryKind::Popup: {
        auto* menu = new QMenu(FromUtf8(entry.text), into);
        WatchMenu(menu);
        BuildMenu(entry.popup, menu);
        into->addAction(menu->menuAction());
        NoteBarItem(into, menu);
        break;
      }
      case MenuEntryKind::Command: {
        auto* action = new QAction(into);
        ApplyEntryState(action, entry);
        const uint32_t command = entry.command;
        QObject::connect(action, &QAction::triggered, action, [this, action, command] {
          // Qt has just toggled a checkable action; the program owns the marks.
          if (const MenuEntry* now = Menu().Find(command)) ApplyEntryState(action, *now);
          Post(ShellEvent::Command(command));
        });
        into->addAction(action);
        NoteBarItem(into, action);
        actions_.try_emplace(command, action);
        break;
      }
    }
  }
}

void QtShell::SyncMenuBar() {
  if (openMenus_ > 0) return;  // never change a menu under the player's pointer
  if (Menu().LayoutRevision() != syncedLayout_) {
    actions_.clear();
    menuBar_->clear();
    for (QObject* item : barItems_) delete item;  // their popups and actions go with them
    barItems_.clear();
    BuildMenu(MenuModel::kBar, menuBar_);
    syncedLayout_ = Menu().LayoutRevision();
    syncedRevision_ = Menu().Revision();
    // The bar's size may have changed, and with it the picture's place at some scales.
    if (!fullScreen_) FitWindowInPlace();
  }
  if (Menu().Revision() != syncedRevision_) {
    for (const auto& [command, action] : actions_) {
      if (const MenuEntry* entry = Menu().Find(command)) ApplyEntryState(action, *entry);
    }
    syncedRevision_ = Menu().Revision();
  }
}

void QtShell::AcceleratorsChanged() {
  for (QShortcut* s : shortcuts_) delete s;
  shortcuts_.clear();
  for (const Accelerator& accelerator : Accelerators()) {
    const KeyChord chord = accelerator.chord;
    Qt::KeyboardModifiers modifiers;
    if (chord.modifiers & kCtrl) modifiers |= Qt::ControlModifier;
    if (chord.modifiers & kAlt) modifiers |= Qt::AltModifier;
    if (chord.modifiers & kShift) modifiers |= Qt::ShiftModifier;
    for (int key : QtKeysFor(chord.key)) {
      auto* shortcut =
          new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))), window_.get());
      shortcut->setContext(Qt::WindowShortcut);
      QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, chord] {
        if (auto command = TranslateAccelerator(Accelerators(), Menu(), chord, IsDialogOpen()))
          Post(ShellEvent::Command(*command));
      });
      shortcuts_.push_back(shortcut);
    }
  }
}

// --- pointer, cursor, held input

void QtShell::SetCursor(CursorShape shape) {
  // The exit's reads show the busy cursor too: with the display gone, the toolkit is left
  // alone.
  if (DisplayGone()) return;
  switch (shape) {
    case CursorShape::Arrow:
      view_->setCursor(Qt::ArrowCursor);
      break;
    case CursorShape::Busy:
      view_->setCursor(Qt::BusyCursor);
      // The main thread blocks in a read next: the display must have the cursor now. Only
      // sent, not waited for: a pass of the toolkit here would end the process, before the
      // exit's writes, were the display to go in the meantime.
      FlushDisplayConnection();
      break;
    case CursorShape::Hidden:
      view_->setCursor(Qt::BlankCursor);
      break;
  }
}

Point QtShell::PointerPosition() const {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

void QtShell::WarpPointer(Point screen) { QCursor::setPos(screen.x, screen.y); }

// A Wayland compositor moves the pointer for no client (the toolkit warns at each try).
bool QtShell::CanWarpPointer() const { return !compositorAnswers_; }

void QtShell::NoteKey(Key key, bool down) {
  const auto it = std::find(heldKeys_.begin(), heldKeys_.end(), key);
  if (down && it == heldKeys_.end()) heldKeys_.push_back(key);
  if (!down && it != heldKeys_.end()) heldKeys_.erase(it);
}

HeldInput QtShell::QueryHeldInput() const {
  HeldInput held;
  held.buttons = TranslateButtons(QGuiApplication::mouseButtons());
  // Modifiers can be asked of the system; other keys are known only from our own events.
  for (Key key : heldKeys_) {
    if (key != Key::Control) held.keys.push_back(key);
  }
  if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
    held.keys.push_back(Key::Control);
  return held;
}

// --- full screen

bool QtShell::IsFullScreen() const {
  return compositorAnswers_ ? fullScreenRequests_.Wanted() : fullScreen_;
}

void QtShell::SetFullScreen(bool on) {
  if (compositorAnswers_) {
    CarryOut(fullScreenRequests_.Want(on, clock_.Milliseconds()));
    return;
  }
  SetX11FullScreen(on);
}

void QtShell::TakeFullScreenForm() {
  fullScreen_ = true;
  QVBoxLayout* layout = window_->Layout();
  layout->removeWidget(menuBar_);
  menuBar_->hide();
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  view_->setMinimumSize(0, 0);
  view_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window_->setMinimumSize(0, 0);
  window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  view_->SetDirect(false);
  view_->update();
}

// (Fitting the window puts the picture back to its way and repaints it.)
void QtShell::TakeWindowForm() {
  fullScreen_ = false;
  overlayShown_ = false;
  mnemonicReveal_ = false;
  QVBoxLayout* layout = window_->Layout();
  layout->insertWidget(0, menuBar_);
  menuBar_->show();
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FitWindow(false);
}

void QtShell::SetX11FullScreen(bool on) {
  if (on == fullScreen_) return;
  // The window keeps the keyboard it had; one left for another program does not take it back.
  const bool hadKeyboard = window_->isActiveWindow();
  if (on) {
    // The client's corner: move() would place the frame by the margins Qt knows at the time,
    // and on the way back from full screen it may not know the window manager's yet.
    savedPosition_ = window_->geometry().topLeft();
    // What the manager does now decides both the way into full screen and the way back.
    const X11WindowManagerAnswer manager = AskWindowManager();
    TakeFullScreenForm();
    // A window manager that does full screen lays the window over the screen itself, and a
    // window that is moved or resized by its program leaves that state: only where none
    // does (no manager, or one that does not list the state) does the window cover the
    // screen by its own geometry, and comes back to its corner's device pixel the same way.
    fullScreenByGeometry_ = !manager.doesFullScreen;
    savedCorner_ = fullScreenByGeometry_ ? manager.corner : std::nullopt;
    window_->showFullScreen();
    if (fullScreenByGeometry_) {
      if (const QScreen* screen = window_->screen()) window_->setGeometry(screen->geometry());
      // The screen's logical size, rounded, may be a device pixel more or less than it.
      X11PlaceWindow(window_->winId(), DeviceScreen());
    }
  } else {
    // The window manager that made the window full screen puts it back where it was itself
    // (placed by this program, it would be placed in logical pixels, which at some scales are
    // not where it was), and its frame as the size hints are when it leaves the state: the
    // window's size is fixed again first. Covered by geometry, the window is put back so.
    const bool managed = !fullScreenByGeometry_;
    if (!managed) window_->showNormal();
    TakeWindowForm();
    if (managed) {
      window_->showNormal();
    } else {
      window_->setGeometry(QRect(savedPosition_, window_->size()));
      if (savedCorner_) X11MoveWindow(window_->winId(), *savedCorner_);
    }
  }
  if (hadKeyboard) TakeKeyboard();
}

void QtShell::CarryOut(const FullScreenRequests::Steps& steps) {
  const bool hadKeyboard = window_->isActiveWindow();
  if (steps.layOut) {
    // Into full screen the form goes first: the compositor lays over the screen only a window
    // of no fixed size. Out of it the form comes with the compositor's answer, once the window
    // has left the state: a window sized in the state keeps that size when it leaves.
    if (*steps.layOut) {
      TakeFullScreenForm();
    } else {
      TakeWindowForm();
    }
  }
  if (steps.ask) {
    if (*steps.ask) {
      window_->showFullScreen();
    } else {
      window_->showNormal();
    }
    window_->WatchCompositorReports();  // (asked before the first Show, the window is new)
  }
  if (hadKeyboard && (steps.layOut || steps.ask)) TakeKeyboard();
  if (steps.programMustFollow) Post(ShellEvent::Simple(EventKind::FullScreenChanged));
}

void QtShell::CompositorReported(bool fullScreen) {
  CarryOut(fullScreenRequests_.Reported(fullScreen, clock_.Milliseconds()));
}

void QtShell::GiveUpLateAnswer() {
  if (!fullScreenRequests_.Awaiting()) return;
  const FullScreenRequests::Steps steps = fullScreenRequests_.Wait(clock_.Milliseconds());
  if (fullScreenRequests_.Awaiting()) return;
  // The toolkit took the state asked for as the window's; it goes back to the compositor's,
  // which asks nothing of a compositor that holds it already.
  const Qt::WindowStates states = window_->windowState() & ~Qt::WindowFullScreen;
  window_->setWindowState(fullScreenRequests_.ReportedState() ? states | Qt::WindowFullScreen
                                                              : states);
  CarryOut(steps);
}

X11WindowManagerAnswer QtShell::AskWindowManager() const {
  // Elsewhere the window's id would make it a native window for nothing.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  return X11AskWindowManager(window_->winId());
}

void QtShell::PlaceMenuOverlay() {
  menuBar_->setGeometry(0, 0, window_->width(), menuBar_->sizeHint().height());
  menuBar_->show();
  menuBar_->raise();
}

void QtShell::ShowMenuOverlay(bool shown) {
  if (!fullScreen_) return;
  overlayShown_ = shown;
  if (shown) {
    PlaceMenuOverlay();
  } else if (openMenus_ == 0 || !mnemonicReveal_) {
    menuBar_->hide();
  }
}

// --- desktop services

bool QtShell::OpenFolder(std::string_view path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(FromUtf8(path)));
}

void QtShell::InhibitScreenSaver(bool inhibit) {
  if (inhibit == screenSaverCookie_.has_value()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver", bus);
  if (!saver.isValid()) return;
  if (inhibit) {
    const QDBusReply<uint> cookie =
        saver.call("Inhibit", QStringLiteral("yomite"), QStringLiteral("playing"));
    if (cookie.isValid()) screenSaverCookie_ = cookie.value();
  } else {
    saver.call("UnInhibit", *screenSaverCookie_);
    screenSaverCookie_.reset();
  }
}

// --- the queue

void QtShell::SendPicture() { view_->SendDirect(); }

void QtShell::SetWayReport(std::function<void(std::string_view line)> report) {
  wayReport_ = std::move(report);
}

bool QtShell::DisplayGone() {
  if (!DisplayLost() && DisplayConnectionBroken()) LoseDisplay();
  return DisplayLost();
}

void QtShell::Pump() {
  // The toolkit ends the process at its next pass over a broken connection, before the
  // program's exit could write anything: with the display gone it is pumped no more.
  if (DisplayGone()) return;
  SendPicture();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (compositorAnswers_) GiveUpLateAnswer();
  SyncMenuBar();
}

void QtShell::Block(uint32_t milliseconds, bool) {
  // Qt's own input cannot wake this wait, so it sleeps in short slices between pumps.
  queue_.WaitForPost(std::min<uint32_t>(milliseconds, 5));
}

}  // namespace platform::qt
