/*
 * Checks the callbacks that let a decoder read an Ogg stream from memory, then the decoder built
 * on them. The callback tests share one source whose position carries over from step to step, so
 * their order matters. The decoder tests encode a generated tone and compare what comes back, then
 * try input that is junk, empty or cut short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "sound/ogg_memory.h"
#include "tools/px_writer.h"

namespace {

TEST(OggMemorySource, ReadCopiesWholeElementsUpToTheEnd) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
  sound::OggMemorySource source{data, 0};
  uint8_t out[8] = {};
  EXPECT_EQ(sound::OggMemoryRead(out, 2, 2, &source), 2u);
  EXPECT_EQ(source.position, 4u);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(sound::OggMemoryRead(out, 2, 5, &source), 1u);  // 3 bytes left: one whole element
  // The odd byte is consumed too: position reaches 7 and all three bytes are copied, though only
  // one element is counted.
  EXPECT_EQ(source.position, 7u);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(sound::OggMemoryRead(out, 1, 4, &source), 0u);
  EXPECT_EQ(sound::OggMemoryRead(out, 0, 4, &source), 0u);
  source.position = 0;
  EXPECT_EQ(sound::OggMemoryRead(out, 1, SIZE_MAX, &source), 7u);  // no overflow of size x count
}

TEST(OggMemorySource, SeekClampsAndTellFollows) {
  const std::vector<uint8_t> data(100, 0);
  sound::OggMemorySource source{data, 0};
  // Each step starts where the last one ended: 95 + 50 clamps to 100, and the unknown whence 99
  // leaves 30 alone.
  const struct {
    int64_t offset;
    int whence;
    int want;
  } steps[] = {{0, SEEK_END, 100},  {-10, SEEK_END, 90},        {5, SEEK_CUR, 95},
               {50, SEEK_CUR, 100}, {-5, SEEK_SET, 0},          {30, SEEK_SET, 30},
               {7, 99, 30},         {INT64_MAX, SEEK_CUR, 100}, {INT64_MIN, SEEK_END, 0}};
  for (const auto& s : steps) {
    EXPECT_EQ(sound::OggMemorySeek(&source, s.offset, s.whence), s.want) << s.offset;
    EXPECT_EQ(sound::OggMemoryTell(&source), s.want);
  }
  EXPECT_EQ(sound::OggMemoryClose(&source), 0);
}

// Samples are interleaved, and channel c runs at c + 1 times the base frequency, so swapped
// channels would not match.
std::vector<int16_t> Tone(size_t frames, uint16_t channels) {
  std::vector<int16_t> s;
  for (size_t f = 0; f < frames; ++f) {
    for (uint16_t c = 0; c < channels; ++c) {
      s.push_back(static_cast<int16_t>(10000 * std::sin(0.03 * static_cast<double>(f) * (c + 1))));
    }
  }
  return s;
}

TEST(OggMemoryDecoder, DecodesAStreamMadeByTheEncoder) {
  const auto tone = Tone(22050, 2);
  const auto ogg = tools::EncodeOggVorbis(tone, 2, 22050, 0.6f);
  ASSERT_TRUE(ogg.has_value());
  sound::OggMemoryDecoder decoder;
  ASSERT_TRUE(decoder.Open(*ogg));
  EXPECT_EQ(decoder.Channels(), 2u);
  EXPECT_EQ(decoder.SampleRate(), 22050u);
  EXPECT_EQ(decoder.TotalFrames(), 22050u);
  EXPECT_TRUE(decoder.Seekable());
  // A stereo 16-bit frame takes 4 bytes; the spare 100 show that Read stops at the stream's end.
  std::vector<uint8_t> pcm(22050 * 4 + 100);
  EXPECT_EQ(decoder.Read(pcm), 22050u * 4);
  double error = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    const int16_t s = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    error += std::abs(s - tone[i]);
  }
  // Vorbis is lossy, so the mean error is bounded, at 3% of the 10000 peak.
  EXPECT_LT(error / static_cast<double>(tone.size()), 300.0);

  ASSERT_TRUE(decoder.SeekFrame(22000));
  EXPECT_EQ(decoder.Read(pcm), 50u * 4);
  EXPECT_FALSE(decoder.SeekFrame(1u << 30));
}

TEST(OggMemoryDecoder, RefusesWhatIsNotOggVorbis) {
  sound::OggMemoryDecoder decoder;
  // 0x4F is 'O', the first letter of the "OggS" page mark, which never completes here.
  const std::vector<uint8_t> junk(5000, 0x4F);
  EXPECT_FALSE(decoder.Open(junk));
  EXPECT_FALSE(decoder.Open({}));
  EXPECT_EQ(decoder.Channels(), 0u);
  std::vector<uint8_t> out(16);
  EXPECT_EQ(decoder.Read(out), 0u);

  auto ogg = tools::EncodeOggVorbis(Tone(40000, 1), 1, 8000);
  ASSERT_TRUE(ogg.has_value());
  EXPECT_FALSE(decoder.Open(std::span(*ogg).first(40)));                  // cut inside the headers
  ASSERT_TRUE(decoder.Open(std::span(*ogg).first(ogg->size() * 3 / 4)));  // cut inside the audio
  std::vector<uint8_t> pcm(40000 * 2);
  EXPECT_LT(decoder.Read(pcm), 40000u * 2);
}

}  // namespace
