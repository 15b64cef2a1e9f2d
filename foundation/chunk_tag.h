// The four-letter tags of the program's chunked files ("fPK ", "cLST", ...) as the
// little-endian u32 that opens each file and chunk, and the head of tag and size.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/bounded_reader.h"

constexpr uint32_t ChunkTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
         uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

// The tag and the size that begin every chunked file and every chunk in it.
struct ChunkHead {
  uint32_t tag = 0;
  uint32_t size = 0;
};

// The head at the start of the bytes; zero fields where fewer than 8 bytes are given.
inline ChunkHead ReadChunkHead(std::span<const uint8_t> bytes) {
  BoundedReader reader(bytes);
  const uint32_t tag = reader.U32();
  return {tag, reader.U32()};
}
