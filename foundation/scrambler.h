// The seeded word scrambler that hides archive indexes, script chunks, image frames and
// save bodies from casual viewing.
#pragma once

#include <cstdint>
#include <span>

// Word i of the buffer (little-endian u32 words from its start) is keyed by the seed
// rotated left by i mod 32 bits: XOR with the key, then the two bits of every pair
// (2j, 2j + 1) in which the key's two bits differ change places. The bytes after the
// last whole word stay as they are.
void ScrambleWords(std::span<uint8_t> data, uint32_t seed);
// The exact inverse of ScrambleWords with the same seed.
void DescrambleWords(std::span<uint8_t> data, uint32_t seed);
