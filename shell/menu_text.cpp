// Forgiving conversion of data texts: a damaged caption still shows, with what can be read.
#include "shell/menu_text.h"

#include "foundation/library/cp932.h"
#include "graphics/text_layer.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// One character's bytes from position i: a lead byte with its trail, or one byte.
std::string_view CharacterAt(std::string_view text, size_t i) {
  const bool pair = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
  return text.substr(i, pair ? 2 : 1);
}

void AppendCharacter(std::string& out, std::string_view character) {
  if (character.size() == 1 && IsControl(static_cast<unsigned char>(character[0]))) {
    out += ' ';
    return;
  }
  if (const auto utf8 = duzaz::Cp932ToUtf8(character)) {
    out += *utf8;
    return;
  }
  // A lead byte with a trail that does not belong to it: the lead alone is damaged.
  out += kReplacement;
  if (character.size() == 2) AppendCharacter(out, character.substr(1));
}

}  // namespace

std::string LenientUtf8(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 2);
  for (size_t i = 0; i < cp932.size();) {
    const std::string_view character = CharacterAt(cp932, i);
    AppendCharacter(out, character);
    i += character.size();
  }
  return out;
}

std::string MenuCaptionText(std::string_view cp932) {
  std::string out;
  for (const char c : LenientUtf8(cp932)) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}
