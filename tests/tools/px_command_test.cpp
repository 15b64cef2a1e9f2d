#include <gtest/gtest.h>

#include <cstring>

#include "foundation/temp_folder.h"
#include "run_tool.h"

namespace {

// A container written byte by byte from the format's tables (not by our writer): a PCM
// track (id 1) of three samples and an ADPCM track (id 2) of two frames whose block,
// header 10 01 and codes 1F, decodes to 65 and 64.
const std::vector<uint8_t> kHandMadeContainer = {
    'f', 'P', 'X', ' ', 102, 0, 0, 0,  // magic, total 8 + 42 + 52
    // cTRK id 1: size 42, data offset 36, 3 frames, 22050 Hz, mono, 16 bits, PCM
    'c', 'T', 'R', 'K', 42, 0, 0, 0, 1, 0, 0, 0, 36, 0, 0, 0, 3, 0, 0, 0, 0x22, 0x56, 0, 0, 0, 0, 1,
    0, 16, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0x30, 0xF8, 0xFF, 0x7F,  // 1000, -2000, 32767
    // cTRK id 2: size 52, data offset 36, 2 frames, 44100 Hz, mono, 16 bits, ADPCM
    'c', 'T', 'R', 'K', 52, 0, 0, 0, 2, 0, 0, 0, 36, 0, 0, 0, 2, 0, 0, 0, 0x44, 0xAC, 0, 0, 0, 0, 1,
    0, 16, 0, 2, 0, 0, 0, 0, 0, 0x10, 0x01, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The samples of a WAV file's "data" chunk.
std::vector<int16_t> WavSamples(const std::string& wav) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size;
    std::memcpy(&size, wav.data() + at + 4, 4);
    if (wav.compare(at, 4, "data") == 0 && at + 8 + size <= wav.size()) {
      std::vector<int16_t> samples(size / 2);
      std::memcpy(samples.data(), wav.data() + at + 8, samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST(PxCommand, DecodesAContainerMadeFromTheTables) {
  ASSERT_EQ(kHandMadeContainer.size(), 102u);
  TempFolder folder;
  folder.Write("hand.px", kHandMadeContainer);
  const std::string dir = folder.Native();
  ASSERT_EQ(RunTool("px to-wav '" + dir + "/hand.px' '" + dir + "/1.wav' --track 1").status, 0);
  EXPECT_EQ(WavSamples(folder.Read("1.wav")), (std::vector<int16_t>{1000, -2000, 32767}));
  ASSERT_EQ(RunTool("px to-wav '" + dir + "/hand.px' '" + dir + "/2.wav' --track 2").status, 0);
  EXPECT_EQ(WavSamples(folder.Read("2.wav")), (std::vector<int16_t>{65, 64}));
  EXPECT_EQ(RunTool("px to-wav '" + dir + "/hand.px' '" + dir + "/3.wav' --track 3").status, 1);
}

}  // namespace
