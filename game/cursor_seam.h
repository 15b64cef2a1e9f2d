// The cursors the game asks for: the shell installs what shows them (arrow and the pointer
// kinds), so the game never calls up into the shell.
#pragma once

#include <functional>

struct TCursorHooks {
  std::function<void()> arrow;
  // Pointer kind 0-3: 0 and 1 the scene's scroll mode, 2 a message-window link.
  std::function<void(int kind)> pointer;
};

// Empty hooks (the default) drop every request.
void SetCursorHooks(TCursorHooks hooks);
void ResetCursorHooks();

// The game asks every tick, mostly for the cursor it asked for before; each request is
// handed to the hook as it comes (the file layer's busy cursor may have shown in between),
// and the shell's side makes a request for the cursor already shown cost nothing.
void SetArrowCursor();
void SetPointerCursor(int kind);
