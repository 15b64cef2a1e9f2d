/*
 * Checks two readers of the same chunked container, mostly on files built by PxWriter.
 * ReadPxContents walks the chunks in memory and keeps each track whose head and data offset are
 * usable, whether or not it could be streamed. ReadPxStreamTrack is stricter: it wants a given
 * channel count and a codec it accepts, and returns where the data lies instead of the data
 * itself. The first test compares the writer's output with bytes worked out by hand, so the later
 * tests can lean on the writer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "sound/px_container.h"
#include "tools/px_writer.h"

namespace {

using sound::PxCodec;
using tools::PxTrackSpec;
using tools::PxWriter;

// Neither frames nor dataBytes is derived from the other, so callers keep them consistent
// themselves: 2 mono 16-bit frames need 4 bytes, and 28 mono ADPCM frames need 16.
PxTrackSpec Track(uint16_t id, uint8_t codec, uint16_t channels, uint16_t bits, uint32_t frames,
                  size_t dataBytes) {
  PxTrackSpec t;
  t.id = id;
  t.codec = codec;
  t.channels = channels;
  t.bitsPerSample = bits;
  t.sampleRate = 22050;
  t.frames = frames;
  t.data.assign(dataBytes, 0x11);
  return t;
}

TEST(PxContainer, KnownBytesOfAOneTrackContainer) {
  // Worked by hand: header, then a cTRK of 36 head bytes and 4 data bytes, then a cSLP.
  const std::vector<uint8_t> file = {'f', 'P', 'X', ' ', 72,   0,    0,    0,  // total 8 + 40 + 24
                                     'c', 'T', 'R', 'K', 40,   0,    0,    0,    7, 0, 0, 0,
                                     36,  0,   0,   0,  // size 40, id 7, data at 36
                                     2,   0,   0,   0,   0x44, 0xAC, 0,    0,    0, 0, 1, 0,
                                     16,  0,   0,   0,  // 2 frames, 44100, mono, 16
                                     0,   0,   0,   0,   1,    0,    0xFF, 0x7F,  // data: 1, 32767
                                     'c', 'S', 'L', 'P', 24,   0,    0,    0,    0, 0, 0, 0,
                                     1,   0,   0,   0,   0,    0,    0,    0,    0, 0, 0, 0};
  PxTrackSpec spec = Track(7, 0, 1, 16, 2, 0);
  spec.sampleRate = 44100;
  spec.data = {1, 0, 0xFF, 0x7F};
  EXPECT_EQ(PxWriter().AddTrack(spec).AddLoop(1).Finish(), file);

  const auto contents = sound::ReadPxContents(file);
  ASSERT_TRUE(contents.has_value());
  ASSERT_EQ(contents->tracks.size(), 1u);
  const sound::PxTrack& t = contents->tracks[0];
  EXPECT_EQ(t.head.id, 7);
  EXPECT_EQ(t.head.frames, 2u);
  EXPECT_EQ(t.head.sampleRate, 44100u);
  EXPECT_EQ(t.chunkOffset, 8u);
  EXPECT_EQ(t.data.size(), 4u);
  EXPECT_EQ(t.data[3], 0x7F);
  EXPECT_EQ(contents->loopStart, 1u);

  const auto stream = sound::ReadPxStreamTrack(file, 1);
  ASSERT_TRUE(stream.has_value());
  // The position is counted from the start of the input, not of the chunk: 8 header bytes + 36
  // head bytes = 44.
  EXPECT_EQ(stream->dataPosition, 44u);
  EXPECT_EQ(stream->dataSize, 4u);
  EXPECT_TRUE(stream->loops);
  EXPECT_EQ(stream->loopStart, 1u);
}

struct Acceptance {
  const char* name;
  std::vector<uint8_t> file;
  // The channel count asked of the reader, which may differ from the one in the file.
  uint16_t channels;
  bool accepted;
};

std::vector<Acceptance> AcceptanceTable() {
  const auto one = [](PxTrackSpec t) { return PxWriter().AddTrack(t).Finish(); };
  PxTrackSpec adpcm1 = Track(1, 2, 1, 4, 28, 16);
  adpcm1.variant = 1;
  PxTrackSpec beyond = Track(1, 0, 1, 16, 2, 4);
  // The chunk is 36 + 4 = 40 bytes long, so 41 is the first offset that lies past its end.
  beyond.declaredDataOffset = 41;
  PxTrackSpec far = Track(1, 0, 1, 16, 2, 4);
  far.dataOffset = 100;
  std::vector<uint8_t> badMagic = one(Track(1, 0, 1, 16, 2, 4));
  badMagic[1] = 'p';
  std::vector<uint8_t> cut = one(Track(1, 0, 1, 16, 2, 4));
  // 8 header bytes and only 22 of the 36 head bytes remain.
  cut.resize(30);
  // The two rows with chunk size 0 differ only in order. Such a chunk gives the walk no way to
  // advance, so it ends there: a track already found is still returned, while one that comes later
  // is never reached.
  return {
      {"16-bit PCM", one(Track(1, 0, 1, 16, 2, 4)), 1, true},
      {"8-bit PCM", one(Track(1, 0, 1, 8, 4, 4)), 1, false},
      {"codec 1", one(Track(1, 1, 1, 16, 2, 4)), 1, false},
      {"ADPCM", one(Track(1, 2, 1, 4, 28, 16)), 1, true},
      {"ADPCM variant 1", one(adpcm1), 1, false},
      {"Ogg Vorbis", one(Track(1, 3, 2, 16, 2, 4)), 2, true},
      {"stereo on a mono channel", one(Track(1, 0, 2, 16, 2, 8)), 1, false},
      {"data offset beyond the chunk", one(beyond), 1, false},
      {"data offset beyond 36", one(far), 1, true},
      {"wrong magic", badMagic, 1, false},
      {"no cTRK", PxWriter().AddLoop(5).Finish(), 1, false},
      {"cut inside the track head", cut, 1, false},
      {"cSLP before cTRK", PxWriter().AddLoop(3).AddTrack(Track(1, 0, 1, 16, 2, 4)).Finish(), 1,
       true},
      {"chunk size 0 after a track",
       PxWriter().AddTrack(Track(1, 0, 1, 16, 2, 4)).AddChunk("junk", {}, 0).Finish(), 1, true},
      {"chunk size 0 before a track",
       PxWriter().AddChunk("junk", {}, 0).AddTrack(Track(1, 0, 1, 16, 2, 4)).Finish(), 1, false},
      {"header only", PxWriter().Finish(), 1, false},
  };
}

TEST(PxContainer, StreamReaderAcceptanceTable) {
  for (const Acceptance& c : AcceptanceTable()) {
    EXPECT_EQ(sound::ReadPxStreamTrack(c.file, c.channels).has_value(), c.accepted) << c.name;
  }
}

TEST(PxContainer, StreamReaderTakesTheLastTrackAndItsLoop) {
  // The loop comes first and both tracks are stereo, so the result shows that a later track
  // replaces an earlier one without losing the loop. The 5-byte chunk leaves the second track at
  // an odd offset.
  const auto file = PxWriter()
                        .AddLoop(9)
                        .AddTrack(Track(1, 0, 2, 16, 2, 8))
                        .AddChunk("xtra", std::vector<uint8_t>(5, 0))
                        .AddTrack(Track(2, 2, 2, 4, 56, 64))
                        .Finish();
  const auto t = sound::ReadPxStreamTrack(file, 2);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->codec, PxCodec::kAdpcm);
  EXPECT_EQ(t->frames, 56u);
  EXPECT_EQ(t->dataSize, 64u);
  // Header, cSLP, first track (36 + 8), the extra chunk (8 + 5, with no padding to an even size),
  // then the second track's head: 125.
  EXPECT_EQ(t->dataPosition, 8u + 24 + 44 + 13 + 36);
  EXPECT_TRUE(t->loops);
  EXPECT_EQ(t->loopStart, 9u);
  EXPECT_FALSE(
      sound::ReadPxStreamTrack(PxWriter().AddTrack(Track(1, 0, 2, 16, 2, 8)).Finish(), 2)->loops);
}

TEST(PxContainer, StreamReaderReadsAtTheContainersOffset) {
  std::vector<uint8_t> file(100, 0xEE);
  const auto px = PxWriter().AddTrack(Track(1, 0, 1, 16, 2, 4)).Finish();
  file.insert(file.end(), px.begin(), px.end());
  std::vector<uint64_t> reads;
  const sound::PxReadAt readAt = [&](uint64_t offset, std::span<uint8_t> out) {
    reads.push_back(offset);
    // A read that cannot be filled whole fails. Testing offset first keeps the subtraction from
    // wrapping, and no sum of offset and size is formed that could overflow.
    if (offset > file.size() || out.size() > file.size() - offset) return false;
    std::copy_n(file.begin() + static_cast<long>(offset), out.size(), out.begin());
    return true;
  };
  const auto t = sound::ReadPxStreamTrack(readAt, 100, 1);
  ASSERT_TRUE(t.has_value());
  // The result includes the container's own offset, so it can be used directly as a position in
  // the enclosing file: 144.
  EXPECT_EQ(t->dataPosition, 100u + 8 + 36);
  EXPECT_EQ(reads.front(), 100u);
}

// The first two tracks, 8-bit PCM and codec 1, are ones the stream reader refuses, yet the bank
// walk keeps them, and sharing id 1 does not merge them. Only the track whose data offset of 1000
// lies outside its 40-byte chunk is dropped.
TEST(PxContainer, BankWalkKeepsEveryUsableTrackInOrder) {
  PxTrackSpec beyond = Track(6, 0, 1, 16, 2, 4);
  beyond.declaredDataOffset = 1000;
  const auto file = PxWriter()
                        .AddTrack(Track(1, 0, 1, 8, 4, 4))
                        .AddTrack(Track(1, 1, 1, 16, 2, 4))
                        .AddTrack(beyond)
                        .AddTrack(Track(3, 3, 2, 16, 2, 4))
                        .Finish();
  const auto contents = sound::ReadPxContents(file);
  ASSERT_TRUE(contents.has_value());
  ASSERT_EQ(contents->tracks.size(), 3u);
  EXPECT_EQ(contents->tracks[0].head.bitsPerSample, 8);
  EXPECT_EQ(contents->tracks[1].head.codec, 1);
  EXPECT_EQ(contents->tracks[2].head.id, 3);
  EXPECT_FALSE(contents->loopStart.has_value());

  // A head shorter than 36 bytes is skipped, and the walk goes on after it.
  const auto skipped = sound::ReadPxContents(PxWriter()
                                                 .AddChunk("cTRK", std::vector<uint8_t>(12, 1))
                                                 .AddTrack(Track(9, 0, 1, 16, 2, 4))
                                                 .Finish());
  // The short chunk is 8 + 12 = 20 bytes in all. Its size is still good enough to find the next
  // chunk.
  ASSERT_EQ(skipped->tracks.size(), 1u);
  EXPECT_EQ(skipped->tracks[0].head.id, 9);
}

TEST(PxContainer, BankWalkIsBoundedByTheTotalAndByTheBytes) {
  auto file =
      PxWriter().AddTrack(Track(1, 0, 1, 16, 100, 200)).AddTrack(Track(2, 0, 1, 16, 2, 4)).Finish();
  // Seven bytes cannot hold the 8-byte header, so there is no result at all. With exactly 8 the
  // result exists but has no tracks, even though the header's total promises more.
  EXPECT_FALSE(sound::ReadPxContents(std::span(file).first(7)).has_value());
  EXPECT_EQ(sound::ReadPxContents(std::span(file).first(8))->tracks.size(), 0u);

  // Cut inside the first track's data: the track keeps what is there.
  const auto cut = sound::ReadPxContents(std::span(file).first(8 + 36 + 50));
  ASSERT_EQ(cut->tracks.size(), 1u);
  EXPECT_EQ(cut->tracks[0].data.size(), 50u);

  // A declared total that ends after the first track hides the second.
  auto shorter = PxWriter()
                     .AddTrack(Track(1, 0, 1, 16, 100, 200))
                     .AddTrack(Track(2, 0, 1, 16, 2, 4))
                     .DeclareTotalSize(8 + 236)
                     .Finish();
  // The first track takes 36 + 200 = 236 bytes, so the declared total ends exactly where the
  // second one begins, although its bytes are present.
  EXPECT_EQ(sound::ReadPxContents(shorter)->tracks.size(), 1u);
  auto longer = PxWriter().AddTrack(Track(1, 0, 1, 16, 2, 4)).DeclareTotalSize(0xFFFFFFFF).Finish();
  // A total larger than the input does no harm, since the walk also stops at the bytes it was
  // given.
  EXPECT_EQ(sound::ReadPxContents(longer)->tracks.size(), 1u);

  // A chunk that claims more than there is.
  PxTrackSpec huge = Track(1, 0, 1, 16, 2, 4);
  huge.declaredChunkSize = 0xFFFFFFF0;
  const auto big = sound::ReadPxContents(PxWriter().AddTrack(huge).Finish());
  ASSERT_EQ(big->tracks.size(), 1u);
  // The data is cut to the 4 bytes present instead of following the claimed size, and the track is
  // kept.
  EXPECT_EQ(big->tracks[0].data.size(), 4u);
}

}  // namespace
