// Writes compiled script modules ("fORV" files) from their parts, with the chunk layout
// exposed so tests can damage one field at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools {

struct ModuleParts {
  std::vector<uint8_t> texts;  // the text payload: 16-bit cells, texts ended by a 0 cell
  std::vector<uint8_t> names;  // the name payload: NUL-terminated Shift-JIS names
  std::vector<uint8_t> code;
  std::vector<uint32_t> messages;  // entry n: the code offset of the instruction of message n
  uint32_t uniqueId = 1;
  uint32_t textSeed = 0x5EED7E47;
  uint32_t nameSeed = 0x4E414D45;
  uint32_t codeSeed = 0x0C0DE5EE;
  // Whole chunks (see WriteChunk) placed before and after the three chunks.
  std::vector<std::vector<uint8_t>> leadingChunks;
  std::vector<std::vector<uint8_t>> trailingChunks;
};

// The file and the file offsets of its three chunks.
struct ModuleImage {
  std::vector<uint8_t> bytes;
  uint32_t textChunk = 0;
  uint32_t namesChunk = 0;
  uint32_t codeChunk = 0;
};

// A chunk: the four-letter tag, its size, the head size (12 + the extra head fields), the
// extra head fields as u32 words, then the payload scrambled with `seed` (0 leaves it as it is).
std::vector<uint8_t> WriteChunk(std::string_view tag, std::span<const uint32_t> headFields,
                                std::span<const uint8_t> payload, uint32_t seed);

// The texts chunk, the names chunk and the code chunk (code followed by the message table),
// in that order, after any leading chunks and before any trailing ones.
ModuleImage WriteModule(const ModuleParts& parts);

}  // namespace tools
