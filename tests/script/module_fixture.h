// Small builders for module tests: instructions from their words, text cells, files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace script_test {

// An instruction of the given opcode whose operands are the u32 words given; the length
// field counts the head and the words.
std::vector<uint8_t> Instruction(uint16_t opcode, std::initializer_list<uint32_t> words = {});
// Concatenated instructions.
std::vector<uint8_t> Code(std::initializer_list<std::vector<uint8_t>> instructions);
// Little-endian u32 stored at a byte offset.
void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at);
// The Shift-JIS form of UTF-8 text, as the script system formats its messages.
std::string Sjis(const char* utf8);

}  // namespace script_test
