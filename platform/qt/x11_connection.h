// The application's connection to the X server, as the toolkit opened it.
#pragma once

#include <xcb/xcb.h>

namespace platform::qt {

// Null when the application does not run on X11 or its connection has failed.
xcb_connection_t* X11Connection();
// Whether the application runs on X11 and its connection has failed (the server went away):
// the toolkit ends the process at its next pass over the connection.
bool X11ConnectionBroken();

}  // namespace platform::qt
