// Captions from save files and names from the game data as the menu shows them: any bytes
// give valid UTF-8 without control characters, and no lone "&" that would make a mnemonic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/library/cp932.h"
#include "shell/menu_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string caption = MenuCaptionText(bytes);
  size_t ampersands = 0;
  for (const char c : caption) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) std::abort();
    if (c == '&') {
      ++ampersands;
    } else {
      if (ampersands % 2 != 0) std::abort();
      ampersands = 0;
    }
  }
  if (ampersands % 2 != 0) std::abort();
  if (const auto strict = duzaz::Cp932ToUtf8(bytes)) {
    // Text that converts strictly and holds no control character or "&" comes out as is.
    if (strict->find_first_of(std::string("&\x7f", 2)) == std::string::npos &&
        std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x20; }) &&
        caption != *strict) {
      std::abort();
    }
  }
  return 0;
}
