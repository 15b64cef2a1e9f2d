// Script texts for the game tests, written as the assembler writes them (UTF-8 with the
// control escapes) and encoded by the tools' cell writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/formatted_text.h"

namespace game_test {

// The cells of a written text; fails the test when the text does not encode.
std::vector<uint16_t> Cells(std::string_view written);
// CP932 of a UTF-8 text.
std::string Sjis(std::string_view utf8);
// UTF-8 of CP932 bytes.
std::string Utf8(std::string_view cp932);
// The laid-out lines as written text, joined by "|".
std::string LaidOutLines(const TFormattedText& text);

}  // namespace game_test
