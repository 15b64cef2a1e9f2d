/*
 * Checks the WAV writer byte for byte, then the reader on whole, cut and unsupported files, and
 * the conversion of samples to 16 bits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/wav.h"

namespace {

TEST(Wav, KnownBytesAndRoundTrip) {
  // The expected header follows from these values: 40 is 36 + 4 data bytes, 0x1F40 is 8000, and
  // 0x3E80 is 8000 * 2 bytes a second.
  const tools::WavSound sound{1, 8000, 16, {0x01, 0x00, 0xFF, 0x7F}};
  const std::vector<uint8_t> want = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V',  'E',
                                     'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,    0,
                                     0x40, 0x1F, 0,   0,   0x80, 0x3E, 0, 0, 2,   0,   16,   0,
                                     'd',  'a',  't', 'a', 4,    0,    0, 0, 1,   0,   0xFF, 0x7F};
  const auto file = tools::WriteWav(sound);
  EXPECT_EQ(file, want);
  const auto back = tools::ReadWav(file);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->bytes, sound.bytes);
  EXPECT_EQ(tools::WavSamples16(*back), (std::vector<int16_t>{1, 32767}));
}

TEST(Wav, RefusesOtherFormsAndCutsShortData) {
  auto file = tools::WriteWav({2, 44100, 16, std::vector<uint8_t>(40, 1)});
  file.resize(file.size() - 3);  // 37 bytes of data left: 9 whole frames
  EXPECT_EQ(tools::ReadWav(file)->bytes.size(), 36u);
  auto float32 = tools::WriteWav({1, 8000, 32, {0, 0, 0, 0}});
  EXPECT_FALSE(tools::ReadWav(float32).has_value());
  // Byte 20 is the format tag; 32-bit samples are refused as integer (1) and as float (3).
  float32[20] = 3;
  EXPECT_FALSE(tools::ReadWav(float32).has_value());
  EXPECT_FALSE(tools::ReadWav(std::span(file).first(11)).has_value());
  // Eight-bit samples are unsigned around 128: 0xFF gives (255 - 128) * 256 = 32512.
  EXPECT_EQ(tools::WavSamples16({1, 8000, 8, {0x80, 0xFF, 0x00}}),
            (std::vector<int16_t>{0, 32512, -32768}));
}

}  // namespace
