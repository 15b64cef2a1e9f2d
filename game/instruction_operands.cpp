// Operand helpers of the scene, sound and system instructions.
#include "game/instruction_operands.h"

#include "game/game_objects.h"
#include "game/message_window.h"
#include "game/read_messages.h"

std::string OperandName(const TScriptInstruction& instruction, size_t at) {
  if (instruction.IsDefault(at)) return {};
  const auto name = Game().ScriptSystem.NameAt(instruction.U32(at));
  // The name is copied, so the caller's string does not depend on the name table staying loaded.
  return name ? std::string(*name) : std::string();
}

int32_t DurationTicks(float seconds) {
  const int32_t ticks = SecondsToTicks(seconds);
  // At 30 ticks a second, -0.5 seconds converts to -15 and comes back as 0.
  return ticks < 0 ? 0 : ticks;
}

// Passes the tick's no-wait byte along, where RunShownWindowActions passes nullptr to ask without
// touching it.
bool IsSkipping(TTick& tick) { return IsSkipping(tick.settings, tick.noWait); }

void ClearWindows() { ClearMessageWindows(Game().ScriptSystem.Locals()); }
