// Pictures the scene tests load and paint: single-colour .sg files and captured slots.
#pragma once

#include <cstdint>
#include <vector>

class TOstrel;

namespace game_test {

// An .sg file of one opaque colour (0xRRGGBB), plain storage.
std::vector<uint8_t> SolidPicture(int width, int height, uint32_t rgb);
// The slot holds the whole screen filled with the colour, as a capture; the list starts
// again black.
void PaintSlot(TOstrel& renderer, int slot, int rgb);

}  // namespace game_test
