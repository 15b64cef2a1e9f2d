// The built-in handlers that fill the interpreter's dispatch tables: one list per family of
// instructions and wait modes.
#pragma once

#include <cstdint>
#include <span>

#include "game/interpreter.h"

struct TOpcodeHandler {
  uint16_t Opcode;
  TInstructionHandler Handler;
};
struct TWaitModeHandler {
  int32_t Mode;
  TWaitHandler Handler;
};

// Messages, jumps, calls and returns, variables, the mode switches, push and pop.
std::span<const TOpcodeHandler> TextAndFlowInstructions();
// Music, environment sounds and sound effects, and the sound waits.
std::span<const TOpcodeHandler> SoundInstructions();
// Backgrounds, sprites, effect layers, background animations and the viewport.
std::span<const TOpcodeHandler> SceneInstructions();
// Screen effects, timers, movies, captures and the extras' unlock state.
std::span<const TOpcodeHandler> SystemInstructions();
// The choice instructions and the choice menu's two waits (game/choice_menu.cpp).
std::span<const TOpcodeHandler> ChoiceInstructions();
std::span<const TWaitModeHandler> ChoiceWaits();
// The scene transitions' start and drawing.
std::span<const TWaitModeHandler> TransitionWaits();
// Timers, the sound wait, the text waits and the effect, title and movie waits.
std::span<const TWaitModeHandler> WaitModeHandlers();
