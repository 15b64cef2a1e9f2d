#include "platform/qt/x11_connection.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QString>
#include <utility>

namespace platform::qt {

namespace {

// The watch that handles the toolkit's messages now, and the handler it took over from.
X11BreakWatch* watch = nullptr;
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
  watch = this;
  watchBefore = qInstallMessageHandler(&X11BreakWatch::Handle);
}

X11BreakWatch::~X11BreakWatch() {
  qInstallMessageHandler(watchBefore);
  watch = nullptr;
}

void X11BreakWatch::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Both of the toolkit's words for it: its own pass over the events ("(error N)"), and its
  // handler of the X library's input and output errors (": I/O error (code N)").
  if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) &&
      watch != nullptr) {
    watch->broken_();
    return;
  }
  // (The toolkit answers its own handler when none was installed before.)
  if (watchBefore != nullptr) watchBefore(type, context, text);
}

}  // namespace platform::qt
