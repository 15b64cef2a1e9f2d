// The application's connection to the X server, as the toolkit opened it.
#pragma once

#include <xcb/xcb.h>

#include <QtGlobal>
#include <functional>

namespace platform::qt {

// Null when the application does not run on X11 or its connection has failed.
xcb_connection_t* X11Connection();
// Whether the application runs on X11 and its connection has failed (the server went away):
// the toolkit ends the process at its next pass over the connection.
bool X11ConnectionBroken();

// While it lives, the toolkit's word that its X11 connection broke, after which it ends the
// process (in its pass over the events, or in the X library's handler of a broken
// connection), runs `broken` instead of being said; every other message is said as before.
// Where several live, the newest is the one that runs.
class X11BreakWatch {
 public:
  explicit X11BreakWatch(std::function<void()> broken);
  ~X11BreakWatch();
  X11BreakWatch(const X11BreakWatch&) = delete;
  X11BreakWatch& operator=(const X11BreakWatch&) = delete;

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
  std::function<void()> broken_;
};

}  // namespace platform::qt
