#include "platform/qt/display_connection.h"

#include <unistd.h>
#include <wayland-client-core.h>

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qpa/qplatformnativeinterface.h>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform::qt {

namespace {

// The watches alive, the newest last (a test makes a shell before the last one goes; the
// program keeps one of its own past the shell's), and the handler they took over from while
// any lives.
std::vector<DisplayBreakWatch*> watches;
QtMessageHandler watchBefore = nullptr;
// The thread the watches were made on, the program's own.
std::thread::id watchingThread;

// The status the program ended with, once it has, for the toolkit threads held till then.
std::mutex endMutex;
std::condition_variable endKnown;
std::optional<int> endStatus;

[[noreturn]] void HoldUntilTheProgramEnds() {
  std::unique_lock<std::mutex> lock(endMutex);
  endKnown.wait(lock, [] { return endStatus.has_value(); });
  _exit(*endStatus);
}

// The toolkit's words for a connection it is about to end the process over: X11's in its own
// pass over the events ("(error N)") and in its handler of the X library's input and output
// errors (": I/O error (code N)"); Wayland's for a compositor that went away, and for any other
// fatal error of the connection.
constexpr std::array kBreakWords = {
    QLatin1String("The X11 connection broke"),
    QLatin1String("The Wayland connection broke"),
    QLatin1String("The Wayland connection experienced a fatal error"),
};

xcb_connection_t* ToolkitConnection() {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Null off Wayland.
wl_display* ToolkitWaylandDisplay() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("wayland")) return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                : nullptr;
}

bool IsBreakWord(const QString& text) {
  return std::any_of(kBreakWords.begin(), kBreakWords.end(),
                     [&text](QLatin1String words) { return text.startsWith(words); });
}

}  // namespace

xcb_connection_t* X11Connection() {
  xcb_connection_t* connection = ToolkitConnection();
  return connection != nullptr && xcb_connection_has_error(connection) == 0 ? connection : nullptr;
}

bool X11ConnectionBroken() {
  xcb_connection_t* connection = ToolkitConnection();
  return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

bool DisplayConnectionBroken() {
  if (X11ConnectionBroken()) return true;
  wl_display* wayland = ToolkitWaylandDisplay();
  return wayland != nullptr && wl_display_get_error(wayland) != 0;
}

void FlushDisplayConnection() {
  if (xcb_connection_t* x11 = X11Connection()) xcb_flush(x11);
  // (A flush over a connection that has failed answers -1 and does nothing else.)
  if (wl_display* wayland = ToolkitWaylandDisplay()) wl_display_flush(wayland);
}

DisplayBreakWatch::DisplayBreakWatch(std::function<void()> broken) : broken_(std::move(broken)) {
  if (watches.empty()) watchBefore = qInstallMessageHandler(&DisplayBreakWatch::Handle);
  watches.push_back(this);
  watchingThread = std::this_thread::get_id();
}

DisplayBreakWatch::~DisplayBreakWatch() {
  watches.erase(std::find(watches.begin(), watches.end(), this));
  if (watches.empty()) qInstallMessageHandler(watchBefore);
}

void DisplayBreakWatch::Handle(QtMsgType type, const QMessageLogContext& context,
                               const QString& text) {
  if (type == QtWarningMsg && IsBreakWord(text) && !watches.empty()) {
    if (std::this_thread::get_id() != watchingThread) HoldUntilTheProgramEnds();
    watches.back()->broken_();
    return;
  }
  // (The toolkit answers its own handler when none was installed before.)
  if (watchBefore != nullptr) watchBefore(type, context, text);
}

void EndHeldBreaks(int status) {
  const std::lock_guard<std::mutex> lock(endMutex);
  endStatus = status;
  endKnown.notify_all();
}

}  // namespace platform::qt
