// The game's voiced characters: whose voice a voice file is (its name holds the character's
// key) and the names the voice menu shows (CP932). Rows 0 and 1 are the two voiced
// characters; the third row has no name and so stands for no one.
#pragma once

#include <span>

#include "game/voices.h"

inline constexpr TVoiceCharacter kGameVoiceCharacters[kVoiceCharacterRows] = {
    {"\x83\x41\x83\x49\x83\x43", "aoi", 0},  // アオイ
    {"\x83\x8C\x83\x93", "ren", 1},          // レン
    {nullptr, nullptr, 2},
};
