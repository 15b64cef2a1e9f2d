/*
 * Checks the ADPCM decoder against samples worked out by hand, then against sound made by the
 * tools' encoder. The hand-worked cases fix the arithmetic: a block's header adds one offset to
 * the running sample, then each 4-bit code, high nibble first, adds a small signed step. The
 * running sample is decoder state that outlives a call. The later tests therefore decode several
 * blocks in a row, repeat one, or split a block between Decode and DecodeFrom and compare the
 * joined result with a single call.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "sound/adpcm.h"
#include "tools/px_writer.h"

namespace {

using Block = std::array<uint8_t, 16>;

// Sets only the first two of the block's 28 codes; the zero codes after them hold the last sample.
Block BlockOf(uint8_t h0, uint8_t h1, uint8_t firstCodes) {
  Block b{};
  b[0] = h0;
  b[1] = h1;
  b[2] = firstCodes;
  return b;
}

struct Vector {
  const char* name;
  uint8_t h0, h1, codes;
  int16_t first, second;
};

TEST(Adpcm, HandWorkedBlocks) {
  // The second row traces as follows: the header adds -40, code 8 means -8 and shifted by 2 adds
  // -32, giving -72; code 7 then adds 28, giving -44.
  const Vector vectors[] = {
      {"m16 e1 s0", 0x10, 0x01, 0x1F, 65, 64},
      {"m5 e2 minus s2", 0x05, 0x2A, 0x87, -72, -44},
      {"clamps up", 0xFF, 0x77, 0x77, 32767, 32767},
      {"clamps down", 0xFF, 0x7F, 0x88, -32768, -32768},
  };
  for (const Vector& v : vectors) {
    sound::AdpcmDecoder decoder(1);
    const Block block = BlockOf(v.h0, v.h1, v.codes);
    std::vector<int16_t> out(2);
    ASSERT_EQ(decoder.Decode(block, 2, out), 2u) << v.name;
    EXPECT_EQ(out[0], v.first) << v.name;
    EXPECT_EQ(out[1], v.second) << v.name;
    EXPECT_EQ(decoder.State()[0], v.second) << v.name;
  }
}

TEST(Adpcm, StereoGroupsInterleaveAndPartialRunsUseTheFirstCodes) {
  std::vector<uint8_t> group(32, 0);
  group[0] = 0x10, group[1] = 0x01, group[2] = 0x1F;     // left: 65, 64, then 64...
  group[16] = 0x05, group[17] = 0x2A, group[18] = 0x87;  // right: -72, -44, then -44...
  sound::AdpcmDecoder decoder(2);
  std::vector<int16_t> out(8);
  ASSERT_EQ(decoder.Decode(group, 4, out), 4u);
  EXPECT_EQ(out, (std::vector<int16_t>{65, -72, 64, -44, 64, -44, 64, -44}));
}

TEST(Adpcm, AQuietBlockRepeatsAndTheStateCarries) {
  std::vector<uint8_t> data(48, 0);
  data[0] = 0x10, data[1] = 0x01, data[2] = 0x1F;  // ends at 64
  // Second block all zero: 28 times 64. Third block: +1 with shift 1.
  data[32] = 0x00, data[33] = 0x10, data[34] = 0x10;
  sound::AdpcmDecoder decoder(1);
  std::vector<int16_t> out(84);
  ASSERT_EQ(decoder.Decode(data, 84, out), 84u);
  for (size_t i = 28; i < 56; ++i) ASSERT_EQ(out[i], 64) << i;
  // Code 1 shifted by 1 adds 2 to the carried 64; the next code is zero, so 66 stays.
  EXPECT_EQ(out[56], 66);
  EXPECT_EQ(out[57], 66);
}

TEST(Adpcm, DecodingTheSameGroupAgainStartsFromWhereItEnded) {
  const Block block = BlockOf(0x10, 0x01, 0x1F);  // +64, +1, -1, then zeros
  sound::AdpcmDecoder decoder(1);
  std::vector<int16_t> out(28);
  decoder.Decode(block, 28, out);
  EXPECT_EQ(out[27], 64);
  decoder.Decode(block, 28, out);
  // The header's offset applies again on top of the carried sample: 64 + 64 + 1 = 129.
  EXPECT_EQ(out[0], 129);
  EXPECT_EQ(out[27], 128);
  decoder.Reset();
  decoder.Decode(block, 1, out);
  EXPECT_EQ(out[0], 65);
}

TEST(Adpcm, StopsAtTheFirstGroupTheDataDoesNotHoldWhole) {
  std::vector<uint8_t> data(16 * 2 + 15, 0);  // two groups and part of a third, mono
  sound::AdpcmDecoder decoder(1);
  std::vector<int16_t> out(100);
  EXPECT_EQ(decoder.Decode(data, 100, out), 56u);
  std::vector<int16_t> small(10);
  EXPECT_EQ(decoder.Decode(data, 100, small), 10u);  // never past the output
  // Sizes round up to whole groups: 29 frames need a second one, so 2 * 32 bytes. The largest
  // frame count needs 153391690 groups, whose byte size no longer fits in 32 bits.
  EXPECT_EQ(sound::AdpcmBytesForFrames(29, 2), 64u);
  EXPECT_EQ(sound::AdpcmBytesForFrames(0xFFFFFFFFu, 2), 4908534080ull);
}

TEST(Adpcm, EncodedSoundDecodesCloseToTheSource) {
  std::vector<int16_t> source;
  for (int f = 0; f < 1000; ++f) {
    source.push_back(static_cast<int16_t>(8000.0 * std::sin(f * 0.05)));
    source.push_back(static_cast<int16_t>(-3000 + f * 3));
  }
  const std::vector<uint8_t> data = tools::EncodeAdpcm(source, 2);
  ASSERT_EQ(data.size(), sound::AdpcmBytesForFrames(1000, 2));
  sound::AdpcmDecoder decoder(2);
  std::vector<int16_t> out(source.size());
  ASSERT_EQ(decoder.Decode(data, 1000, out), 1000u);
  for (size_t i = 0; i < source.size(); ++i) {
    ASSERT_NEAR(out[i], source[i], 64) << i;
  }
}

TEST(Adpcm, DecodingMayStopAndGoOnInsideABlock) {
  // Two groups of stereo blocks; stopping after k frames and going on with DecodeFrom must
  // give what one call gives, for every k, as the stream channel's pieces rely on.
  std::vector<int16_t> samples(56 * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.37)));
  }
  const std::vector<uint8_t> data = tools::EncodeAdpcm(samples, 2);
  sound::AdpcmDecoder whole(2);
  std::vector<int16_t> want(samples.size());
  ASSERT_EQ(whole.Decode(data, 56, want), 56u);
  for (size_t k = 1; k < 56; ++k) {
    sound::AdpcmDecoder split(2);
    std::vector<int16_t> got(samples.size());
    ASSERT_EQ(split.Decode(data, k, got), k);
    // The resumed call starts at a group boundary and skips frames within it: k = 30 gives byte
    // 32, 2 frames skipped and 26 left to decode.
    const size_t group = k / 28 * 32;
    ASSERT_EQ(split.DecodeFrom(std::span(data).subspan(group), k % 28, 56 - k,
                               std::span(got).subspan(k * 2)),
              56 - k);
    EXPECT_EQ(got, want) << k;
  }
  // A hand-worked block: header m16 e1 s0 and codes 1, F, 1: 65, 64, then 65 going on.
  const Block block{0x10, 0x01, 0x1F, 0x10};
  sound::AdpcmDecoder decoder(1);
  std::vector<int16_t> out(3);
  ASSERT_EQ(decoder.Decode(block, 2, out), 2u);
  // Resuming must not add the header's 64 a second time: 64 + 1 is 65, where a repeated header
  // would give 129.
  ASSERT_EQ(decoder.DecodeFrom(block, 2, 1, std::span(out).subspan(2)), 1u);
  EXPECT_EQ(out, (std::vector<int16_t>{65, 64, 65}));
  EXPECT_EQ(decoder.DecodeFrom(block, 28, 1, out), 0u);
}

}  // namespace
