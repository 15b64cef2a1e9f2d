// Temporary stand-ins until the string and error libraries land (removed at merge).
#pragma once
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pending {

// Converts text between CP932 and UTF-8 through iconv, and changes ASCII case directly on CP932
// bytes. Each conversion opens and closes its own descriptor, so calls share no state. Input that
// iconv rejects gives std::nullopt, while a case change keeps the length.
inline std::optional<std::string> Convert(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  // One CP932 byte can become three in UTF-8 (half-width katakana), so this room lets a single
  // iconv call finish.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}
inline std::optional<std::string> Cp932ToUtf8(std::string_view t) { return Convert("UTF-8", "CP932", t); }
inline std::optional<std::string> Utf8ToCp932(std::string_view t) { return Convert("CP932", "UTF-8", t); }

inline bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline std::string ChangeCase(std::string_view t, bool upper) {
  std::string out(t);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(out[i]);
    // A trail byte can look like a letter: in 0x83 0x41 the second equals 'A', so the extra step
    // skips it.
    if (IsLead(b)) { ++i; continue; }
    if (upper && b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 32);
    if (!upper && b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 32);
  }
  return out;
}
inline std::string ToUpper(std::string_view t) { return ChangeCase(t, true); }
inline std::string ToLower(std::string_view t) { return ChangeCase(t, false); }

}  // namespace pending

