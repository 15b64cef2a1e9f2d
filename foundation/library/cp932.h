// The CP932 (Shift-JIS) codec: the game's narrow text to UTF-16 and UTF-8 and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duzaz {

// Every conversion is strict: a byte sequence that is not CP932, an incomplete character at
// the end, or a character with no form in the target gives std::nullopt. The locale plays no
// part. Each thread keeps its own converters open, so a call costs no set-up.
std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932);
std::optional<std::string> Utf16ToCp932(std::u16string_view utf16);
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

}  // namespace duzaz
