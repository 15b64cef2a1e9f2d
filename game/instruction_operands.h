// Operand helpers the scene, sound and system instructions share: names from the module's
// name table, seconds as ticks, and the skip and effect switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/interpreter.h"
#include "graphics/display_parameters.h"
#include "script/script_instruction.h"

// The name at the operand's name-table offset; empty for -1 or an offset that leads nowhere.
std::string OperandName(const TScriptInstruction& instruction, size_t at);
// Seconds as ticks at 30 a second; a negative duration counts as 0 (the change happens at
// once).
int32_t DurationTicks(float seconds);
// Skip mode passes the current instruction (with SkipSpeed 0 it sets the no-wait byte).
bool IsSkipping(TTick& tick);
// Message windows cleared as the locals say.
void ClearWindows();
// The display parameters of a 32-byte filter block at `at`: each -1 field its default;
// tone on when any tone field is given, gamma when any exponent is.
TDisplayParameters FilterBlockParameters(const TScriptInstruction& instruction, size_t at);
// Bank b + 1 of an effect-bank operand, counted without wrapping: bank 0 (system sounds)
// and banks past the manager's are out of reach.
std::optional<int> EffectBankOf(int bankCount, uint32_t index);
