#include "platform/qt/x11_connection.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace platform::qt {

namespace {

// The watches alive, the newest last (a test makes a shell before the last one goes), and
// the handler they took over from while any lives.
std::vector<X11BreakWatch*> watches;
QtMessageHandler watchBefore = nullptr;

xcb_connection_t* ToolkitConnection() {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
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

X11BreakWatch::X11BreakWatch(std::function<void()> broken) : broken_(std::move(broken)) {
  if (watches.empty()) watchBefore = qInstallMessageHandler(&X11BreakWatch::Handle);
  watches.push_back(this);
}

X11BreakWatch::~X11BreakWatch() {
  watches.erase(std::find(watches.begin(), watches.end(), this));
  if (watches.empty()) qInstallMessageHandler(watchBefore);
}

void X11BreakWatch::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Both of the toolkit's words for it: its own pass over the events ("(error N)"), and its
  // handler of the X library's input and output errors (": I/O error (code N)").
  if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) &&
      !watches.empty()) {
    watches.back()->broken_();
    return;
  }
  // (The toolkit answers its own handler when none was installed before.)
  if (watchBefore != nullptr) watchBefore(type, context, text);
}

}  // namespace platform::qt
