/*
 * Converts script texts and names between their written UTF-8 form with backslash escapes and
 * their stored CP932 form. Both encoders share Walk, which cuts the input into plain runs and
 * escapes and hands each to the caller's function; texts become 16-bit cells, names become bytes.
 * The writers go the other way and fall back to hex escapes for what has no plain form. One bad
 * escape or character makes a whole encoding fail.
 */
#include "tools/script_text.h"

#include <cstdio>

#include "foundation/library/cp932.h"

namespace tools {

namespace {

// The gap from 0xA0 to 0xDF is left out because CP932 has its single-byte katakana there.
bool IsLeadByte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

std::optional<uint32_t> Hex(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) {
    // Takes four bits per digit, so callers pass at most eight digits; here they pass two or four.
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// The byte sits in the high half over a zero low half: 'A' is 0x4100.
uint16_t SingleByteCell(uint8_t byte) { return static_cast<uint16_t>(byte << 8); }
// A low half of 0xFF marks a control cell: 'n' is 0x6EFF.
uint16_t ControlCode(uint8_t code) { return static_cast<uint16_t>(0xFF | (code << 8)); }

bool AppendCp932Cells(std::vector<uint16_t>& cells, std::string_view utf8) {
  const auto bytes = duzaz::Utf8ToCp932(utf8);
  if (!bytes) {
    return false;
  }
  for (size_t i = 0; i < bytes->size(); ++i) {
    const auto byte = static_cast<uint8_t>((*bytes)[i]);
    if (IsLeadByte(byte) && i + 1 < bytes->size()) {
      // The lead byte goes into the low half, so the bytes 82 A0 become 0xA082. The increment
      // inside the expression consumes the second byte.
      cells.push_back(static_cast<uint16_t>(byte | (static_cast<uint8_t>((*bytes)[++i]) << 8)));
    } else {
      cells.push_back(SingleByteCell(byte));
    }
  }
  return true;
}

// Splits written text into UTF-8 runs and escapes; `escape` handles the text after a
// backslash and returns how many characters it used (0: unknown).
template <typename Escape, typename Plain>
bool Walk(std::string_view written, Escape escape, Plain plain) {
  size_t run = 0;
  for (size_t i = 0; i < written.size();) {
    // A bytewise search is enough, since UTF-8 has no backslash byte inside a longer character; in
    // CP932 it can be a second byte.
    if (written[i] != '\\') {
      ++i;
      continue;
    }
    // The text before the escape is stored first to keep the order. The run can be empty, as
    // between two escapes.
    if (!plain(written.substr(run, i - run))) {
      return false;
    }
    const size_t used = escape(written.substr(i + 1));
    if (used == 0) {
      return false;
    }
    i += 1 + used;
    run = i;
  }
  return plain(written.substr(run));
}

std::string HexByte(const char* prefix, uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
  return text;
}

}  // namespace

std::optional<std::vector<uint16_t>> EncodeTextCells(std::string_view written) {
  std::vector<uint16_t> cells;
  const auto escape = [&cells](std::string_view rest) -> size_t {
    if (rest.empty()) {
      return 0;
    }
    const char c = rest[0];
    if (c == 'n' || c == 'N' || c == 's' || c == 'S' || (c >= '0' && c <= '9') || c == '\\') {
      cells.push_back(ControlCode(static_cast<uint8_t>(c)));
      return 1;
    }
    if (c == '"') {
      cells.push_back(SingleByteCell('"'));
      return 1;
    }
    const size_t digits = c == 'w' ? 4 : 2;
    if ((c != 'x' && c != 'c' && c != 'w') || rest.size() < 1 + digits) {
      return 0;
    }
    const auto value = Hex(rest.substr(1, digits));
    if (!value) {
      return 0;
    }
    // So \x41 gives 0x4100, \c0A gives 0x0AFF and \w82A0 gives 0x82A0.
    cells.push_back(c == 'x'   ? SingleByteCell(static_cast<uint8_t>(*value))
                    : c == 'c' ? ControlCode(static_cast<uint8_t>(*value))
                               : static_cast<uint16_t>(*value));
    return 1 + digits;
  };
  const auto plain = [&cells](std::string_view run) { return AppendCp932Cells(cells, run); };
  if (!Walk(written, escape, plain)) {
    return std::nullopt;
  }
  return cells;
}

std::string WriteTextCells(std::span<const uint16_t> cells) {
  std::string out;
  for (uint16_t cell : cells) {
    if (cell == 0) {
      break;
    }
    const auto low = static_cast<uint8_t>(cell);
    const auto high = static_cast<uint8_t>(cell >> 8);
    if (low == 0xFF) {
      // Must name the same codes as the short escapes in EncodeTextCells, or the output would not
      // read back.
      const bool named = high == 'n' || high == 'N' || high == 's' || high == 'S' ||
                         (high >= '0' && high <= '9') || high == '\\';
      out += named ? std::string{'\\', static_cast<char>(high)} : HexByte("\\c", high, 2);
    } else if (low == 0) {
      if (high == '"') {
        out += "\\\"";
      } else if (high >= 0x20 && high < 0x7F && high != '\\') {
        out += static_cast<char>(high);
      } else if (auto utf8 = duzaz::Cp932ToUtf8(std::string(1, static_cast<char>(high)));
                 utf8 && high >= 0xA1 && high <= 0xDF) {
        out += *utf8;
      } else {
        out += HexByte("\\x", high, 2);
      }
    } else if (auto utf8 =
                   duzaz::Cp932ToUtf8(std::string{static_cast<char>(low), static_cast<char>(high)});
               utf8 && IsLeadByte(low)) {
      out += *utf8;
    } else {
      // Any other cell keeps its exact value in hex, so nothing is lost.
      out += HexByte("\\w", cell, 4);
    }
  }
  return out;
}

std::optional<std::string> EncodeName(std::string_view written) {
  std::string name;
  const auto escape = [&name](std::string_view rest) -> size_t {
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '"')) {
      name += rest[0];
      return 1;
    }
    if (rest.size() >= 3 && rest[0] == 'x') {
      if (const auto value = Hex(rest.substr(1, 2))) {
        name += static_cast<char>(*value);
        return 3;
      }
    }
    return 0;
  };
  const auto plain = [&name](std::string_view run) {
    const auto bytes = duzaz::Utf8ToCp932(run);
    if (bytes) {
      name += *bytes;
    }
    return bytes.has_value();
  };
  if (!Walk(written, escape, plain)) {
    return std::nullopt;
  }
  return name;
}

std::string WriteName(std::string_view cp932) {
  std::string out;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const auto byte = static_cast<uint8_t>(cp932[i]);
    const size_t width = IsLeadByte(byte) && i + 1 < cp932.size() ? 2 : 1;
    const auto utf8 = byte >= 0x80 ? duzaz::Cp932ToUtf8(cp932.substr(i, width)) : std::nullopt;
    // Second bytes are skipped together with their lead byte below, so a 0x5C that belongs to a
    // double-byte character is not escaped.
    if (byte == '\\' || byte == '"') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else if (utf8) {
      out += *utf8;
      i += width - 1;
    } else {
      // Writes one byte and does not skip the next, which is then judged on its own.
      out += HexByte("\\x", byte, 2);
    }
  }
  return out;
}

}  // namespace tools
