// The real CD device on generated track files, mixed through the headless sink and driven
// by the sound manager's commands.
#include "platform/cd/track_folder_cd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "foundation/temp_folder.h"
#include "platform/headless/sound_sink.h"
#include "platform/shell_events.h"
#include "sound/sound_manager.h"
#include "tools/px_writer.h"
#include "tools/wav.h"

namespace {

constexpr uint32_t kSegmentFrames = 8192;  // the device's segment, one mix step below
constexpr uint32_t kFrameOfMixing = 1470;  // one frame of the game's loop at 30 a second

// Stereo: left = frame * 5 + seed, right = seed - frame (both wrapping).
std::vector<int16_t> Pattern(size_t frames, int seed) {
  // Two interleaved samples a frame, so the vector is twice as long as the sound has frames, and
  // users halve its size to get frames back. With seed 1, frame 6554 gives left 32771, which wraps
  // to -32765. Frame 0 holds the seed in both channels, so a nonzero seed makes the start of a
  // track distinguishable from silence.
  std::vector<int16_t> samples(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    samples[2 * f] = static_cast<int16_t>(static_cast<int>(f * 5) + seed);
    samples[2 * f + 1] = static_cast<int16_t>(seed - static_cast<int>(f));
  }
  return samples;
}

std::vector<uint8_t> WavOf(const std::vector<int16_t>& samples) {
  tools::WavSound sound{2, 44100, 16, tools::PcmBytes(samples)};
  return tools::WriteWav(sound);
}

// A medium in a temporary folder, with the device under test between the manager and the sink.
// Commands reach cd_ from sound_ or straight from Send; rendering the sink pulls the track's
// samples, and the device's callback posts notifications to queue_. Nothing passes them on by
// itself: a test takes them from the queue, and a looping track repeats only once
// sound_.OnMciNotify is given the end.
class TrackFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_.Path() / "cd3");
    // Tracks 2 to 4 exist and track 1 does not, which the count and the refused plays depend on.
    // The upper-case name of track 3 checks that file names match in any case.
    folder_.Write("cd3/track02.wav", WavOf(track2_));
    folder_.Write("cd3/TRACK03.WAV", WavOf(track3_));
    folder_.Write("cd3/track04.wav", WavOf(Pattern(100, 9)));
    // The manager gets no sound output of its own, so what the sink records comes from the CD
    // device alone.
    sound_.Start(nullptr, &cd_, 11, 9, false, std::nullopt, 0, false);
  }
  void TearDown() override { sound_.Shutdown(); }

  std::string MediumFolder(char digit) const {
    return folder_.Native() + "/cd" + std::string(1, digit);
  }
  // Mixes one segment at a time until the queue holds a notification or `segments` passed.
  std::optional<platform::ShellEvent> MixUntilNotified(int segments) {
    for (int i = 0; i < segments; ++i) {
      sink_.Render(kSegmentFrames, kSegmentFrames);
      // Waiting for the refill before the next mix keeps the output independent of how the threads
      // are scheduled, which the sample-exact comparisons need.
      cd_.WaitUntilFilled();
      // Returns at the first notification; later ones stay queued for the caller.
      if (auto event = queue_.Take(0)) {
        return event;
      }
    }
    return std::nullopt;
  }
  bool Send(const std::string& command) { return cd_.Send(command, reply_); }
  // Mixes `frames` frames of the game's frame loop; the notifications each frame finds go to
  // the sound manager, as the window procedure hands them on.
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      sink_.Render(kFrameOfMixing);
      cd_.WaitUntilFilled();
      // The queue is read only after the whole frame was mixed, so a repeat can start no earlier
      // than the next frame's mix.
      while (const auto event = queue_.Take(0)) {
        sound_.OnMciNotify(event->param1, event->param2);
      }
    }
  }

  std::vector<int16_t> track2_ = Pattern(20000, 1);
  std::vector<int16_t> track3_ = Pattern(5000, 300);
  TempFolder folder_;
  platform::HeadlessSoundSink sink_;
  platform::EventQueue queue_;
  // Built after the folder, sink and queue, because it takes the sink's device and its callbacks
  // use the other two; being declared later, it is also destroyed before them. Keep this order.
  platform::TrackFolderCdAudio cd_{&sink_.Device(), [this](char d) { return MediumFolder(d); },
                                   [this](const platform::ShellEvent& e) { queue_.Post(e); }};
  std::string reply_;
  TSoundManager sound_;
};

// The frames of `expected` at `at` in the sink's output.
void ExpectSamplesAt(const platform::HeadlessSoundSink& sink, size_t at,
                     const std::vector<int16_t>& expected) {
  // Guards the reads below against running past the output. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  ASSERT_GE(sink.Frames(), at + expected.size() / 2);
  for (size_t f = 0; f < expected.size() / 2; ++f) {
    ASSERT_EQ(sink.Left(at + f), expected[2 * f]) << "frame " << at + f;
    ASSERT_EQ(sink.Right(at + f), expected[2 * f + 1]) << "frame " << at + f;
  }
}

TEST_F(TrackFolder, TheCountIsTheHighestTrack) {
  ASSERT_TRUE(Send("open 3: type cdaudio alias VOZIR"));
  ASSERT_TRUE(Send("status VOZIR number of tracks"));
  // The highest number, not the number of files: three files, numbered 2 to 4, give 4.
  EXPECT_EQ(reply_, "4");
  EXPECT_TRUE(Send("set VOZIR time format tmsf"));
  EXPECT_TRUE(cd_.IsAudioDisc('3'));
  EXPECT_FALSE(cd_.IsAudioDisc('4'));
}

TEST_F(TrackFolder, ALoopingTrackPlaysSampleExactAndAgainAfterItsNotification) {
  ASSERT_TRUE(sound_.PlayCdTrack("3", 2, true));
  // The 20000 frames end inside the third segment, at 24576 frames mixed, so six segments leave
  // room to spare.
  const auto end = MixUntilNotified(6);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, platform::EventKind::CdNotify);
  EXPECT_EQ(end->param1, platform::kCdNotifySuccessful);
  ExpectSamplesAt(sink_, 0, track2_);
  // Silence from the track's end to the end of the mix that heard it.
  for (size_t f = track2_.size() / 2; f < sink_.Frames(); ++f) {
    ASSERT_EQ(sink_.Left(f), 0) << "frame " << f;
  }
  // The repeat must begin with the first frame mixed after the manager hears of the end, so its
  // position is noted before the notification is handed over.
  const size_t again = sink_.Frames();
  sound_.OnMciNotify(end->param1, end->param2);
  ASSERT_TRUE(MixUntilNotified(6));
  ExpectSamplesAt(sink_, again, track2_);
}

TEST_F(TrackFolder, ALoopingTrackRepeatsWithAtMost40MillisecondsOfSilenceWhateverItsLength) {
  // 1764 frames. A track ending just after a mix began leaves nearly one game frame of 1470
  // silent, about 33 ms, which fits; a second frame of delay would not.
  constexpr size_t kMostSilence = 44100 * 40 / 1000;
  // Lengths of one frame, just below, at and just above a segment of 8192, and around four
  // segments (32768), where an end meets a buffer boundary.
  for (const size_t frames :
       {size_t{1}, size_t{1000}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{20000},
        size_t{32767}, size_t{32768}, size_t{40000}, size_t{70001}}) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    const std::vector<int16_t> track = Pattern(frames, 7);
    folder_.Write("cd3/track05.wav", WavOf(track));
    sink_.ClearOutput();
    ASSERT_TRUE(sound_.PlayCdTrack("3", 5, true));
    // Enough for two plays and their gaps, rounded up: for 20000 frames, 43528 / 1470 is 29, plus
    // 2 makes 31 game frames or 45570 sound frames.
    RunFrames(static_cast<int>((2 * frames + 2 * kMostSilence) / kFrameOfMixing) + 2);
    sound_.StopCdAudio();
    // Drops what the stop posted, so the next length does not take it for its own end.
    while (queue_.Take(0)) {
    }
    ExpectSamplesAt(sink_, 0, track);
    size_t again = frames;
    while (again < sink_.Frames() && sink_.Left(again) == 0 && sink_.Right(again) == 0) ++again;
    // The scan stops at the repeat's first frame, which is 7 in both channels; the pattern with
    // this seed is never zero in both at once.
    EXPECT_LE(again - frames, kMostSilence);
    ExpectSamplesAt(sink_, again, track);
  }
}

TEST_F(TrackFolder, AnEmptyLoopingTrackEndsAsAFailureAndIsNotPlayedAgain) {
  folder_.Write("cd3/track05.wav", WavOf({}));
  // The play itself is accepted; the failure comes later, as a notification.
  ASSERT_TRUE(sound_.PlayCdTrack("3", 5, true));
  // One notification, a failure, so the manager asks for no repeat and none follows.
  sink_.Render(kFrameOfMixing);
  cd_.WaitUntilFilled();
  const auto end = queue_.Take(0);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->param1, platform::kCdNotifyFailure);
  sound_.OnMciNotify(end->param1, end->param2);
  RunFrames(30);
  EXPECT_FALSE(queue_.Take(0));
}

TEST_F(TrackFolder, ATrackFileCutShortIsRefusedAndNothingPlays) {
  std::vector<uint8_t> cut = WavOf(Pattern(200000, 1));
  // Keeps 100 bytes of a file whose samples alone take 800000. Unlike the empty track, this one is
  // refused by the play command itself.
  cut.resize(100);
  folder_.Write("cd3/track05.wav", cut);
  EXPECT_FALSE(sound_.PlayCdTrack("3", 5, true));
  RunFrames(30);
  EXPECT_FALSE(queue_.Take(0));
  for (size_t f = 0; f < sink_.Frames(); ++f) {
    ASSERT_EQ(sink_.Left(f), 0) << "frame " << f;
  }
}

TEST_F(TrackFolder, FromALastTrackPlaysToTheEndOfTheDisc) {
  ASSERT_TRUE(Send("open 3: type cdaudio alias VOZIR"));
  ASSERT_TRUE(Send("play VOZIR from 3 notify"));
  ASSERT_TRUE(MixUntilNotified(4));
  ExpectSamplesAt(sink_, 0, track3_);
  // Without a "to", play runs on into track 4, whose first frame follows track 3's last with no
  // gap, at frame 5000.
  ExpectSamplesAt(sink_, track3_.size() / 2, Pattern(100, 9));
}

TEST_F(TrackFolder, StopAbortsAndAPlayOverANotifyPlaySupersedesIt) {
  ASSERT_TRUE(Send("open 3: type cdaudio alias VOZIR"));
  ASSERT_TRUE(Send("play VOZIR from 2 to 3 notify"));
  ASSERT_TRUE(Send("play VOZIR from 3 to 4"));
  // The superseded notification is already queued when the second play returns, with no mixing in
  // between.
  auto event = queue_.Take(0);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->param1, platform::kCdNotifySuperseded);
  // This replaces a play sent without "notify", which posts nothing; the next event taken is
  // therefore the abort from the stop.
  ASSERT_TRUE(Send("play VOZIR from 2 to 3 notify"));
  sink_.Render(kSegmentFrames, kSegmentFrames);
  cd_.WaitUntilFilled();
  ASSERT_TRUE(Send("stop VOZIR"));
  event = queue_.Take(0);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->param1, platform::kCdNotifyAborted);
  EXPECT_FALSE(queue_.Take(0));
  sink_.ClearOutput();
  sink_.Render(kSegmentFrames);
  for (size_t f = 0; f < sink_.Frames(); ++f) {
    ASSERT_EQ(sink_.Left(f), 0) << "frame " << f;
  }
  ASSERT_TRUE(Send("play VOZIR from 2 to 3 notify"));
  ASSERT_TRUE(Send("close VOZIR"));
  event = queue_.Take(0);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->param1, platform::kCdNotifyAborted);
}

TEST_F(TrackFolder, RefusesWhatItDoesNotKnow) {
  EXPECT_FALSE(Send("status VOZIR number of tracks"));     // not open
  EXPECT_FALSE(Send("open 7: type cdaudio alias VOZIR"));  // no such folder
  EXPECT_FALSE(Send("open 33: type cdaudio alias VOZIR"));
  EXPECT_FALSE(Send("open : type cdaudio alias VOZIR"));
  EXPECT_FALSE(Send("open 3: type waveaudio alias VOZIR"));
  ASSERT_TRUE(Send("open 3: type cdaudio alias VOZIR"));
  EXPECT_FALSE(Send("open 3: type cdaudio alias VOZIR"));  // the alias is in use
  // With the alias open, each of these breaks one rule: another alias, a track with no file, an
  // empty range (3 to 3), an end past track 4, a missing or malformed number, or an unsupported
  // command.
  for (const char* command :
       {"play OTHER from 2", "play VOZIR from 1", "play VOZIR from 5", "play VOZIR from 0",
        "play VOZIR from 3 to 3", "play VOZIR from 2 to 5", "play VOZIR from x",
        "play VOZIR from 2 to", "play VOZIR", "pause VOZIR", "set VOZIR time format ms",
        "status VOZIR mode", "close OTHER", ""}) {
    EXPECT_FALSE(Send(command)) << command;
  }
  EXPECT_TRUE(Send("Play vozir From 2 To 3"));  // words in any case
  EXPECT_FALSE(queue_.Take(0));
}

TEST(TrackFolderWithoutOutput, PlaysFail) {
  TempFolder folder;
  folder.Write("track01.wav", WavOf(Pattern(10, 0)));
  // No output device and an empty notification callback: opening needs neither, while a play is
  // refused at once.
  platform::TrackFolderCdAudio cd(nullptr, [&](char) { return folder.Native(); }, {});
  std::string reply;
  ASSERT_TRUE(cd.Send("open 1: type cdaudio alias VOZIR", reply));
  EXPECT_FALSE(cd.Send("play VOZIR from 1", reply));
}

TEST(TrackFolderOgg, PlaysAVorbisTrackToItsEnd) {
  TempFolder folder;
  const std::vector<int16_t> tone = [] {
    std::vector<int16_t> samples(2 * 30000);
    for (size_t f = 0; f < 30000; ++f) {
      samples[2 * f] = samples[2 * f + 1] =
          static_cast<int16_t>(8000 * std::sin(static_cast<double>(f) * 0.05));
    }
    return samples;
  }();
  const auto ogg = tools::EncodeOggVorbis(tone, 2, 44100);
  ASSERT_TRUE(ogg);
  folder.Write("Track01.OGG", *ogg);
  platform::HeadlessSoundSink sink;
  platform::EventQueue queue;
  platform::TrackFolderCdAudio cd(
      &sink.Device(), [&](char) { return folder.Native(); },
      [&](const platform::ShellEvent& e) { queue.Post(e); });
  std::string reply;
  ASSERT_TRUE(cd.Send("open 1: type cdaudio alias VOZIR", reply));
  ASSERT_TRUE(cd.Send("play VOZIR from 1 notify", reply));
  std::optional<platform::ShellEvent> end;
  // Eight segments are 65536 frames, over twice the tone's 30000, so a missing end fails the test
  // instead of hanging it.
  for (int i = 0; i < 8 && !end; ++i) {
    sink.Render(kSegmentFrames, kSegmentFrames);
    cd.WaitUntilFilled();
    end = queue.Take(0);
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(end->param1, platform::kCdNotifySuccessful);
  // The decoded tone is heard: loud in the middle, silent after its end.
  int peak = 0;
  // Vorbis is lossy, so the test checks loudness, not samples: a peak above 6000 from a tone of
  // amplitude 8000, and silence from 2000 frames past its end.
  for (size_t f = 10000; f < 20000; ++f) peak = std::max(peak, std::abs(int{sink.Left(f)}));
  EXPECT_GT(peak, 6000);
  for (size_t f = 30000 + 2000; f < sink.Frames(); ++f) ASSERT_EQ(sink.Left(f), 0) << f;
}

}  // namespace
