// The reference every benchmark is read against: copying one 1280 x 960 32-bit frame.
#pragma once

#include <cstddef>

namespace bench {

// Bytes in one design frame of 32-bit pixels.
inline constexpr size_t kFrameBytes = size_t{1280} * 960 * 4;

}  // namespace bench
