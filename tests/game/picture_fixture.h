// Pictures for the game tests: a single-colour .sg file.
#pragma once

#include <cstdint>
#include <vector>

namespace game_test {

// A width x height picture of one opaque colour, given as 0xRRGGBB.
std::vector<uint8_t> SolidPicture(int width, int height, uint32_t rgb);

}  // namespace game_test
