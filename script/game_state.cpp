// The run-wide game-state record. A constant-initialised aggregate, so no static
// construction order is involved.
#include "script/game_state.h"

TGameState gGameState;
