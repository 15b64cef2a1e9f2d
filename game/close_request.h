// The window's close request as the quit instruction makes it: the shell installs the call
// that asks its window to close (the Exit dialog asks the player first); until then the
// request goes nowhere.
#pragma once

#include <functional>

// Installs the call; an empty one goes back to doing nothing.
void SetPostCloseRequest(std::function<void()> post);
void ResetPostCloseRequest();

// Asks the window to close; the game goes on until it does.
void PostCloseRequest();
