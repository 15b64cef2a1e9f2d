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

// A looping mono PCM container laid out byte by byte from the format's tables: a cTRK of
// `frames` samples (sample f is f * 3 - 40000, wrapped to 16 bits) and a cSLP at `loopStart`.
std::vector<uint8_t> HandMadeLoop(uint32_t frames, uint32_t loopStart) {
  const auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t trackSize = 36 + frames * 2;
  std::vector<uint8_t> out = {'f', 'P', 'X', ' '};
  u32(out, 8 + trackSize + 24);
  out.insert(out.end(), {'c', 'T', 'R', 'K'});
  u32(out, trackSize);
  out.insert(out.end(), {1, 0, 0, 0});  // id 1, unused
  u32(out, 36);                         // data offset
  u32(out, frames);
  u32(out, 44100);
  out.insert(out.end(), {0, 0, 1, 0, 16, 0, 0, 0, 0, 0, 0, 0});  // mono, 16 bits, PCM
  for (uint32_t f = 0; f < frames; ++f) {
    const uint16_t sample = static_cast<uint16_t>(f * 3 - 40000);
    out.push_back(static_cast<uint8_t>(sample));
    out.push_back(static_cast<uint8_t>(sample >> 8));
  }
  out.insert(out.end(), {'c', 'S', 'L', 'P'});
  u32(out, 24);
  u32(out, 0);
  u32(out, loopStart);
  u32(out, 0);
  u32(out, 0);
  return out;
}

TEST(PxCommand, StreamPlaysWhatToWavDecodesWithTheLoopRepeated) {
  TempFolder folder;
  const uint32_t frames = 30000;
  const uint32_t loopStart = 10000;
  std::vector<uint8_t> archive(4096, 0x5A);
  const std::vector<uint8_t> container = HandMadeLoop(frames, loopStart);
  archive.insert(archive.end(), container.begin(), container.end());
  folder.Write("loop.px", container);
  folder.Write("env.pk", archive);
  const std::string dir = folder.Native();
  ASSERT_EQ(RunTool("px to-wav '" + dir + "/loop.px' '" + dir + "/whole.wav'").status, 0);
  const std::vector<int16_t> whole = WavSamples(folder.Read("whole.wav"));
  ASSERT_EQ(whole.size(), frames);
  ASSERT_EQ(
      RunTool("px stream '" + dir + "/env.pk' --offset 4096 --seconds 2 '" + dir + "/stream.wav'")
          .status,
      0);
  const std::vector<int16_t> heard = WavSamples(folder.Read("stream.wav"));
  ASSERT_EQ(heard.size(), 88200u);
  for (size_t u = 0; u < heard.size(); ++u) {
    const size_t f = u < frames ? u : loopStart + (u - frames) % (frames - loopStart);
    ASSERT_EQ(heard[u], whole[f]) << "frame " << u;
  }
  // Without --offset the archive's first bytes are no container; a stereo channel refuses
  // a mono track.
  EXPECT_EQ(RunTool("px stream '" + dir + "/env.pk' --seconds 1 '" + dir + "/x.wav'").status, 1);
  EXPECT_EQ(RunTool("px stream '" + dir + "/loop.px' --channels 2 --seconds 1 '" + dir + "/x.wav'")
                .status,
            1);
  EXPECT_EQ(RunTool("px stream '" + dir + "/loop.px' --seconds -1 '" + dir + "/x.wav'").status, 2);
  EXPECT_EQ(RunTool("px stream '" + dir + "/loop.px' '" + dir + "/x.wav'").status, 2);
}

}  // namespace
