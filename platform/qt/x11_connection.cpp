#include "platform/qt/x11_connection.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

namespace platform::qt {

namespace {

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

}  // namespace platform::qt
