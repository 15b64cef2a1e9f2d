// The seeded word scrambler. Keys repeat every 32 words, so each call works out the 32
// keys and their swap masks once and then runs over the words in blocks of 32.
#include "foundation/scrambler.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr size_t kKeyCycle = 32;

struct WordKey {
  uint32_t key = 0;
  // The low bit of each pair whose two key bits differ.
  uint32_t swapMask = 0;
};

using KeyCycle = std::array<WordKey, kKeyCycle>;

KeyCycle KeysFor(uint32_t seed) {
  KeyCycle keys;
  for (size_t i = 0; i < kKeyCycle; ++i) {
    const uint32_t key = std::rotl(seed, static_cast<int>(i));
    keys[i] = {key, (key ^ (key >> 1)) & 0x55555555u};
  }
  return keys;
}

// Exchanges bits 2j and 2j + 1 for every pair marked in mask: a pair whose bits are
// equal is unchanged by the exchange, one whose bits differ has both flipped.
uint32_t SwapPairs(uint32_t v, uint32_t mask) {
  const uint32_t differ = (v ^ (v >> 1)) & mask;
  return v ^ (differ | (differ << 1));
}

uint32_t LoadWord(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  } else {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
}

void StoreWord(uint8_t* p, uint32_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &w, sizeof w);
  } else {
    for (int i = 0; i < 4; ++i) {
      p[i] = static_cast<uint8_t>(w >> (8 * i));
    }
  }
}

uint32_t ScrambleWord(uint32_t w, const WordKey& k) { return SwapPairs(w ^ k.key, k.swapMask); }

uint32_t DescrambleWord(uint32_t v, const WordKey& k) { return SwapPairs(v, k.swapMask) ^ k.key; }

// Applies `transform` to every whole word of data with the key of its position.
template <uint32_t (*transform)(uint32_t, const WordKey&)>
void TransformWords(std::span<uint8_t> data, uint32_t seed) {
  const size_t words = data.size() / 4;
  if (words == 0) {
    return;
  }
  const KeyCycle keys = KeysFor(seed);
  uint8_t* p = data.data();
  size_t i = 0;
  for (; i + kKeyCycle <= words; i += kKeyCycle, p += 4 * kKeyCycle) {
    for (size_t j = 0; j < kKeyCycle; ++j) {
      StoreWord(p + 4 * j, transform(LoadWord(p + 4 * j), keys[j]));
    }
  }
  for (size_t j = 0; i + j < words; ++j) {
    StoreWord(p + 4 * j, transform(LoadWord(p + 4 * j), keys[j]));
  }
}

}  // namespace

void ScrambleWords(std::span<uint8_t> data, uint32_t seed) {
  TransformWords<ScrambleWord>(data, seed);
}

void DescrambleWords(std::span<uint8_t> data, uint32_t seed) {
  TransformWords<DescrambleWord>(data, seed);
}
