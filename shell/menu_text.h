// Texts from game data made fit for a menu item or a dialog: CP932 to UTF-8, forgivingly.
#pragma once

#include <string>
#include <string_view>

// Bytes that are not CP932 become U+FFFD, each on its own; control characters become spaces.
std::string LenientUtf8(std::string_view cp932);
// LenientUtf8 with every "&" doubled, so that data never makes a mnemonic.
std::string MenuCaptionText(std::string_view cp932);
