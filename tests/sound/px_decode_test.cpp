#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "sound/adpcm.h"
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

// The Ogg page CRC: polynomial 0x04C11DB7, not reflected, starting from 0.
uint32_t OggCrc(std::span<const uint8_t> page) {
  uint32_t crc = 0;
  for (uint8_t byte : page) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

// Sets the granule position (the stream's own claim of its length) of the last page.
void ClaimLastGranule(std::vector<uint8_t>& ogg, uint64_t granule) {
  size_t last = 0;
  for (size_t at = 0; at + 27 <= ogg.size();) {
    last = at;
    const size_t segments = ogg[at + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i) length += ogg[at + 27 + i];
    at += length;
  }
  for (int i = 0; i < 8; ++i) ogg[last + 6 + i] = static_cast<uint8_t>(granule >> (8 * i));
  std::fill_n(ogg.begin() + static_cast<ptrdiff_t>(last + 22), 4, 0);
  size_t length = 27 + ogg[last + 26];
  for (size_t i = 0; i < ogg[last + 26]; ++i) length += ogg[last + 27 + i];
  const uint32_t crc = OggCrc(std::span(ogg).subspan(last, length));
  for (int i = 0; i < 4; ++i) ogg[last + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

TEST(PxDecode, PcmKeepsItsDeclaredBitsAndPadsWhatTheDataDoesNotHold) {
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

  // Five frames in four bytes: the fifth is 8-bit silence.
  eight.frames = 5;
  auto padded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(eight).Finish()));
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(padded->bytes, (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x55, 0x80}));
  tools::PxTrackSpec sixteen;
  sixteen.frames = 3;
  sixteen.data = {0x01, 0x02, 0x03};  // one frame and a half
  padded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(sixteen).Finish()));
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(padded->bytes, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0, 0, 0}));

  // Longer than a device buffer holds, or a format that cannot play: refused.
  eight.frames = platform::kMaxBufferBytes + 1;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(eight).Finish())));
  eight.frames = 0xFFFFFFFF;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(eight).Finish())));
  eight.frames = 1;
  eight.channels = 3;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(eight).Finish())));
}

// A caller's own limit (what is left of a bank's) refuses a longer track like a device
// buffer's does.
TEST(PxDecode, ATrackLongerThanTheCallersLimitIsRefused) {
  tools::PxTrackSpec spec;
  spec.frames = 10;  // 20 bytes, none of them in the data
  const sound::PxTrack track = OnlyTrack(tools::PxWriter().AddTrack(spec).Finish());
  EXPECT_FALSE(sound::DecodePxTrack(track, 19));
  ASSERT_TRUE(sound::DecodePxTrack(track, 20));
  EXPECT_EQ(sound::DecodePxTrack(track, 20)->bytes, std::vector<uint8_t>(20, 0));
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

  // Three groups asked of two: the frames past the data are silent.
  spec.frames = 57;
  const auto padded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(spec).Finish()));
  ASSERT_TRUE(padded.has_value());
  ASSERT_EQ(padded->bytes.size(), 114u);
  EXPECT_TRUE(std::equal(decoded->bytes.begin(), decoded->bytes.end(), padded->bytes.begin()));
  EXPECT_TRUE(std::all_of(padded->bytes.begin() + 112, padded->bytes.end(),
                          [](uint8_t b) { return b == 0; }));
}

// A long stereo track is decoded as one run of the decoder over its data would decode it,
// with the running samples carried over, and is silent past what the data holds.
TEST(PxDecode, ALongAdpcmTrackDecodesAsOneRunAndPadsWithSilence) {
  constexpr size_t kGroups = 1000;  // 28,000 frames, two channels
  tools::PxTrackSpec spec;
  spec.codec = 2;
  spec.channels = 2;
  spec.bitsPerSample = 4;
  spec.frames = 40000;
  spec.data.resize(kGroups * 32);
  uint32_t noise = 1;
  for (uint8_t& byte : spec.data) {
    noise = noise * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(noise >> 16);
  }
  const auto decoded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(spec).Finish()));
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->bytes.size(), 40000u * 4);

  std::vector<int16_t> whole(kGroups * sound::kAdpcmFramesPerBlock * 2);
  sound::AdpcmDecoder decoder(2);
  ASSERT_EQ(decoder.Decode(spec.data, spec.frames, whole), kGroups * sound::kAdpcmFramesPerBlock);
  for (size_t i = 0; i < whole.size(); ++i) {
    const auto sample =
        static_cast<int16_t>(decoded->bytes[2 * i] | (decoded->bytes[2 * i + 1] << 8));
    ASSERT_EQ(sample, whole[i]) << "sample " << i;
  }
  EXPECT_TRUE(std::all_of(decoded->bytes.begin() + static_cast<ptrdiff_t>(whole.size() * 2),
                          decoded->bytes.end(), [](uint8_t b) { return b == 0; }));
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

  // One frame more than the stream holds: the last frame is silent.
  spec->frames = 1001;
  const auto padded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish()));
  ASSERT_TRUE(padded.has_value());
  ASSERT_EQ(padded->bytes.size(), 2002u);
  EXPECT_TRUE(std::equal(decoded->bytes.begin(), decoded->bytes.end(), padded->bytes.begin()));
  EXPECT_EQ(padded->bytes[2000], 0);
  EXPECT_EQ(padded->bytes[2001], 0);
  spec->data.assign(100, 0);
  spec->frames = 10;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish())));
}

// The stream's last page may claim any length; the head's count and what the decoder
// really delivers decide, within what a device buffer holds.
TEST(PxDecode, AnOggStreamsOwnLengthClaimIsNotTrusted) {
  std::vector<int16_t> tone;
  for (int f = 0; f < 1000; ++f) tone.push_back(static_cast<int16_t>(9000 * std::sin(f * 0.1)));
  auto spec = tools::TrackFromSamples(4, 3, 1, 16000, tone);
  ASSERT_TRUE(spec.has_value());
  const auto honest = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish()));
  ASSERT_TRUE(honest.has_value());
  ClaimLastGranule(spec->data, uint64_t{1} << 33);

  const auto decoded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish()));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->bytes, honest->bytes);
  // Asked for more, the decoder gives the last packet whole (the claim no longer trims
  // it); past that, silence.
  spec->frames = 8000;
  const auto padded = sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish()));
  ASSERT_TRUE(padded.has_value());
  ASSERT_EQ(padded->bytes.size(), 16000u);
  EXPECT_TRUE(std::equal(honest->bytes.begin(), honest->bytes.end(), padded->bytes.begin()));
  EXPECT_TRUE(std::all_of(padded->bytes.begin() + 8000, padded->bytes.end(),
                          [](uint8_t b) { return b == 0; }));
  // 2^27 16-bit frames are 256 MiB, past the largest device buffer.
  spec->frames = uint32_t{1} << 27;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish())));
  spec->frames = uint32_t{1} << 28;
  EXPECT_FALSE(sound::DecodePxTrack(OnlyTrack(tools::PxWriter().AddTrack(*spec).Finish())));
}

}  // namespace
