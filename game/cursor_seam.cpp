// The cursor requests of the game, handed to the shell's hooks.
#include "game/cursor_seam.h"

#include <utility>

namespace {

TCursorHooks& Hooks() {
  static TCursorHooks hooks;
  return hooks;
}

}  // namespace

void SetCursorHooks(TCursorHooks hooks) { Hooks() = std::move(hooks); }
void ResetCursorHooks() { Hooks() = TCursorHooks{}; }

void SetArrowCursor() {
  if (Hooks().arrow) Hooks().arrow();
}

void SetPointerCursor(int kind) {
  if (Hooks().pointer) Hooks().pointer(kind);
}
