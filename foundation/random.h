// The engine's pseudo-random generator: stepped once per tick, drawn by the script and
// the scene, and the source of the save files' scramble seeds.
#pragma once

#include <cstdint>

// A full-period linear congruential step, x * multiplier - addend modulo 2^32: the
// multiplier is 1 mod 4 and the addend odd, so every 32-bit state is visited.
inline constexpr uint32_t kRandomMultiplier = 0x0019660Du;
inline constexpr uint32_t kRandomAddend = 0x3C6EF35Fu;
inline constexpr uint32_t kRandomStartState = 0x9E3779B9u;

static_assert(kRandomMultiplier % 4 == 1 && kRandomAddend % 2 == 1);

// The generator's state. It lives for the whole process and the game never resets it, so
// a run's numbers depend only on how many steps were taken; tests set it to a known value.
extern uint32_t gRandomState;

void StepRandom();
// Steps, then returns the new state.
uint32_t NextRandom();
// Steps, then returns a number from 0 to n - 1; 0 when n is 0 or negative (the script
// can hand in any operand).
int32_t Random(int32_t n);
// Steps, then returns a number from 0 to n - 1 for an unsigned bound; 0 when n is 0.
uint32_t RandomBelow(uint32_t n);
