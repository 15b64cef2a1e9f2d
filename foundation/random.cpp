// The engine's pseudo-random generator.
#include "foundation/random.h"

constinit uint32_t gRandomState = kRandomStartState;

void StepRandom() { gRandomState = gRandomState * kRandomMultiplier - kRandomAddend; }

uint32_t NextRandom() {
  StepRandom();
  return gRandomState;
}

int32_t Random(int32_t n) {
  if (n <= 0) {
    StepRandom();
    return 0;
  }
  return static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(n)));
}

uint32_t RandomBelow(uint32_t n) {
  StepRandom();
  // The upper half of n * state is below n because the state is below 2^32.
  const uint64_t product = uint64_t{n} * gRandomState;
  return static_cast<uint32_t>(product >> 32);
}
