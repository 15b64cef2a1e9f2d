#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/px_container.h"
#include "sound/px_decode.h"
#include "tools/px_writer.h"

namespace {

sound::PxTrack OnlyTrack(const std::vector<uint8_t>& file) {
  auto contents = sound::ReadPxContents(file);
  EXPECT_TRUE(contents.has_value());
  EXPECT_EQ(contents->tracks.size(), 1u);
  return contents->tracks.at(0);
}

TEST(PxDecode, PcmKeepsItsDeclaredBitsAndRefusesMoreThanTheDataHolds) {
  tools::PxTrackSpec eight;
  eight.bitsPerSample = 8;
  eight.frames = 3;
  eight.sampleRate = 11025;
  eight.data = {0x80, 0xFF, 0x00, 0x55};
  const auto file = tools::PxWriter().AddTrack(eight).Finish();
  const auto decoded = sound::DecodePxTrack(OnlyTrack(file));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, (platform::SoundFormat{1, 11025, 8}));
  EXPECT_EQ(decoded->bytes, (std::vector<uint8_t>{0x80, 0xFF, 0x00}));

  eight.frames = 5;  // five frames in four bytes
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(eight).Finish())));
  eight.frames = 0xFFFFFFFF;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(eight).Finish())));
  eight.frames = 1;
  eight.channels = 3;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(eight).Finish())));
}

TEST(PxDecode, AdpcmBecomesSixteenBitPcm) {
  tools::PxTrackSpec spec;
  spec.codec = 2;
  spec.channels = 1;
  spec.bitsPerSample = 4;
  spec.frames = 30;  // one whole group and two frames of the next
  spec.data.assign(32, 0);
  spec.data[0] = 0x10, spec.data[1] = 0x01, spec.data[2] = 0x1F;
  spec.data[16] = 0x05, spec.data[17] = 0x2A, spec.data[18] = 0x87;
  const auto decoded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(spec).Finish()));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, (platform::SoundFormat{1, 44100, 16}));
  ASSERT_EQ(decoded->bytes.size(), 60u);
  const auto at = [&](size_t i) {
    return static_cast<int16_t>(decoded->bytes[2 * i] | (decoded->bytes[2 * i + 1] << 8));
  };
  EXPECT_EQ(at(0), 65);
  EXPECT_EQ(at(27), 64);
  EXPECT_EQ(at(28), 64 - 40 - 32);
  EXPECT_EQ(at(29), 64 - 40 - 32 + 28);

  spec.frames = 57;  // three groups asked of two
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(spec).Finish())));
}

TEST(PxDecode, OggTakesItsFormatFromTheDecoderAndPadsWithSilence) {
  std::vector<int16_t> tone;
  for (int f = 0; f < 1000; ++f) tone.push_back(static_cast<int16_t>(9000 * std::sin(f * 0.1)));
  auto spec = tools::TrackFromSamples(4, 3, 1, 16000, tone);
  ASSERT_TRUE(spec.has_value());
  spec->channels = 2;  // a wrong head: the decoder knows better
  spec->sampleRate = 8000;
  const auto decoded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish()));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->format, (platform::SoundFormat{1, 16000, 16}));
  EXPECT_EQ(decoded->bytes.size(), 2000u);

  spec->frames = 1001;  // more frames than the stream holds
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish())));
  spec->data.assign(100, 0);
  spec->frames = 10;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish())));
}

}  // namespace
