// A game run with the built-in instruction and wait-mode handlers: modules from assembler
// source, the services faked, and ticks counted until something happens.
#pragma once

#include <functional>
#include <string>

#include "game/run_fixture.h"
#include "game/wait_modes.h"

namespace game_test {

struct ScriptRunFixture : RunFixture {
  ScriptRunFixture();
  ~ScriptRunFixture();
  // Writes "start" from the source and starts the game; false when it does not.
  bool StartScript(const std::string& source);
  // Ticks until `done` holds after a tick; the number of that tick (1 for the first), or 0
  // when it did not hold within `limit` ticks.
  int TicksUntil(const std::function<bool()>& done, int limit = 2000);
  // The newest window's revealed character count (-1 without a window).
  static int Revealed();
};

}  // namespace game_test
