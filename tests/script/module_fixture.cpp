/*
 * Builds the byte forms that the module tests feed to the loader and reads numbers back out of
 * dumps. Numbers are split and joined with shifts, low byte first, so the result does not depend
 * on the host's byte order.
 */
#include "script/module_fixture.h"

#include "foundation/library/cp932.h"

namespace script_test {

std::vector<uint8_t> Instruction(uint16_t opcode, std::initializer_list<uint32_t> words) {
  // Two operand words give 4 + 4 * 2 = 12, stored in bytes 2 and 3.
  const auto length = static_cast<uint16_t>(4 + 4 * words.size());
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
                                static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  for (uint32_t word : words) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
  }
  return bytes;
}

std::vector<uint8_t> Code(std::initializer_list<std::vector<uint8_t>> instructions) {
  std::vector<uint8_t> code;
  for (const auto& instruction : instructions) {
    code.insert(code.end(), instruction.begin(), instruction.end());
  }
  return code;
}

// The four bytes from at must already exist; the vector is not grown.
void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

std::string Sjis(const char* utf8) { return duzaz::Utf8ToCp932(utf8).value(); }

}  // namespace script_test
