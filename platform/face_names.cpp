/*
 * Reduces a face name to a comparable key and looks that key up in a small table of Windows Gothic
 * names to learn the pitch asked for. WindowsGothicPitch folds its argument through FoldFaceName,
 * which decodes one character at a time, adjusts it and encodes it again. The functions share no
 * state, and bytes that cannot be decoded pass through unchanged.
 */
#include "platform/face_names.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

// Decodes one UTF-8 sequence at `at`; malformed bytes come back one at a time as
// themselves so that folding never loses them.
char32_t DecodeAt(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  // The lead byte of a four-byte sequence also gets length 0, so such a character comes back byte
  // by byte and is copied through raw.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return lead;
  }
  char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return lead;
    }
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string FoldFaceName(std::string_view face) {
  std::string folded;
  for (size_t at = 0; at < face.size();) {
    const size_t start = at;
    char32_t c = DecodeAt(face, at);
    if (at - start == 1 && c >= 0x80) {  // a stray byte: keep it as it was
      folded += face[start];
      continue;
    }
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII
    if (c == U' ' || c == U'\u3000') continue;
    // Runs after the full-width step so that both forms meet here: U+FF2D becomes 0x4D, then 0x6D,
    // the letter m.
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    AppendUtf8(folded, c);
  }
  return folded;
}

std::optional<FacePitch> WindowsGothicPitch(std::string_view face) {
  struct Alias {
    std::string_view folded;
    FacePitch pitch;
  };
  // Keys must be spelled as FoldFaceName returns them, lower-case and without spaces, or the
  // comparison below cannot match.
  static constexpr std::array kAliases{
      Alias{"", FacePitch::kFixed},
      Alias{"msgothic", FacePitch::kFixed},
      Alias{"ms\u30B4\u30B7\u30C3\u30AF", FacePitch::kFixed},  // ＭＳ ゴシック
      Alias{"mspgothic", FacePitch::kProportional},
      Alias{"msp\u30B4\u30B7\u30C3\u30AF", FacePitch::kProportional},  // ＭＳ Ｐゴシック
      Alias{"msuigothic", FacePitch::kProportional},
  };
  const std::string folded = FoldFaceName(face);
  for (const Alias& alias : kAliases) {
    if (folded == alias.folded) return alias.pitch;
  }
  return std::nullopt;
}

}  // namespace platform
