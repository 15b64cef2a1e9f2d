/*
 * Checks the mixer's arithmetic and the buffers' playback rules by rendering a known number of
 * frames and comparing exact samples, positions and states. Most tests fill a buffer, play it,
 * render through the headless sink and read the output, which is interleaved stereo and grows with
 * each render until it is cleared. Frame numbers passed to the sink therefore count from the start
 * of the output, while positions count bytes within the buffer. Nothing is mixed until a test
 * calls render, so the tests decide exactly where a buffer stands.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "platform/sound_device.h"
#include "platform/sound_fixture.h"

namespace {

using platform::HeadlessSoundSink;
using platform::SoundBufferKind;
using sound_test::Constant;
using sound_test::Pcm16Buffer;

// One row of the level table: a constant source signal, the two settings and the samples expected
// on each side. Volume and pan behave as hundredths of a decibel: -1204 gives 10^(-12.04 / 20),
// about 0.25, so 8000 becomes 2000, and 602 of pan halves the opposite side.
struct LevelCase {
  const char* name;
  uint16_t channels;
  int16_t left;  // source samples (mono uses left)
  int16_t right;
  int32_t volume;
  int32_t pan;
  int16_t wantLeft;
  int16_t wantRight;
};

// Lets the test framework print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class MixerLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(MixerLevels, GainOfVolumeAndPan) {
  const LevelCase& c = GetParam();
  HeadlessSoundSink sink;
  std::vector<int16_t> samples;
  // For stereo, left and right alternate; a mono case pushes the left value alone, giving 64
  // frames either way.
  for (int i = 0; i < 64; ++i) {
    samples.push_back(c.left);
    if (c.channels == 2) samples.push_back(c.right);
  }
  auto buffer = Pcm16Buffer(sink.Device(), samples, c.channels);
  ASSERT_TRUE(buffer->SetVolume(c.volume));
  ASSERT_TRUE(buffer->SetPan(c.pan));
  buffer->Play(true);
  sink.Render(16);
  for (size_t f = 0; f < 16; ++f) {
    EXPECT_EQ(sink.Left(f), c.wantLeft) << c.name << " frame " << f;
    EXPECT_EQ(sink.Right(f), c.wantRight) << c.name << " frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixerLevels,
    testing::Values(LevelCase{"full", 2, 1000, -2000, 0, 0, 1000, -2000},
                    LevelCase{"quarter at -1204", 2, 8000, -8000, -1204, 0, 2000, -2000},
                    LevelCase{"pan 602 halves the left", 2, 8000, 8000, 0, 602, 4000, 8000},
                    LevelCase{"pan -602 halves the right", 2, 8000, 8000, 0, -602, 8000, 4000},
                    LevelCase{"silence at -10000", 2, 8000, 8000, -10000, 0, 0, 0},
                    LevelCase{"hard right pan silences the left", 2, 8000, 8000, 0, 10000, 0, 8000},
                    LevelCase{"mono feeds both sides", 1, 1234, 0, 0, 0, 1234, 1234},
                    LevelCase{"mono panned", 1, 8000, 0, 0, -602, 8000, 4000}),
    [](const testing::TestParamInfo<LevelCase>& info) {
      // Test names may not contain spaces or signs, so the index is used and the readable name
      // goes into the failure messages.
      return "case" + std::to_string(info.index);
    });

TEST(Mixer, EightBitSilenceIsCentredAndFullScaleIsShiftedUp) {
  HeadlessSoundSink sink;
  const std::vector<uint8_t> bytes = {0x80, 0x80, 0xFF, 0x00, 0x81, 0x7F};
  auto buffer = sound_test::BufferOf(sink.Device(), SoundBufferKind::kStatic, {1, 44100, 8}, bytes);
  buffer->Play(false);
  sink.Render(8);
  // An 8-bit sample becomes (value - 128) * 256: 0xFF gives 127 * 256 = 32512, 0x00 gives -32768
  // and 0x7F gives -256. The six mono frames fill both sides, and the last two frames are silence
  // after the end.
  const std::vector<int16_t> want = {0,   0,   0,    0,    32512, 32512, -32768, -32768,
                                     256, 256, -256, -256, 0,     0,     0,      0};
  EXPECT_EQ(sink.Output(), want);
}

TEST(Mixer, BytesAfterTheLastWholeFrameAreNoPlayPosition) {
  HeadlessSoundSink sink;
  // One stereo 16-bit frame and two bytes that make no frame.
  const std::vector<uint8_t> bytes = {0x10, 0x00, 0x20, 0x00, 0x7F, 0x7F};
  auto buffer =
      sound_test::BufferOf(sink.Device(), SoundBufferKind::kStatic, {2, 44100, 16}, bytes);
  // A frame takes 4 bytes, so only offsets 0 to 3 of the six lie in a whole frame. The loop wraps
  // after that frame as well, which is why 16, 32 repeats below.
  EXPECT_FALSE(buffer->SetPosition(4));
  EXPECT_FALSE(buffer->SetPosition(5));
  EXPECT_EQ(buffer->Position(), 0u);
  buffer->Play(true);
  sink.Render(2);
  const std::vector<int16_t> want = {16, 32, 16, 32};
  EXPECT_EQ(sink.Output(), want);
}

TEST(Mixer, FreshBuffersAreSilentInTheirOwnEncoding) {
  HeadlessSoundSink sink;
  auto eight = sink.Device().CreateBuffer({SoundBufferKind::kStatic, 100, {1, 44100, 8}});
  auto sixteen = sink.Device().CreateBuffer({SoundBufferKind::kStatic, 400, {2, 44100, 16}});
  eight->Play(true);
  sixteen->Play(true);
  sink.Render(64);
  // Silence is 0x80 in 8-bit data but 0 in 16-bit data; an 8-bit buffer filled with zeros would
  // come out at -32768.
  for (int16_t s : sink.Output()) ASSERT_EQ(s, 0);
}

TEST(Mixer, SumsSaturateBothWays) {
  HeadlessSoundSink sink;
  auto a = Pcm16Buffer(sink.Device(), Constant(32, 30000), 2);
  auto b = Pcm16Buffer(sink.Device(), Constant(32, 30000), 2);
  auto c = Pcm16Buffer(sink.Device(), std::vector<int16_t>(32, -30000), 1);
  auto d = Pcm16Buffer(sink.Device(), std::vector<int16_t>(32, -30000), 1);
  a->Play(false);
  b->Play(false);
  sink.Render(4);
  // 30000 + 30000 = 60000 is clamped to 32767; plain 16-bit wrapping would turn it into a negative
  // sample.
  EXPECT_EQ(sink.Left(0), 32767);
  EXPECT_EQ(sink.Right(3), 32767);
  // The positive pair must stop before the negative pair plays, or the four would cancel to 0 and
  // nothing would saturate.
  a->Stop();
  b->Stop();
  c->Play(false);
  d->Play(false);
  sink.Render(4);
  EXPECT_EQ(sink.Left(4), -32768);
  EXPECT_EQ(sink.Right(7), -32768);
}

TEST(Mixer, OneShotEndsClearsPlayingAndRewinds) {
  HeadlessSoundSink sink;
  auto buffer = Pcm16Buffer(sink.Device(), std::vector<int16_t>{1, 2, 3, 4, 5}, 1);
  buffer->Play(false);
  sink.Render(3);
  EXPECT_TRUE(buffer->Status().playing);
  EXPECT_FALSE(buffer->Status().looping);
  // Two frames are left, so this call plays 4 and 5, reaches the end and fills its other three
  // frames with silence.
  sink.Render(5);
  EXPECT_FALSE(buffer->Status().playing);
  EXPECT_EQ(buffer->Position(), 0u);
  const std::vector<int16_t> want = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(sink.Output(), want);
}

TEST(Mixer, LoopingWrapsSampleExact) {
  HeadlessSoundSink sink;
  std::vector<int16_t> ramp(7);
  std::iota(ramp.begin(), ramp.end(), 100);
  auto buffer = Pcm16Buffer(sink.Device(), ramp, 1);
  buffer->Play(true);
  EXPECT_TRUE(buffer->Status().looping);
  sink.Render(30, 4);  // blocks that end at other places than the wrap
  for (size_t f = 0; f < 30; ++f) {
    ASSERT_EQ(sink.Left(f), 100 + static_cast<int>(f % 7)) << f;
  }
  // 30 frames are four laps of 7 and 2 frames more, at 2 bytes each: position 4.
  EXPECT_EQ(buffer->Position(), (30 % 7) * 2u);
}

TEST(Mixer, PlayOnAPlayingBufferOnlyChangesLooping) {
  HeadlessSoundSink sink;
  std::vector<int16_t> ramp(10);
  std::iota(ramp.begin(), ramp.end(), 1);
  auto buffer = Pcm16Buffer(sink.Device(), ramp, 1);
  buffer->Play(false);
  sink.Render(4);
  buffer->Play(true);
  // Four mono frames of 2 bytes are behind it; a second play that restarted the buffer would
  // report 0 here.
  EXPECT_EQ(buffer->Position(), 8u);
  EXPECT_TRUE(buffer->Status().looping);
  sink.Render(8);
  EXPECT_EQ(sink.Left(11), 2);  // went on from frame 4 and wrapped
}

TEST(Mixer, StopKeepsPositionAndSetPositionRoundsDownToTheFrame) {
  HeadlessSoundSink sink;
  std::vector<int16_t> ramp(20);
  std::iota(ramp.begin(), ramp.end(), 1);
  auto buffer = Pcm16Buffer(sink.Device(), ramp, 2);  // 10 stereo frames, 4 bytes each
  buffer->Play(true);
  sink.Render(3);
  buffer->Stop();
  EXPECT_EQ(buffer->Position(), 12u);
  sink.Render(2);
  EXPECT_EQ(buffer->Position(), 12u);
  // Byte 23 lies in frame 5, which starts at byte 20. Byte 40 is the buffer's size and so already
  // out of range, and the refused call leaves the position alone.
  EXPECT_TRUE(buffer->SetPosition(23));
  EXPECT_EQ(buffer->Position(), 20u);
  EXPECT_FALSE(buffer->SetPosition(40));
  EXPECT_EQ(buffer->Position(), 20u);
  buffer->Play(false);
  sink.ClearOutput();
  sink.Render(1);
  // Frame 5 holds samples 10 and 11 of the ramp, whose values are 11 and 12.
  EXPECT_EQ(sink.Left(0), 11);
  EXPECT_EQ(sink.Right(0), 12);
}

TEST(Mixer, LowerRatesAreStretchedToTheMixRate) {
  HeadlessSoundSink sink;
  auto buffer = Pcm16Buffer(sink.Device(), Constant(22050, 5000), 1, 22050);
  buffer->Play(false);
  // 22050 frames at 22050 Hz last one second, or 44100 mixed frames. Four short of that the buffer
  // still plays; eight more carry it past the end.
  sink.Render(44100 - 4);
  EXPECT_TRUE(buffer->Status().playing);
  for (int16_t s : sink.Output()) ASSERT_EQ(s, 5000);
  sink.Render(8);
  EXPECT_FALSE(buffer->Status().playing);
}

TEST(Mixer, InterpolatesBetweenFramesOfASlowerBuffer) {
  HeadlessSoundSink sink;
  auto buffer = Pcm16Buffer(sink.Device(), std::vector<int16_t>{0, 1000, 2000, 3000}, 1, 22050);
  buffer->Play(true);
  // Each mixed frame advances half a source frame, so odd ones are the mean of two neighbours. Six
  // frames end at source position 2.5, before a neighbour beyond the last sample would matter.
  sink.Render(6);
  const std::vector<int16_t> left = {sink.Left(0), sink.Left(1), sink.Left(2),
                                     sink.Left(3), sink.Left(4), sink.Left(5)};
  EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2500}));
}

TEST(Mixer, RefusesWhatItCannotPlay) {
  platform::SoundDevice device;
  using Desc = platform::SoundBufferDescription;
  // The rows go just outside the limits: rates below 100 or above 192000, channel counts other
  // than 1 and 2, 24-bit samples, no bytes, 3 bytes where a frame needs 4, and a size that is too
  // large.
  const Desc refused[] = {
      {SoundBufferKind::kStatic, 400, {2, 99, 16}},
      {SoundBufferKind::kStatic, 400, {2, 192001, 16}},
      {SoundBufferKind::kStatic, 400, {3, 44100, 16}},
      {SoundBufferKind::kStatic, 400, {0, 44100, 16}},
      {SoundBufferKind::kStatic, 400, {2, 44100, 24}},
      {SoundBufferKind::kStatic, 0, {2, 44100, 16}},
      {SoundBufferKind::kStatic, 3, {2, 44100, 16}},
      {SoundBufferKind::kStatic, 0x10000000, {2, 44100, 16}},
  };
  for (const Desc& d : refused) {
    EXPECT_EQ(device.CreateBuffer(d), nullptr) << d.bytes << " " << d.format.sampleRate;
  }
  // Both rate limits are themselves allowed, and a single whole frame is enough.
  EXPECT_NE(device.CreateBuffer({SoundBufferKind::kStatic, 4, {2, 100, 16}}), nullptr);
  EXPECT_NE(device.CreateBuffer({SoundBufferKind::kStatic, 4, {2, 192000, 16}}), nullptr);

  auto buffer = device.CreateBuffer({SoundBufferKind::kStatic, 400, {2, 44100, 16}});
  EXPECT_FALSE(buffer->SetVolume(1));
  EXPECT_FALSE(buffer->SetVolume(-10001));
  EXPECT_FALSE(buffer->SetPan(10001));
  // The refused values were not clamped and stored; the volume is still its initial 0.
  EXPECT_EQ(buffer->Volume(), 0);
  const platform::SoundNotification n{0, [] {}};
  EXPECT_FALSE(buffer->SetNotifications({&n, 1}));  // a static buffer never notifies
  // A lock needs at least one byte, a start inside the buffer and a length no greater than the
  // buffer.
  EXPECT_FALSE(buffer->Lock(0, 0).has_value());
  EXPECT_FALSE(buffer->Lock(400, 1).has_value());
  EXPECT_FALSE(buffer->Lock(0, 401).has_value());
}

TEST(Mixer, RecordsAndChecksThePrimaryFormat) {
  platform::SoundDevice device;
  EXPECT_FALSE(device.PrimaryFormat().has_value());
  // A refused format is not recorded, so the getter stays empty until a valid one is set.
  EXPECT_FALSE(device.SetPrimaryFormat({2, 44100, 12}));
  EXPECT_FALSE(device.PrimaryFormat().has_value());
  const platform::SoundFormat pcm{2, 44100, 16};
  EXPECT_TRUE(device.SetPrimaryFormat(pcm));
  EXPECT_EQ(device.PrimaryFormat(), pcm);
  EXPECT_EQ(pcm.BlockAlign(), 4u);
  // 2 channels of 2 bytes make a 4-byte frame, and 4 * 44100 = 176400.
  EXPECT_EQ(pcm.BytesPerSecond(), 176400u);
}

TEST(Lock, TwoPartsWhenTheRegionWraps) {
  HeadlessSoundSink sink;
  auto buffer = sink.Device().CreateBuffer({SoundBufferKind::kStreaming, 16, {1, 44100, 16}});
  // Bytes 12 to 15 come first, then the region goes on at bytes 0 to 3. The second part thus holds
  // frames 0 and 1, and the first part frames 6 and 7, which is the order the render shows.
  auto lock = buffer->Lock(12, 8);
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(lock->First().size(), 4u);
  EXPECT_EQ(lock->Second().size(), 4u);
  const uint8_t first[] = {1, 0, 2, 0};
  const uint8_t second[] = {3, 0, 4, 0};
  std::copy(std::begin(first), std::end(first), lock->First().begin());
  std::copy(std::begin(second), std::end(second), lock->Second().begin());
  buffer->Unlock(std::move(*lock));
  buffer->Play(true);
  sink.Render(8);
  EXPECT_EQ(sink.Left(0), 3);
  EXPECT_EQ(sink.Left(1), 4);
  EXPECT_EQ(sink.Left(2), 0);
  EXPECT_EQ(sink.Left(6), 1);
  EXPECT_EQ(sink.Left(7), 2);

  auto whole = buffer->Lock(0, 16);
  EXPECT_EQ(whole->First().size(), 16u);
  EXPECT_TRUE(whole->Second().empty());
  EXPECT_EQ(whole->First()[0], 3);  // a lock starts from what the buffer holds
}

TEST(Lock, WritesReachTheMixerOnlyAtUnlock) {
  HeadlessSoundSink sink;
  auto buffer = Pcm16Buffer(sink.Device(), Constant(8, 7), 1, 44100, SoundBufferKind::kStreaming);
  buffer->Play(true);
  auto lock = buffer->Lock(0, 16);
  std::fill(lock->First().begin(), lock->First().end(), uint8_t{0});
  // Rendered between lock and unlock, this full lap still plays the old sevens; the zeros are
  // heard from output frame 8 on.
  sink.Render(8);
  buffer->Unlock(std::move(*lock));
  sink.Render(8);
  EXPECT_EQ(sink.Left(7), 7);
  EXPECT_EQ(sink.Left(8), 0);
}

TEST(Notifications, FireOnceALapAfterTheFrameIsConsumedAndNeverOnStop) {
  HeadlessSoundSink sink;
  auto buffer = Pcm16Buffer(sink.Device(), Constant(10, 1), 1, 44100, SoundBufferKind::kStreaming);
  std::vector<int> fired;
  // Offsets are in bytes and may fall inside a frame: 10 is the start of frame 5, and 19 is the
  // second byte of frame 9.
  const platform::SoundNotification marks[] = {{10, [&] { fired.push_back(5); }},
                                               {19, [&] { fired.push_back(9); }}};
  ASSERT_TRUE(buffer->SetNotifications(marks));
  buffer->Play(true);
  // Consumes frames 0 to 4, so frame 5 is next but not yet played and its mark stays quiet.
  sink.Render(5);
  EXPECT_TRUE(fired.empty());
  sink.Render(1);
  EXPECT_EQ(fired, (std::vector<int>{5}));
  sink.Render(4);
  EXPECT_EQ(fired, (std::vector<int>{5, 9}));
  sink.Render(25);  // two more laps and a half, in one call
  EXPECT_EQ(fired, (std::vector<int>{5, 9, 5, 9, 5, 9}));

  EXPECT_FALSE(buffer->SetNotifications(marks));  // refused while playing
  buffer->Stop();
  sink.Render(20);
  // Byte 16 is frame 8, so the two frames rendered next are 8 and 9 and only the second mark
  // fires.
  EXPECT_TRUE(buffer->SetPosition(16));  // jumps over frame 5 without consuming it
  EXPECT_EQ(fired.size(), 6u);
  buffer->Play(true);
  sink.Render(2);
  EXPECT_EQ(fired.size(), 7u);  // frame 9 again, consumed after the jump
}

TEST(Notifications, OneShotFiresForItsLastFrameAndStops) {
  HeadlessSoundSink sink;
  auto buffer = Pcm16Buffer(sink.Device(), Constant(8, 1), 1, 44100, SoundBufferKind::kStreaming);
  int fired = 0;
  // Byte 14 starts frame 7, the last of eight; the mark must fire although the buffer ends with
  // that frame, and the extra 12 rendered frames must not fire it again.
  const platform::SoundNotification last{14, [&] { ++fired; }};
  ASSERT_TRUE(buffer->SetNotifications({&last, 1}));
  buffer->Play(false);
  sink.Render(20);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(buffer->Status().playing);
}

TEST(Notifications, AReleasedBufferNeverNotifies) {
  HeadlessSoundSink sink;
  int fired = 0;
  {
    auto buffer = Pcm16Buffer(sink.Device(), Constant(4, 1), 1, 44100, SoundBufferKind::kStreaming);
    // A mark on the very first frame would fire with the first frame mixed, so any sound left
    // after the release would be noticed.
    const platform::SoundNotification mark{0, [&] { ++fired; }};
    ASSERT_TRUE(buffer->SetNotifications({&mark, 1}));
    buffer->Play(true);
  }
  sink.Render(16);
  EXPECT_EQ(fired, 0);
}

TEST(Duplicates, ShareSamplesButNothingElse) {
  HeadlessSoundSink sink;
  std::vector<int16_t> ramp(8);
  std::iota(ramp.begin(), ramp.end(), 1);
  auto original = Pcm16Buffer(sink.Device(), ramp, 1);
  ASSERT_TRUE(original->SetVolume(-1204));
  auto copy = sink.Device().DuplicateBuffer(*original);
  // The copy starts with the original's volume; from here on each has its own settings and
  // position.
  EXPECT_EQ(copy->Volume(), -1204);
  EXPECT_FALSE(copy->Status().playing);
  ASSERT_TRUE(copy->SetVolume(0));
  ASSERT_TRUE(copy->SetPan(10000));  // the copy only on the right
  original->SetPan(-10000);          // the original only on the left, quietly
  original->Play(false);
  sink.Render(2);
  copy->Play(false);
  // The original is now four frames in, at byte 8, while the copy has played two.
  sink.Render(2);
  EXPECT_EQ(sink.Right(2), 1);  // the copy starts at its own position 0
  EXPECT_EQ(sink.Right(3), 2);
  EXPECT_EQ(original->Position(), 8u);

  original.reset();  // releasing the original leaves the copy's samples alone
  sink.Render(4);
  // Output frame 7 is the copy's frame 5, as it started at output frame 2, and the ramp holds 6
  // there.
  EXPECT_EQ(sink.Right(7), 6);
  EXPECT_EQ(sink.Left(7), 0);
  EXPECT_TRUE(copy->Status().playing);
}

TEST(HeadlessSink, AdvancesTheClockByTheFramesWithoutDrift) {
  platform::VirtualClock clock(500);
  HeadlessSoundSink sink(&clock);
  // 441 frames are exactly 10 ms, but a block of 100 is about 2.27 ms. Rounding each block down
  // would lose time, so the remainder has to be carried.
  for (int i = 0; i < 100; ++i) sink.Render(441, 100);
  EXPECT_EQ(clock.Milliseconds(), 1500u);
  // 44 frames are just under 1 ms and do not move the clock; the 45th completes the millisecond.
  sink.Render(44);
  EXPECT_EQ(clock.Milliseconds(), 1500u);
  sink.Render(1);
  EXPECT_EQ(clock.Milliseconds(), 1501u);
}

}  // namespace
