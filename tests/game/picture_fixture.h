// Pictures the scene tests load and paint: single-colour .sg files and captured slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TGraphicComponent;
class TOstrel;

namespace game_test {

// An .sg file of one opaque colour (0xRRGGBB), plain storage.
std::vector<uint8_t> SolidPicture(int width, int height, uint32_t rgb);
// The slot holds the whole screen filled with the colour, as a capture; the list starts
// again black.
void PaintSlot(TOstrel& renderer, int slot, int rgb);
// A character of "p.sg" with an idle sequence, a blink ("MEPACHI") and one mouth movement
// ("KUCHIPAKU-ABC").
std::vector<uint8_t> CharacterAnimation();
// `count` sprites of the scene's single background, each that character ("face").
void LoadCharacters(TOstrel& renderer, TGraphicComponent& scene, int count);
// The sequence a sprite plays ("" for the idle one).
std::string SequenceOf(TGraphicComponent& scene, int sprite);

}  // namespace game_test
