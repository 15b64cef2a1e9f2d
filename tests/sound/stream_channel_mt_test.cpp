// Stream channels on their real threads against the headless sink, stepped until quiet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sound/adpcm.h"
#include "sound/ogg_memory.h"
#include "sound/stream_channel.h"
#include "sound/stream_fixture.h"

namespace {

using sound_test::Ramp;
using sound_test::StreamContainer;
using sound_test::StreamRig;
using sound_test::TrackFrameAt;

constexpr uint8_t kPcm = 0;
constexpr uint8_t kAdpcm = 2;
constexpr uint8_t kOgg = 3;

// What the mixer puts out for one frame of a channel: mono goes to both sides.
struct Heard {
  int16_t left;
  int16_t right;
};

// Frames past the end of the track count as silence, so callers can go on checking after a sound
// has ended. A stereo track of 6 samples has 3 frames: frame 2 reads samples 4 and 5, and frame 3
// gives 3 * 2 >= 6 and so zeros.
Heard SampleOf(std::span<const int16_t> track, uint16_t channels, uint64_t frame) {
  if (frame * channels >= track.size()) {
    return {0, 0};
  }
  const int16_t left = track[frame * channels];
  return {left, channels == 2 ? track[frame * channels + 1] : left};
}

// Plays `frames` output frames and checks each against `expected`; stops at the first
// difference.
void ExpectHeard(StreamRig& rig, uint64_t frames, const std::function<Heard(uint64_t)>& expected,
                 uint32_t step = 4096) {
  // Lives outside the callback because the output arrives in several steps. After the first
  // difference the rest is still played but no longer compared, which keeps one slip from
  // producing thousands of reports.
  bool failed = false;
  rig.PlayChecked(frames, step, [&](uint64_t first, std::span<const int16_t> out) {
    // The output is interleaved stereo whatever the channel's own layout, hence two samples per
    // frame.
    for (size_t f = 0; !failed && f < out.size() / 2; ++f) {
      const Heard want = expected(first + f);
      if (out[2 * f] != want.left || out[2 * f + 1] != want.right) {
        ADD_FAILURE() << "output frame " << first + f << ": heard " << out[2 * f] << ", "
                      << out[2 * f + 1] << "; expected " << want.left << ", " << want.right;
        failed = true;
      }
    }
  });
}

// Sizing

struct SizingCase {
  bool slow;
  int soundBuffer;
  int channels;
  uint32_t segmentBytes;
  uint32_t readBytes;
};

class Sizing : public testing::TestWithParam<SizingCase> {};

TEST_P(Sizing, FollowsTheProbeAndTheMultiplier) {
  const SizingCase& c = GetParam();
  StreamRig rig({c.soundBuffer, false, c.slow});
  rig.OpenChannel(0, c.channels);
  const TStreamChannel& channel = rig.Channel(0);
  ASSERT_TRUE(channel.IsCreated());
  EXPECT_EQ(channel.SegmentBytes(), c.segmentBytes);
  EXPECT_EQ(channel.SegmentCount(), 4);
  EXPECT_EQ(channel.ReadBytes(), c.readBytes);
  EXPECT_EQ(channel.ReadCount(), 8);
  EXPECT_EQ(channel.Buffer().Bytes(), c.segmentBytes * 4);
  // Bytes in one 16-bit frame: 2 for mono, 4 for stereo.
  const uint32_t align = 2 * c.channels;
  std::vector<uint32_t> offsets;
  for (uint32_t i = 1; i <= 4; ++i) {
    // Each notification sits on the last frame of its segment, not on the boundary. For
    // 0x7000-byte mono segments the first is 0x6FFE. The boundary of the last segment would equal
    // the buffer size, and an offset there is refused.
    offsets.push_back(c.segmentBytes * i - align);
  }
  EXPECT_EQ(channel.NotificationOffsets(), offsets);
  EXPECT_EQ(channel.FramesPerSegment(), c.segmentBytes / align);
  ASSERT_EQ(channel.Meters().size(), 4u);
  // 1470 frames are a thirtieth of a second at 44100 Hz. The count rounds up so that a short last
  // window is included: 14336 frames make 9 full windows and a tenth with the remaining 1106.
  EXPECT_EQ(channel.Meters()[0].Window(), 1470);
  EXPECT_EQ(channel.Meters()[0].Count(),
            static_cast<int>((channel.FramesPerSegment() + 1469) / 1470));
}

// Segment bytes double with each step of the sound buffer setting and once more for a slow probe:
// 0x7000 becomes 0x1C000 at setting 2 and 0x38000 when the probe is slow as well. Read bytes
// ignore the probe and grow only at setting 2. Mono and stereo get the same byte sizes, so a
// stereo segment lasts half as long.
INSTANTIATE_TEST_SUITE_P(Table, Sizing,
                         testing::Values(SizingCase{false, 0, 1, 0x7000, 0x10000},
                                         SizingCase{false, 1, 1, 0xE000, 0x10000},
                                         SizingCase{false, 2, 1, 0x1C000, 0x20000},
                                         SizingCase{false, 2, 2, 0x1C000, 0x20000},
                                         SizingCase{false, 0, 2, 0x7000, 0x10000},
                                         SizingCase{true, 0, 1, 0xE000, 0x10000},
                                         SizingCase{true, 1, 2, 0x1C000, 0x10000},
                                         SizingCase{true, 2, 1, 0x38000, 0x20000},
                                         SizingCase{true, 2, 2, 0x38000, 0x20000}),
                         [](const testing::TestParamInfo<SizingCase>& info) {
                           const SizingCase& c = info.param;
                           // Test names must be unique and may hold only letters, digits and
                           // underscores, so the parts are joined without separators, as in
                           // SlowSoundBuffer2Stereo.
                           return std::string(c.slow ? "Slow" : "Fast") + "SoundBuffer" +
                                  std::to_string(c.soundBuffer) +
                                  (c.channels == 1 ? "Mono" : "Stereo");
                         });

TEST(SizingNotes, TheDefaultChannelsOfTheGame) {
  StreamRig rig;
  rig.OpenChannel(0, 1);
  rig.OpenChannel(2, 2);
  const TStreamChannel& mono = rig.Channel(0);
  const TStreamChannel& stereo = rig.Channel(2);
  // Segments are 0x1C000 bytes in both layouts; only the step back from the boundary differs, 2
  // bytes for a mono frame and 4 for a stereo one.
  EXPECT_EQ(mono.NotificationOffsets(),
            (std::vector<uint32_t>{0x1BFFE, 0x37FFE, 0x53FFE, 0x6FFFE}));
  EXPECT_EQ(stereo.NotificationOffsets(),
            (std::vector<uint32_t>{0x1BFFC, 0x37FFC, 0x53FFC, 0x6FFFC}));
  EXPECT_EQ(mono.FramesPerSegment(), 57344u);
  EXPECT_EQ(stereo.FramesPerSegment(), 28672u);
  // 40 windows, the last of 14 frames; stereo 20, the last of 742.
  EXPECT_EQ(mono.Meters()[0].Count(), 40);
  EXPECT_EQ(57344 - 39 * 1470, 14);
  EXPECT_EQ(stereo.Meters()[0].Count(), 20);
  EXPECT_EQ(28672 - 19 * 1470, 742);
}

TEST(SizingNotes, CountsAbove63HalveAndDoubleTheSizes) {
  StreamRig rig({0, false, false});
  for (const int segments : {100, 200}) {
    // Both counts are halved until they are at most 63, and the size doubles each time so that the
    // total stays the same. 100 is halved once, giving 0xE000-byte segments; 200 is halved twice,
    // giving 0x1C000. The second pass opens the same channel again and must replace the first
    // sizes.
    rig.OpenChannel(3, 2, segments, segments);
    const TStreamChannel& channel = rig.Channel(3);
    EXPECT_EQ(channel.SegmentCount(), 50);
    EXPECT_EQ(channel.ReadCount(), 50);
    EXPECT_EQ(channel.SegmentBytes(), 0x7000u * (segments / 50));
    EXPECT_EQ(channel.ReadBytes(), 0x10000u * (segments / 50));
  }
}

// Output

TEST(StreamOutput, ASoundShorterThanOneReadPlaysAndEndsItself) {
  StreamRig rig;
  rig.OpenChannel(0, 1);
  const std::vector<int16_t> track = Ramp(10000, 1);
  const std::string path = rig.Write("voice.px", StreamContainer(track, 1, kPcm, std::nullopt));
  ASSERT_TRUE(rig.Manager().OpenStream(0, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig.Settle();
  EXPECT_TRUE(rig.Manager().IsStreamActive(0));
  EXPECT_TRUE(rig.Channel(0).IsPlaying());
  const uint32_t segment = rig.Channel(0).FramesPerSegment();
  // The track's 10000 frames fill only the start of a 57344-frame segment, so the remaining 47344
  // frames have to be heard as silence.
  ExpectHeard(rig, segment, [&](uint64_t u) { return SampleOf(track, 1, u); });
  // The end segment has played: the channel stopped itself.
  EXPECT_FALSE(rig.Manager().IsStreamActive(0));
  EXPECT_FALSE(rig.Channel(0).IsPlaying());
  // Time is counted in whole segments: 57344 frames are about 1.30 seconds, although the sound
  // itself lasts only 0.23.
  EXPECT_FLOAT_EQ(rig.Manager().GetStreamSeconds(0), segment / 44100.0f);
  // Without the stop the ring would wrap and repeat old segments, so silence here also shows that
  // the buffer is no longer running.
  ExpectHeard(rig, 4096, [](uint64_t) { return Heard{0, 0}; });
}

TEST(StreamOutput, ALongStreamStartsOnceEverythingIsBufferedAndPlaysWhole) {
  StreamRig rig;
  rig.OpenChannel(3, 2);
  // Twelve seconds are 529200 frames, while the ring holds 4 * 28672 = 114688, so the segments
  // must be refilled several times during play.
  const uint32_t frames = 44100 * 12;
  const std::vector<int16_t> track = Ramp(frames, 2, 3);
  const std::string path = rig.Write("sound/env.px", StreamContainer(track, 2, kPcm, std::nullopt));
  ASSERT_TRUE(rig.Manager().OpenStream(3, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig.Settle();
  ASSERT_TRUE(rig.Channel(3).IsPlaying());
  // The extra four segments give the end segment time to finish, since the channel stops only
  // after it has played. Steps of 14336 frames are half a segment, so one step never skips a whole
  // segment.
  ExpectHeard(
      rig, frames + 4 * 28672, [&](uint64_t u) { return SampleOf(track, 2, u); }, 14336);
  EXPECT_FALSE(rig.Manager().IsStreamActive(3));
  EXPECT_EQ(rig.Channel(3).Underruns(), 0u);
}

TEST(StreamOutput, AContainerInsideAnArchivePlaysFromItsOffset) {
  StreamRig rig;
  rig.OpenChannel(0, 1);
  const std::vector<int16_t> track = Ramp(3000, 1, 5);
  // The container starts at 1234, which is no multiple of a 512-byte sector, and is surrounded by
  // nonzero filler. A read that used the wrong offset or ran past the track would therefore be
  // heard and not pass for silence.
  std::vector<uint8_t> file(1234, 0xEE);
  const std::vector<uint8_t> container = StreamContainer(track, 1, kPcm, std::nullopt);
  file.insert(file.end(), container.begin(), container.end());
  file.resize(file.size() + 77, 0xEE);
  const std::string path = rig.Write("voice/voice.pk", file);
  ASSERT_TRUE(rig.Manager().OpenStream(0, path, 1234, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig.Settle();
  EXPECT_TRUE(rig.Channel(0).IsPlaying());
  // Settling lets the threads finish their work but renders nothing, so the buffer is started yet
  // still at its first byte.
  EXPECT_EQ(rig.Channel(0).Buffer().Position(), 0u);
  ExpectHeard(rig, 8192, [&](uint64_t u) { return SampleOf(track, 1, u); });
}

struct LoopCase {
  uint16_t channels;
  uint32_t frames;
  uint32_t loopStart;
  int segments;  // how long to listen
  bool slow;
  int soundBuffer;
};

class Loops : public testing::TestWithParam<LoopCase> {};

TEST_P(Loops, PlayGaplessWithoutUnderruns) {
  const LoopCase& c = GetParam();
  StreamRig rig({c.soundBuffer, false, c.slow});
  rig.OpenChannel(2, c.channels);
  const std::vector<int16_t> track = Ramp(c.frames, c.channels, 1);
  const std::string path =
      rig.Write("sound/music.px", StreamContainer(track, c.channels, kPcm, c.loopStart));
  ASSERT_TRUE(rig.Manager().OpenStream(2, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  const uint32_t segment = rig.Channel(2).FramesPerSegment();
  ExpectHeard(
      rig, uint64_t{segment} * c.segments,
      [&](uint64_t u) {
        // Maps the output frame back to the track frame that must sound there. With 30000 frames
        // looping to 1000, output frame 30000 is track frame 1000 again, and each later lap is
        // 29000 frames long.
        return SampleOf(track, c.channels, TrackFrameAt(u, 0, c.frames, c.loopStart));
      },
      segment / 2);
  EXPECT_EQ(rig.Channel(2).Underruns(), 0u);
  // A looping sound has no end segment, so the channel must still be active however long it was
  // heard.
  EXPECT_TRUE(rig.Manager().IsStreamActive(2));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Loops,
    testing::Values(LoopCase{2, 72000, 0, 400, false, 2}, LoopCase{2, 100000, 0, 400, false, 2},
                    LoopCase{1, 140000, 0, 400, false, 2}, LoopCase{2, 30000, 1000, 60, false, 2},
                    LoopCase{2, 500000, 123457, 60, false, 2},
                    LoopCase{2, 44100 * 30, 0, 60, true, 1}),
    [](const testing::TestParamInfo<LoopCase>& info) {
      const LoopCase& c = info.param;
      return std::string(c.channels == 1 ? "Mono" : "Stereo") + std::to_string(c.frames) + "From" +
             std::to_string(c.loopStart) +
             (c.slow ? "SlowProbeSoundBuffer" + std::to_string(c.soundBuffer) : "");
    });

TEST(StreamOutput, AnExplicitLoopEndPlaysOnlyThatFar) {
  for (const bool loops : {false, true}) {
    SCOPED_TRACE(loops ? "with a loop point" : "without a loop point");
    StreamRig rig;
    rig.OpenChannel(3, 2);
    const std::vector<int16_t> track = Ramp(88200, 2, 2);
    const std::optional<uint32_t> loopStart = loops ? std::optional<uint32_t>(0) : std::nullopt;
    const std::string path = rig.Write("env.px", StreamContainer(track, 2, kPcm, loopStart));
    // The argument 44100 ends the sound halfway through the 88200-frame track. With a loop point
    // the first second repeats; without one it plays once.
    ASSERT_TRUE(rig.Manager().OpenStream(3, path, 0, 1.0f, 0.0f, 0.0f, -2, 44100, -2));
    ExpectHeard(rig, 3 * 44100, [&](uint64_t u) {
      const uint64_t frame = TrackFrameAt(u, 0, 44100, loopStart);
      // The track has real samples beyond frame 44100, and SampleOf would return them, so the cut
      // has to be made here.
      return frame < 44100 ? SampleOf(track, 2, frame) : Heard{0, 0};
    });
  }
}

// The whole-track decode of an ADPCM track, then the loop again and again with the running
// sample carried on.
std::vector<int16_t> AdpcmReference(std::span<const uint8_t> data, uint16_t channels,
                                    uint32_t frames, uint32_t loopStart, uint64_t total) {
  // One decoder serves the first pass and the laps, because it keeps the running sample between
  // calls. A fresh decoder for each lap would start from another value and give a different
  // reference.
  sound::AdpcmDecoder decoder(channels);
  std::vector<int16_t> out(size_t{frames} * channels);
  decoder.Decode(data, frames, out);
  // A block group holds 28 frames in 16 bytes per channel, so stereo frame 980 is group 35 at byte
  // 1120. The caller must pass a start that is already rounded to a group; otherwise the lap
  // length below would not match the data.
  const size_t from = loopStart / 28 * 16 * channels;
  // Whole laps are appended, so the result can be longer than asked; the caller reads it by frame
  // index.
  while (out.size() < total * channels) {
    std::vector<int16_t> lap(size_t{frames - loopStart} * channels);
    decoder.Decode(data.subspan(from), frames - loopStart, lap);
    out.insert(out.end(), lap.begin(), lap.end());
  }
  return out;
}

TEST(StreamOutput, AdpcmLoopsCarryTheRunningSample) {
  for (const uint32_t loopStart : {0u, 1000u}) {
    SCOPED_TRACE(loopStart);
    StreamRig rig;
    rig.OpenChannel(3, 2);
    // Not a multiple of 28: the last group has only 15 frames in use, so the jump back to the loop
    // start happens in the middle of a group.
    const uint32_t frames = 100003;
    const std::vector<int16_t> samples = Ramp(frames, 2, 4);
    const std::optional<tools::PxTrackSpec> spec =
        tools::TrackFromSamples(1, kAdpcm, 2, 44100, samples);
    ASSERT_TRUE(spec.has_value());
    tools::PxWriter writer;
    // The file gets the unrounded loop start, so the rounding to a group is left to the channel
    // under test.
    writer.AddTrack(*spec).AddLoop(loopStart);
    const std::string path = rig.Write("loop.px", writer.Finish());
    ASSERT_TRUE(rig.Manager().OpenStream(3, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
    // Loop starts round down to a block group: 1000 becomes 980.
    const uint32_t start = loopStart / 28 * 28;
    // Twelve segments are 344064 frames, enough to pass the loop point three times.
    const uint64_t total = 12 * 28672;
    const std::vector<int16_t> want = AdpcmReference(spec->data, 2, frames, start, total);
    ExpectHeard(
        rig, total, [&](uint64_t u) { return SampleOf(want, 2, u); }, 14336);
    EXPECT_EQ(rig.Channel(3).Underruns(), 0u);
  }
}

TEST(StreamOutput, OggVorbisPlaysAsItsStraightDecode) {
  StreamRig rig;
  rig.OpenChannel(2, 2);
  const uint32_t frames = 44100 * 4;
  std::vector<int16_t> samples(size_t{frames} * 2);
  for (uint32_t f = 0; f < frames; ++f) {
    // The sides differ in pitch and level, so swapped or mixed channels would not go unnoticed.
    samples[2 * f] = static_cast<int16_t>(8000 * std::sin(f * 0.01));
    samples[2 * f + 1] = static_cast<int16_t>(6000 * std::sin(f * 0.023));
  }
  const std::optional<tools::PxTrackSpec> spec =
      tools::TrackFromSamples(1, kOgg, 2, 44100, samples);
  ASSERT_TRUE(spec.has_value());
  sound::OggMemoryDecoder decoder;
  // Vorbis is lossy, so the original samples cannot serve as the expectation. The same data is
  // decoded in one go here and compared with what the channel produces from its separate reads.
  ASSERT_TRUE(decoder.Open(spec->data));
  std::vector<uint8_t> bytes(size_t{frames} * 4);
  // Keeps only the bytes the decoder delivered, so SampleOf treats anything after them as silence.
  bytes.resize(decoder.Read(bytes));
  std::vector<int16_t> want(bytes.size() / 2);
  std::memcpy(want.data(), bytes.data(), bytes.size());
  tools::PxWriter writer;
  writer.AddTrack(*spec);
  const std::string path = rig.Write("music.px", writer.Finish());
  ASSERT_TRUE(rig.Manager().OpenStream(2, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  ExpectHeard(
      rig, frames + 28672, [&](uint64_t u) { return SampleOf(want, 2, u); }, 14336);
  EXPECT_FALSE(rig.Manager().IsStreamActive(2));
}

TEST(StreamOutput, ARefusedOpenLeavesThePlayingSoundAlone) {
  StreamRig rig;
  rig.OpenChannel(2, 2);
  const std::vector<int16_t> track = Ramp(200000, 2, 6);
  const std::string path = rig.Write("music.px", StreamContainer(track, 2, kPcm, 0));
  // Four opens will be refused, each for its own reason: a mono track on a stereo channel, a
  // container whose first byte is damaged, a missing file, and an offset that is not the start of
  // the container.
  const std::string mono =
      rig.Write("mono.px", StreamContainer(Ramp(1000, 1), 1, kPcm, std::nullopt));
  std::vector<uint8_t> damaged = StreamContainer(track, 2, kPcm, std::nullopt);
  damaged[0] = 'x';
  const std::string bad = rig.Write("bad.px", damaged);
  ASSERT_TRUE(rig.Manager().OpenStream(2, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  ExpectHeard(rig, 10000, [&](uint64_t u) { return SampleOf(track, 2, u); });
  EXPECT_FALSE(rig.Manager().OpenStream(2, mono, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  EXPECT_FALSE(rig.Manager().OpenStream(2, bad, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  EXPECT_FALSE(rig.Manager().OpenStream(2, "missing.px", 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  EXPECT_FALSE(rig.Manager().OpenStream(2, path, 1, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  // The expectation uses u without adding the 10000 frames already heard, so it relies on the
  // rig's frame count running on between calls. A restart or a gap caused by a refused open would
  // show at once. The 70000 frames in total stay below the track's 200000, so the loop is not
  // reached.
  ExpectHeard(rig, 60000, [&](uint64_t u) { return SampleOf(track, 2, u); });
}

TEST(StreamOutput, ATruncatedFilePlaysSilenceWhereItsDataIsMissing) {
  StreamRig rig;
  rig.OpenChannel(0, 1);
  const std::vector<int16_t> track = Ramp(100000, 1, 7);
  std::vector<uint8_t> file = StreamContainer(track, 1, kPcm, std::nullopt);
  // The track's chunk is the last one; cut its data after 70000 frames.
  file.resize(file.size() - 30000 * 2);
  const std::string path = rig.Write("cut.px", file);
  ASSERT_TRUE(rig.Manager().OpenStream(0, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  ExpectHeard(
      rig, 4 * 57344,
      [&](uint64_t u) {
        // Only the file is cut; the track in memory still has samples up to frame 100000, so the
        // missing part must be set to silence here. The head still promises the full length, so
        // the channel plays through the gap and ends in its second segment.
        return u < 70000 ? SampleOf(track, 1, u) : Heard{0, 0};
      },
      28672);
  EXPECT_FALSE(rig.Manager().IsStreamActive(0));
}

TEST(StreamOutput, AnOggSeekTheStreamRefusesPlaysSilence) {
  StreamRig rig;
  rig.OpenChannel(2, 2);
  const uint32_t frames = 44100;
  std::vector<int16_t> samples(size_t{frames} * 2);
  for (uint32_t f = 0; f < frames; ++f) {
    samples[2 * f] = static_cast<int16_t>(7000 * std::sin(f * 0.02));
    samples[2 * f + 1] = static_cast<int16_t>(-5000 * std::sin(f * 0.05));
  }
  std::optional<tools::PxTrackSpec> spec = tools::TrackFromSamples(1, kOgg, 2, 44100, samples);
  ASSERT_TRUE(spec.has_value());
  sound::OggMemoryDecoder decoder;
  ASSERT_TRUE(decoder.Open(spec->data));
  std::vector<uint8_t> bytes(size_t{frames} * 4);
  bytes.resize(decoder.Read(bytes));
  std::vector<int16_t> want(bytes.size() / 2);
  std::memcpy(want.data(), bytes.data(), bytes.size());
  // The head claims three seconds: reads past the stream's one second find nothing there,
  // and the seek to the third read's first frame is refused.
  spec->frames = 3 * frames;
  tools::PxWriter writer;
  writer.AddTrack(*spec);
  const std::string path = rig.Write("long-claim.px", writer.Finish());
  ASSERT_TRUE(rig.Manager().OpenStream(2, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  // The claimed 132300 frames end in the fifth segment, at output frame 143360. Two segments more
  // than the claim leave time for the channel to stop itself, although the stream had no sound to
  // give after its first second.
  ExpectHeard(
      rig, 3 * frames + 2 * 28672, [&](uint64_t u) { return SampleOf(want, 2, u); }, 14336);
  EXPECT_FALSE(rig.Manager().IsStreamActive(2));
}

}  // namespace
