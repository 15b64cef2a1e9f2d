// The user glyph "＠": the program's own 48 x 48 picture, drawn in code.
#pragma once

#include <string_view>

class TImage;

// "＠" in CP932, the character every text layer draws with the picture.
inline constexpr std::string_view kUserGlyphCharacter = "\x81\x97";
inline constexpr int kUserGlyphSize = 48;

// An opaque white at-sign on transparency.
TImage MakeUserGlyphPicture();
