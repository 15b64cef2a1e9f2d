// Linear gains and pans turned into the sound device's hundredths of a decibel.
#pragma once

#include <cstdint>

namespace sound {

// A linear gain as a buffer volume: 40 x log10(gain) dB, so 0.5 gives -1204. Gains of 1
// and above give 0; gains of 0 or less, and NaN, give silence (-10000).
int32_t LinearVolumeToHundredths(float gain);
// Decibels as a buffer volume, truncated and clamped to -10000..0.
int32_t DecibelsToHundredths(float decibels);
// A stream pan in -1..1 (negative to the left) as a buffer pan: 0.5 gives 602, -0.5 gives
// -602 and |p| >= 1 gives -10000 or 10000.
int32_t StreamPanToHundredths(float pan);
// A bank voice's pan: p x 10000 as the single-precision arithmetic of the banks gives it.
int32_t BankPanToHundredths(float pan);

}  // namespace sound
