// Chooses the headless display and SDL's dummy sound driver for a test program started by
// hand, unless whoever started it chose otherwise; ctest sets the same on every test.
#pragma once

#include <cstdlib>

namespace test_support {

inline bool UseHeadlessDevices() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}

}  // namespace test_support
