// The four-letter tags of the program's chunked files ("fPK ", "cLST", ...) as the
// little-endian u32 that opens each file and chunk.
#pragma once

#include <cstdint>

constexpr uint32_t ChunkTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
         uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}
