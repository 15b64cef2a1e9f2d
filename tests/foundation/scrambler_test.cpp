#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/scrambler.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Scrambled(Bytes data, uint32_t seed) {
  ScrambleWords(data, seed);
  return data;
}

Bytes Descrambled(Bytes data, uint32_t seed) {
  DescrambleWords(data, seed);
  return data;
}

// The transform read literally off its rules, one pair at a time, to hold the blocked
// implementation against.
Bytes ScrambledPairByPair(Bytes data, uint32_t seed) {
  for (size_t i = 0; i + 4 <= data.size(); i += 4) {
    const unsigned shift = (i / 4) % 32;
    const uint32_t key = shift == 0 ? seed : (seed << shift) | (seed >> (32 - shift));
    uint32_t v =
        (data[i] | data[i + 1] << 8 | data[i + 2] << 16 | uint32_t{data[i + 3]} << 24) ^ key;
    for (unsigned j = 0; j < 16; ++j) {
      const uint32_t lo = (key >> (2 * j)) & 1, hi = (key >> (2 * j + 1)) & 1;
      if (lo != hi) {
        const uint32_t a = (v >> (2 * j)) & 1, b = (v >> (2 * j + 1)) & 1;
        v = (v & ~(3u << (2 * j))) | (a << (2 * j + 1)) | (b << (2 * j));
      }
    }
    for (unsigned b = 0; b < 4; ++b) {
      data[i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
  return data;
}

Bytes RandomBytes(std::mt19937& rng, size_t size) {
  Bytes bytes(size);
  for (auto& b : bytes) {
    b = static_cast<uint8_t>(rng());
  }
  return bytes;
}

struct Vector {
  const char* what;
  uint32_t seed;
  Bytes plain;
  Bytes scrambled;
};

// Worked by hand from the rules: XOR with the rotated key, then swap every pair whose key
// bits differ.
const std::vector<Vector> kVectors = {
    // key 1: v = 1, pair 0 active -> 2; key 2: v = 2, pair 0 active -> 1.
    {"seed 1 on zero words", 1, {0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 1, 0, 0, 0}},
    // key 1: 1 ^ 1 = 0 stays 0; key 2: 3 ^ 2 = 1, pair 0 swapped -> 2.
    {"seed 1 on words 1 and 3", 1, {1, 0, 0, 0, 3, 0, 0, 0}, {0, 0, 0, 0, 2, 0, 0, 0}},
    // key 3: no pair active, v = 3; key 6: v = 0b0110, pairs 0 and 1 swapped -> 0b1001.
    {"seed 3 on zero words", 3, {0, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 9, 0, 0, 0}},
    // key 0x80000000: pair 15 swapped -> 0x40000000; the rotation wraps to key 1 -> 2.
    {"top bit rotates to bit 0", 0x80000000u, Bytes(8, 0), {0, 0, 0, 0x40, 2, 0, 0, 0}},
    {"seed 0 is the identity", 0, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"seed ~0 inverts every bit",
     0xFFFFFFFFu,
     {0x00, 0x12, 0x34, 0xFF, 0xA5, 0x5A, 0x0F, 0xF0},
     {0xFF, 0xED, 0xCB, 0x00, 0x5A, 0xA5, 0xF0, 0x0F}},
};

TEST(Scrambler, KnownVectorsBothWays) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(Scrambled(v.plain, v.seed), v.scrambled) << v.what;
    EXPECT_EQ(Descrambled(v.scrambled, v.seed), v.plain) << v.what;
  }
}

TEST(Scrambler, OnlyWholeWordsChange) {
  const Bytes buffer = {0, 0, 0, 0, 0xEE, 0xEE, 0xEE};
  for (size_t length = 0; length <= buffer.size(); ++length) {
    const Bytes plain(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(length));
    Bytes expected = plain;
    if (length >= 4) {
      expected[0] = 2;  // seed 1 on a zero word
    }
    EXPECT_EQ(Scrambled(plain, 1), expected) << "length " << length;
    EXPECT_EQ(Descrambled(expected, 1), plain) << "length " << length;
  }
}

TEST(Scrambler, KeysRepeatEveryThirtyTwoWords) {
  const Bytes plain(4 * 33, 0x3C);
  const Bytes scrambled = Scrambled(plain, 0xDEADBEEFu);
  EXPECT_TRUE(std::equal(scrambled.begin(), scrambled.begin() + 4, scrambled.begin() + 4 * 32));
  EXPECT_FALSE(std::equal(scrambled.begin(), scrambled.begin() + 4, scrambled.begin() + 4));
}

TEST(Scrambler, AgreesWithThePairByPairRules) {
  std::mt19937 rng(20240611);
  for (size_t size : {4u, 31u, 128u, 131u, 4u * 32 * 3 + 7, 4096u + 2}) {
    const Bytes plain = RandomBytes(rng, size);
    const uint32_t seed = rng();
    EXPECT_EQ(Scrambled(plain, seed), ScrambledPairByPair(plain, seed)) << "size " << size;
  }
}

TEST(Scrambler, RoundTripsInBothOrders) {
  std::mt19937 rng(7);
  for (size_t size = 0; size < 300; size += 13) {
    const Bytes original = RandomBytes(rng, size);
    const uint32_t seed = rng();
    EXPECT_EQ(Descrambled(Scrambled(original, seed), seed), original) << "size " << size;
    EXPECT_EQ(Scrambled(Descrambled(original, seed), seed), original) << "size " << size;
  }
}

}  // namespace
