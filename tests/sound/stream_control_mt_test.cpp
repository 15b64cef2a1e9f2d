// Fades, pause and resume, levels, held reads and the channels' lifecycle on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "sound/stream_channel.h"
#include "sound/stream_fixture.h"
#include "sound/volume.h"

namespace {

using sound_test::Ramp;
using sound_test::StreamContainer;
using sound_test::StreamRig;

constexpr uint8_t kPcm = 0;

// Both files hold 20 seconds of stereo that loop from frame 0, so neither sound ends by itself: a
// channel that goes idle in these tests was stopped, faded out or paused. Seed 9 shifts the second
// ramp by 9 * 911 = 8199, so its first left sample is -11801 where the first file has -20000, and
// a mix-up shows at once.
class Control : public testing::Test {
 protected:
  explicit Control(StreamRig::Options options = {}) : rig_(options) {
    rig_.OpenChannel(2, 2);
    long_ = rig_.Write("long.px", StreamContainer(Ramp(44100 * 20, 2), 2, kPcm, 0));
    other_ = rig_.Write("other.px", StreamContainer(Ramp(44100 * 20, 2, 9), 2, kPcm, 0));
  }
  TSoundManager& Manager() { return rig_.Manager(); }
  bool OpenLong(float fadeIn = 0.0f) {
    return Manager().OpenStream(2, long_, 0, 1.0f, 0.0f, fadeIn, -2, -2, -2);
  }
  // Each step hands the manager 0.05 s, so 20 steps make one second of fade. The fades move on
  // with these calls even though no frames are rendered between them.
  void Update(int steps) {
    for (int i = 0; i < steps; ++i) {
      Manager().Update(0.05f);
    }
  }
  // The volume as the sink's buffer holds it, in hundredths of a decibel: 0 is full level and
  // -10000 is silence.
  int32_t BufferVolume() { return rig_.Channel(2).Buffer().Volume(); }

  StreamRig rig_;
  std::string long_;
  std::string other_;
};

TEST_F(Control, AnOpenOnAPlayingChannelStopsTheOldSoundFirst) {
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  rig_.Play(40000);
  ASSERT_TRUE(Manager().OpenStream(2, other_, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig_.Settle();
  // The new sound from its first frame; nothing of the old one is left in the ring.
  const std::vector<int16_t> want = Ramp(30000, 2, 9);
  // Ramp depends only on frame, channel and seed, not on the length asked for, so a 30000-frame
  // ramp equals the first 30000 frames of the 20-second file. Play clears the sink's output before
  // it renders, so index 0 is the first sample after the open.
  const std::vector<int16_t> heard = rig_.Play(30000);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(heard[i], want[i]) << i;
  }
  EXPECT_EQ(rig_.Channel(2).Underruns(), 0u);
}

// A fade of no length is ignored; it does not act as an immediate stop. After 100 steps, 5 s, the
// sound is still active at full level.
TEST_F(Control, FadeOutOfZeroDoesNothing) {
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  Manager().FadeOutStream(2, 0.0f);
  Update(100);
  EXPECT_TRUE(Manager().IsStreamActive(2));
  EXPECT_EQ(BufferVolume(), 0);
}

TEST_F(Control, ASecondFadeOutKeepsTheFirstLength) {
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  Manager().FadeOutStream(2, 2.0f);
  Update(10);
  // Ten steps are 0.5 s of a 2 s fade, so a quarter of the gain is gone: 1 - 0.5 / 2 = 0.75.
  EXPECT_EQ(BufferVolume(), sound::LinearVolumeToHundredths(0.75f));
  Manager().FadeOutStream(2, 5.0f);
  Update(28);  // 1.9 s
  EXPECT_TRUE(Manager().IsStreamActive(2));
  // Now 41 steps, 2.05 s in all, have passed. Had the second call replaced the length with 5 s,
  // the channel would still be active here.
  Update(3);
  EXPECT_FALSE(Manager().IsStreamActive(2));
  EXPECT_FALSE(rig_.Channel(2).IsPlaying());
}

// A NaN fade-in starts at full level, where a real fade-in would start at -10000. An infinite
// fade-out is dropped like one of zero length, so the volume stays at 0 and the channel goes on.
TEST_F(Control, AFadeLengthThatIsNotFiniteCountsAsNone) {
  ASSERT_TRUE(Manager().OpenStream(2, long_, 0, 1.0f, 0.0f, std::nanf(""), -2, -2, -2));
  rig_.Settle();
  EXPECT_EQ(BufferVolume(), 0);
  Manager().FadeOutStream(2, std::numeric_limits<float>::infinity());
  Update(10);
  EXPECT_TRUE(Manager().IsStreamActive(2));
  EXPECT_EQ(BufferVolume(), 0);
}

// Pausing makes the channel inactive but keeps a request to open the sound again on resume. A
// fade-out on the paused channel has nothing to fade, so it discards that request, and the resume
// then starts nothing.
TEST_F(Control, FadeOutWhilePausedDropsTheKeptRequest) {
  ASSERT_TRUE(OpenLong());
  Manager().PauseOrResumeStream(2, false);
  EXPECT_FALSE(Manager().IsStreamActive(2));
  Manager().FadeOutStream(2, 1.0f);
  Manager().PauseOrResumeStream(2, true);
  rig_.Settle();
  EXPECT_FALSE(Manager().IsStreamActive(2));
}

TEST_F(Control, PauseKeepsOnlyTheLatestRequest) {
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  rig_.Play(10000);
  Manager().PauseOrResumeStream(2, false);
  // On a paused channel the open returns false and plays nothing, yet it is not lost: it takes the
  // place of the request kept by the pause, and the resume below plays this sound instead of the
  // first one.
  EXPECT_FALSE(Manager().OpenStream(2, other_, 0, 1.0f, 0.5f, 0.0f, -2, -2, -2));
  EXPECT_FALSE(Manager().IsStreamActive(2));
  Manager().PauseOrResumeStream(2, true);
  rig_.Settle();
  ASSERT_TRUE(Manager().IsStreamActive(2));
  // The other sound, from its beginning, centred whatever the open asked.
  EXPECT_EQ(rig_.Channel(2).Buffer().Pan(), 0);
  const std::vector<int16_t> want = Ramp(100, 2, 9);
  const std::vector<int16_t> heard = rig_.Play(100);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(heard[i], want[i]) << i;
  }
}

// A sound on its way out is not kept by a pause. Only 0.1 s of the 3 s fade has run here, so the
// sound was still playing when the pause came, and the resume must not bring it back.
TEST_F(Control, PauseDuringAFadeOutDropsTheSound) {
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  Manager().FadeOutStream(2, 3.0f);
  Update(2);
  Manager().PauseOrResumeStream(2, false);
  Manager().PauseOrResumeStream(2, true);
  rig_.Settle();
  EXPECT_FALSE(Manager().IsStreamActive(2));
}

// A resume normally opens the kept request afresh. With no pause before it there is nothing to
// open, so the playing sound must neither stop nor jump back; the position above zero shows that
// it did not start again.
TEST_F(Control, ResumeWithoutPauseChangesNothing) {
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  rig_.Play(28672);
  Manager().PauseOrResumeStream(2, true);
  EXPECT_TRUE(rig_.Channel(2).IsPlaying());
  EXPECT_GT(Manager().GetStreamSeconds(2), 0.0f);
}

TEST_F(Control, VolumeAndPanApplyOnChange) {
  ASSERT_TRUE(Manager().OpenStream(2, long_, 0, 0.5f, -0.5f, 0.0f, -2, -2, -2));
  rig_.Settle();
  EXPECT_EQ(BufferVolume(), -1204);
  EXPECT_EQ(rig_.Channel(2).Buffer().Pan(), -602);
  Manager().SetStreamVolume(2, 0.5f);
  // The new volume multiplies the one given at the open: 0.5 * 0.5 = 0.25, which is -2408. The pan
  // set below simply replaces the old one.
  EXPECT_EQ(BufferVolume(), sound::LinearVolumeToHundredths(0.25f));
  Manager().SetStreamPan(2, 1.0f);
  EXPECT_EQ(rig_.Channel(2).Buffer().Pan(), 10000);
}

// The same setup with overlapped reads on. While HoldCompletions is on, a read finishes only when
// ReleaseOne lets it, so a test decides how far a channel gets. A test that holds reads lets them
// go before it ends, because stopping a channel waits for its read in flight.
class HeldControl : public Control {
 protected:
  HeldControl() : Control({2, true, false}) {}
  platform::OverlappedReader& Reader() { return Manager().Reader(); }
  // Lets reads finish one at a time and stops as soon as the channel plays, so that nothing beyond
  // the prebuffer is released. Settling after each one gives the channel's thread time to take the
  // data before IsPlaying is asked again.
  void ReleaseUntilPlaying(int channel = 2) {
    while (!rig_.Channel(channel).IsPlaying()) {
      Reader().ReleaseOne();
      rig_.Settle();
    }
  }
};

TEST_F(HeldControl, AFadeInCountsOnlyWhilePlaying) {
  Reader().HoldCompletions(true);
  ASSERT_TRUE(OpenLong(2.0f));
  rig_.Settle();
  Update(10);  // prebuffering: the fade-in does not advance
  ReleaseUntilPlaying();
  // The ten updates above came before playback, so the gain is still 0. Had they counted, it would
  // be 0.5 / 2 = 0.25 and the volume -2408.
  EXPECT_EQ(BufferVolume(), -10000);
  Update(20);
  EXPECT_EQ(BufferVolume(), sound::LinearVolumeToHundredths(0.5f));
  Update(20);
  EXPECT_EQ(BufferVolume(), 0);
  Reader().HoldCompletions(false);
}

TEST_F(HeldControl, AnUnderrunPlaysSilenceAndThenGoesOn) {
  const std::vector<int16_t> track = Ramp(44100 * 20, 2);
  Reader().HoldCompletions(true);
  ASSERT_TRUE(OpenLong());
  ReleaseUntilPlaying();
  // Everything buffered plays out, then nothing more arrives.
  std::vector<int16_t> heard = rig_.Play(44100 * 10, 14336);
  // Ten seconds are asked for while the reads stay held, far more than was buffered, so the
  // channel runs dry within this call.
  EXPECT_GT(rig_.Channel(2).Underruns(), 0u);
  Reader().HoldCompletions(false);
  const std::vector<int16_t> after = rig_.Play(44100 * 4, 14336);
  heard.insert(heard.end(), after.begin(), after.end());
  // The track as it stands up to the gap, silence, then the track again from where it was.
  size_t f = 0;
  // The gap is found by both sides being zero. The ramp's right side is 5003 ahead of the left
  // modulo 40000, so no frame of the track has zero on both sides and the scan cannot stop early.
  while (f < heard.size() / 2 && (heard[2 * f] != 0 || heard[2 * f + 1] != 0)) {
    ASSERT_EQ(heard[2 * f], track[2 * f]) << f;
    ++f;
  }
  const size_t gapStart = f;
  while (f < heard.size() / 2 && heard[2 * f] == 0 && heard[2 * f + 1] == 0) {
    ++f;
  }
  // The silence ends with the segment that was playing when the reads came back.
  const size_t segment = rig_.Channel(2).FramesPerSegment();
  const size_t released = 44100 * 10;
  ASSERT_GT(f - gapStart, segment);
  // The time from the start of the gap to the release is rounded up to whole segments. With
  // segments of 100 frames, a gap from 400 and a release at 1050 give 400 + (650 + 99) / 100 * 100
  // = 1100.
  ASSERT_EQ(f, gapStart + (released - gapStart + segment - 1) / segment * segment);
  ASSERT_LT(f, heard.size() / 2);
  // The track goes on at gapStart, the first frame not yet heard, so the silence delays the track
  // and skips none of it.
  for (size_t k = 0; f + k < heard.size() / 2 && k < 44100; ++k) {
    ASSERT_EQ(heard[2 * (f + k)], track[2 * (gapStart + k)]) << k;
  }
}

// A late read costs the segments whose time passed while it was held, and no more: the
// ring goes on from the first segment after the one playing when the sound comes back.
class LateRead : public testing::TestWithParam<uint16_t> {};

TEST_P(LateRead, CostsOnlyTheSegmentsItMissed) {
  const uint16_t channels = GetParam();
  StreamRig rig({2, true, false});
  rig.OpenChannel(2, channels);
  const std::vector<int16_t> track = Ramp(44100 * 40, channels);
  const std::string path = rig.Write("long.px", StreamContainer(track, channels, kPcm, 0));
  platform::OverlappedReader& reader = rig.Manager().Reader();
  // The guard below deletes nothing; its deleter only lets the held reads go. It is declared after
  // the rig and so runs before the rig's destructor, which shuts the manager down and needs the
  // channel's thread to finish.
  reader.HoldCompletions(true);
  // A failed check still lets the held reads go, so that the channel can stop.
  const std::unique_ptr<platform::OverlappedReader, void (*)(platform::OverlappedReader*)> release(
      &reader, [](platform::OverlappedReader* r) { r->HoldCompletions(false); });
  ASSERT_TRUE(rig.Manager().OpenStream(2, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  while (!rig.Channel(2).IsPlaying()) {
    reader.ReleaseOne();
    rig.Settle();
  }
  const uint32_t segment = rig.Channel(2).FramesPerSegment();
  // What a frame of the track sounds like on the stereo output: mono goes to both sides.
  const auto left = [&](uint64_t f) { return track[f * channels]; };
  const auto right = [&](uint64_t f) { return track[f * channels + channels - 1]; };
  std::vector<int16_t> heard;
  const auto play = [&](uint64_t frames) {
    const std::vector<int16_t> out = rig.Play(frames, segment / 4);
    heard.insert(heard.end(), out.begin(), out.end());
  };
  // The first output frame that differs from the track on either side, or the number of frames
  // heard so far when none does.
  const auto departure = [&] {
    size_t f = 0;
    while (f < heard.size() / 2 && heard[2 * f] == left(f) && heard[2 * f + 1] == right(f)) ++f;
    return f;
  };
  // Everything buffered plays out, then the ring starves: the reads stay held until the
  // second silent segment is half played.
  while (departure() == heard.size() / 2) {
    // Stops the loop while at least eight segments of the track remain, so a ring that never
    // starves fails here and the later comparisons stay inside the track.
    ASSERT_LT(heard.size() / 2, track.size() / channels - 8 * size_t{segment});
    play(segment / 4);
  }
  const size_t gapStart = departure();
  ASSERT_EQ(gapStart % segment, 0u);
  // The loop stops a quarter segment into the gap, so this plays another one and a quarter
  // segments and ends exactly in the middle of the second silent one.
  play(gapStart + segment * 3 / 2 - heard.size() / 2);
  reader.HoldCompletions(false);
  play(4 * uint64_t{segment});
  // Sample-exact: the track up to the gap, the two segments that played while the read was
  // held as silence, then the track again from where it stopped.
  const size_t gapEnd = gapStart + 2 * size_t{segment};
  for (size_t f = gapStart; f < gapEnd; ++f) {
    ASSERT_EQ(heard[2 * f], 0) << f;
    ASSERT_EQ(heard[2 * f + 1], 0) << f;
  }
  // Four more segments were played from the middle of the second silent one, so three and a half
  // segments of track are compared here.
  for (size_t f = gapEnd; f < heard.size() / 2; ++f) {
    ASSERT_EQ(heard[2 * f], left(gapStart + f - gapEnd)) << f;
    ASSERT_EQ(heard[2 * f + 1], right(gapStart + f - gapEnd)) << f;
  }
  EXPECT_EQ(rig.Channel(2).Underruns(), 2u);
}

INSTANTIATE_TEST_SUITE_P(StereoAndMono, LateRead, testing::Values(uint16_t{2}, uint16_t{1}),
                         [](const testing::TestParamInfo<uint16_t>& info) {
                           return info.param == 2 ? std::string("Stereo") : std::string("Mono");
                         });

TEST_F(HeldControl, TheManagersUnderrunTotalKeepsEveryChannelsCount) {
  Reader().HoldCompletions(true);
  ASSERT_TRUE(OpenLong());
  ReleaseUntilPlaying();
  // Starved on purpose: what was buffered plays out, then segments play unfilled.
  const std::vector<int16_t> heard = rig_.Play(44100 * 10, 14336);
  const uint64_t starved = rig_.Channel(2).Underruns();
  ASSERT_GT(starved, 0u);
  EXPECT_EQ(Manager().StreamUnderruns(), starved);
  // Each unfilled segment is silence the length of a segment, counted once.
  const size_t frames = heard.size() / 2;
  // Counts back from the end over zeros on the left side. The last segment is usually cut short by
  // the end of the 441000 frames, and the integer division below drops that part.
  size_t silent = 0;
  while (silent < frames && heard[2 * (frames - 1 - silent)] == 0) ++silent;
  EXPECT_EQ(silent / rig_.Channel(2).FramesPerSegment(), starved);
  Reader().HoldCompletions(false);

  // A new sound starts the channel's own count again; the total keeps what it had, and a
  // second channel adds to it.
  ASSERT_TRUE(Manager().OpenStream(2, other_, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig_.Settle();
  EXPECT_EQ(rig_.Channel(2).Underruns(), 0u);
  Manager().StopStream(2);
  rig_.OpenChannel(3, 2);
  Reader().HoldCompletions(true);
  ASSERT_TRUE(Manager().OpenStream(3, long_, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  ReleaseUntilPlaying(3);
  rig_.Play(44100 * 10, 14336);
  // The reads are let go and one more second is played before the counts are compared, so the
  // total must agree with the channel after it has recovered too.
  Reader().HoldCompletions(false);
  rig_.Play(44100, 14336);
  EXPECT_GT(rig_.Channel(3).Underruns(), 0u);
  EXPECT_EQ(Manager().StreamUnderruns(), starved + rig_.Channel(3).Underruns());

  // Re-creating a channel keeps the total; a new start of the manager clears it.
  const uint64_t total = Manager().StreamUnderruns();
  rig_.OpenChannel(3, 2);
  EXPECT_EQ(Manager().StreamUnderruns(), total);
  Manager().Start(&rig_.Sink().Device(), 11, 9, true, platform::SoundFormat{2, 44100, 16}, 2, true,
                  &rig_.Clock());
  EXPECT_EQ(Manager().StreamUnderruns(), 0u);
}

TEST_F(HeldControl, StopWaitsForTheReadInFlight) {
  Reader().HoldCompletions(true);
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  std::atomic<bool> entered{false};
  std::atomic<bool> returned{false};
  std::thread stopper([&] {
    entered = true;
    Manager().StopStream(2);
    returned = true;
  });
  // Without this wait the thread might not have started yet, and the settle below would find
  // everything quiet before any stop was asked for.
  while (!entered) {
    std::this_thread::yield();
  }
  rig_.Settle();
  // The stop blocks on the held read: it has not returned and the channel still counts as active.
  // One released read is enough to let it finish.
  EXPECT_FALSE(returned);
  EXPECT_TRUE(Manager().IsStreamActive(2));
  Reader().ReleaseOne();
  stopper.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(Manager().IsStreamActive(2));
  Reader().HoldCompletions(false);
}

TEST_F(HeldControl, AResumeReadsOverlappedWhateverTheFlag) {
  // The manager was started with overlapped reads on; a resume always asks for them, and
  // with the reader holding, the resumed sound waits for its first read.
  ASSERT_TRUE(OpenLong());
  rig_.Settle();
  Manager().PauseOrResumeStream(2, false);
  Reader().HoldCompletions(true);
  Manager().PauseOrResumeStream(2, true);
  rig_.Settle();
  EXPECT_EQ(Reader().Queued(), 1u);
  EXPECT_FALSE(rig_.Channel(2).IsPlaying());
  ReleaseUntilPlaying();
  Reader().HoldCompletions(false);
}

TEST(PlainControl, AResumeReadsOverlappedEvenWhenTheManagerSaysNo) {
  StreamRig rig;  // overlapped reads off
  rig.OpenChannel(2, 2);
  const std::string path = rig.Write("long.px", StreamContainer(Ramp(44100 * 20, 2), 2, kPcm, 0));
  ASSERT_TRUE(rig.Manager().OpenStream(2, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig.Settle();
  rig.Manager().PauseOrResumeStream(2, false);
  // Held only after the first sound is paused, so the one read counted below belongs to the
  // resume. A resume that followed the manager's setting would leave nothing queued in the reader.
  rig.Manager().Reader().HoldCompletions(true);
  rig.Manager().PauseOrResumeStream(2, true);
  rig.Settle();
  EXPECT_EQ(rig.Manager().Reader().Queued(), 1u);
  rig.Manager().Reader().HoldCompletions(false);
}

// A square wave whose amplitude changes window by window and segment by segment.
std::vector<int16_t> SquareWindows(uint32_t frames) {
  std::vector<int16_t> samples(frames);
  for (uint32_t f = 0; f < frames; ++f) {
    const int segment = static_cast<int>(f / 57344);
    // At 44100 Hz and level rate 30 a window is 1470 frames. A segment of 57344 frames has 39 full
    // windows and a last one of 14 frames, numbered 0 to 39. The loudest amplitude is 500 * 40 +
    // 100 * 5 = 20500, within 16 bits.
    const int window = static_cast<int>(f % 57344 / 1470);
    const int amplitude = 500 * (window + 1) + 100 * segment;
    samples[f] = static_cast<int16_t>(f % 2 == 0 ? amplitude : -amplitude);
  }
  return samples;
}

TEST(StreamLevel, ReadsTheWindowPlayingNow) {
  StreamRig rig;
  rig.OpenChannel(0, 1);
  const std::string path =
      rig.Write("voice.px", StreamContainer(SquareWindows(57344 * 6), 1, kPcm, std::nullopt));
  TSoundManager& manager = rig.Manager();
  EXPECT_EQ(manager.GetStreamLevel(0, 0), 0.0f);
  ASSERT_TRUE(manager.OpenStream(0, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig.Settle();
  // A square wave has the same peak and RMS, its amplitude, so the expected level is that
  // amplitude over 32768.
  const auto level = [](int window, int segment) {
    return (500.0f * (window + 1) + 100.0f * segment) / 32768.0f;
  };
  EXPECT_NEAR(manager.GetStreamLevel(0, 0), level(0, 0), 1e-6);
  // A window lasts 33.3 ms, so 40 ms is inside window 1.
  rig.Clock().Advance(40);
  EXPECT_NEAR(manager.GetStreamLevel(0, 0), level(1, 0), 1e-6);
  EXPECT_NEAR(manager.GetStreamLevel(0, -1), level(1, 0), 1e-6);
  // 5040 ms is far past the segment's 1.3 s, so the window index is held at 39 instead of running
  // off the end.
  rig.Clock().Advance(5000);  // a late notification: the last window
  EXPECT_NEAR(manager.GetStreamLevel(0, 0), level(39, 0), 1e-6);
  // The sink's clock runs with the frames: one segment on, segment 1 has just begun.
  rig.Clock().Set(0);
  rig.Play(57344, 57344);
  EXPECT_NEAR(manager.GetStreamLevel(0, 0), level(0, 1), 1e-6);
  manager.FadeOutStream(0, 2.0f);
  for (int i = 0; i < 10; ++i) {
    manager.Update(0.05f);
  }
  // Half a second of the 2 s fade leaves a gain of 0.75, and the level falls with its square,
  // 0.5625. That is the same curve the buffer volume follows, where a gain of 0.5 is -12.04 dB, a
  // quarter of the amplitude.
  EXPECT_NEAR(manager.GetStreamLevel(0, 0), level(0, 1) * 0.75f * 0.75f, 1e-6);
  manager.StopStream(0);
  EXPECT_EQ(manager.GetStreamLevel(0, 0), 0.0f);
}

TEST(StreamLifecycle, CallsOutsideTheTableChangeNothing) {
  StreamRig rig;
  rig.OpenChannel(2, 2);
  const std::string path = rig.Write("long.px", StreamContainer(Ramp(44100 * 4, 2), 2, kPcm, 0));
  ASSERT_TRUE(rig.Manager().OpenStream(2, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  // The rig's channels run from 0 to 10, so -1 and 11 are the nearest indices outside.
  for (const int index : {-1, 11, 16}) {
    rig.Manager().OpenChannel(index, 44100, 2, 30, 4, 8);
    EXPECT_FALSE(rig.Manager().OpenStream(index, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
    rig.Manager().StopStream(index);
    rig.Manager().FadeOutStream(index, 0.1f);
    rig.Manager().PauseOrResumeStream(index, false);
    EXPECT_FALSE(rig.Manager().IsStreamActive(index));
    EXPECT_EQ(rig.Manager().GetStreamLevel(index, 0), 0.0f);
  }
  // A step of 0.5 s is longer than the 0.1 s fades asked for above, so a fade that had landed on
  // channel 2 by mistake would have ended it here.
  rig.Manager().Update(0.5f);
  EXPECT_TRUE(rig.Manager().IsStreamActive(2));
  // A channel never opened has no buffer and refuses every sound.
  EXPECT_FALSE(rig.Manager().OpenStream(5, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
}

TEST(StreamLifecycle, WithoutADeviceNothingOpens) {
  platform::VirtualClock clock;
  TSoundManager manager;
  manager.Start(nullptr, 11, 9, true, std::nullopt, 2, true, &clock);
  manager.OpenChannel(0, 44100, 1, 30, 4, 8);
  EXPECT_EQ(manager.Channel(0), nullptr);
  EXPECT_FALSE(manager.OpenStream(0, "voice.px", 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
}

TEST(StreamLifecycle, StartingAgainJoinsEveryThread) {
  StreamRig rig;
  for (int channel = 0; channel < 11; ++channel) {
    rig.OpenChannel(channel, channel < 2 ? 1 : 2);
  }
  const std::string path = rig.Write("long.px", StreamContainer(Ramp(44100 * 4, 2), 2, kPcm, 0));
  ASSERT_TRUE(rig.Manager().OpenStream(4, path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  rig.Settle();
  // The second start comes while channel 4 plays and ten other channels wait. It must end all
  // their threads and leave the channels in the table but not created.
  rig.Manager().Start(&rig.Sink().Device(), 11, 9, true, std::nullopt, 2, true, &rig.Clock());
  EXPECT_FALSE(rig.Manager().Channel(4)->IsCreated());
  EXPECT_FALSE(rig.Manager().IsStreamActive(4));
  ASSERT_TRUE(platform::WaitForQuiescence(1000));
  // The rig's destructor calls Shutdown once more, so it has to work on a manager already shut
  // down.
  rig.Manager().Shutdown();
  EXPECT_EQ(rig.Manager().StreamCount(), 0);
}

TEST(StreamLifecycle, AnOpenPastTheEndIsIdleAtOnce) {
  StreamRig rig;
  rig.OpenChannel(0, 1);
  const std::string path =
      rig.Write("voice.px", StreamContainer(Ramp(1000, 1), 1, kPcm, std::nullopt));
  // The track has frames 0 to 999, so a start at 1000 is the first one past the end. The open
  // still reports success, and no settle is needed before the channel reads as idle.
  EXPECT_TRUE(rig.Manager().OpenStream(0, path, 0, 1.0f, 0.0f, 0.0f, 1000, -2, -2));
  EXPECT_FALSE(rig.Manager().IsStreamActive(0));
  EXPECT_TRUE(rig.Manager().OpenStream(0, path, 0, 1.0f, 0.0f, 0.0f, 5000, -2, -2));
  EXPECT_FALSE(rig.Manager().IsStreamActive(0));
  const std::string empty = rig.Write("empty.px", StreamContainer({}, 1, kPcm, std::nullopt));
  EXPECT_TRUE(rig.Manager().OpenStream(0, empty, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  EXPECT_FALSE(rig.Manager().IsStreamActive(0));
}

TEST(StreamStress, OpenStopFadeAndPauseRoundsOnTwoChannels) {
  StreamRig rig;
  rig.OpenChannel(0, 1);
  rig.OpenChannel(3, 2);
  const std::string voice =
      rig.Write("voice.px", StreamContainer(Ramp(3000, 1), 1, kPcm, std::nullopt));
  const std::string env = rig.Write("env.px", StreamContainer(Ramp(30000, 2), 2, kPcm, 0));
  const std::string shortEnv =
      rig.Write("short.px", StreamContainer(Ramp(500, 2), 2, kPcm, std::nullopt));
  TSoundManager& manager = rig.Manager();
  // A fixed seed draws the same numbers on every run; only the timing of the threads differs.
  std::mt19937 random(1234);
  for (int round = 0; round < 10000; ++round) {
    const int channel = random() % 2 == 0 ? 0 : 3;
    switch (random() % 7) {
      case 0:
      case 1:
        manager.OpenStream(channel, channel == 0 ? voice : (random() % 2 ? env : shortEnv), 0, 1.0f,
                           0.0f, (random() % 3) * 0.1f, -2, -2, -2);
        break;
      case 2:
        manager.StopStream(channel);
        break;
      case 3:
        manager.FadeOutStream(channel, (random() % 4) * 0.05f);
        break;
      case 4:
        manager.PauseOrResumeStream(channel, random() % 2 == 0);
        break;
      default:
        manager.Update(0.05f);
        break;
    }
    // There is no settle in the loop, so the next call can meet a channel's thread at any point of
    // its work. Each round renders 64 to 1087 frames.
    rig.Sink().Render(64 + random() % 1024);
  }
  // A random pause may have left a channel with a kept request. Resuming first uses it up, and the
  // stop then ends whatever that started; settling last shows that no thread is stuck.
  manager.PauseOrResumeStream(0, true);
  manager.PauseOrResumeStream(3, true);
  manager.StopStream(0);
  manager.StopStream(3);
  rig.Settle();
  EXPECT_FALSE(manager.IsStreamActive(0));
  EXPECT_FALSE(manager.IsStreamActive(3));
}

}  // namespace
