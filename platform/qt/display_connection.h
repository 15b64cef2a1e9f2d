// The application's connection to its display (the X server or the Wayland compositor), as
// the toolkit opened it, and the watch on the toolkit's word that it broke.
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
// The same for either display: the X server's connection, or the Wayland compositor's
// (whose plugin ends the process at its next pass over the failed connection too).
bool DisplayConnectionBroken();
// Sends what the toolkit has asked of the display so far, now, without reading anything from
// it and without a pass of the toolkit's own: where the display has gone, it only fails.
void FlushDisplayConnection();

// While it lives, the toolkit's word that its connection to the display broke, after which
// it ends the process, runs `broken` instead of being said; every other message is said as
// before. Its words for X11 (in its pass over the events, or in the X library's handler of
// a broken connection) and for Wayland (a compositor gone, or any other fatal error of the
// connection) are taken. Where several live, the newest is the one that runs.
//
// Only the thread that made the watches runs `broken`. The toolkit's word from one of its
// own threads (Wayland's reader of the connection) is held there, so that it does not end
// the process under the program's exit: the program's own thread finds the connection
// failed before its next pass of the toolkit and ends in order; the held thread then ends
// the process with the status given to EndHeldBreaks.
class DisplayBreakWatch {
 public:
  explicit DisplayBreakWatch(std::function<void()> broken);
  ~DisplayBreakWatch();
  DisplayBreakWatch(const DisplayBreakWatch&) = delete;
  DisplayBreakWatch& operator=(const DisplayBreakWatch&) = delete;

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
  std::function<void()> broken_;
};

// The program has ended with `status`, its writes made and its line said: a toolkit thread
// held over a broken connection ends the process with it now, and one that comes to it later
// at once.
void EndHeldBreaks(int status);

}  // namespace platform::qt
