// The FFmpeg movie engine on movies from our writer, its sound through the headless sink:
// the end after the sound, pictures on the sound's clock, letterboxing, volume, damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/temp_folder.h"
#include "platform/av/av_movie.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "sound/movie_player.h"
#include "tools/movie_writer.h"

namespace {

using platform::AvMovieEngine;
using platform::MovieEvent;
using platform::MovieOpen;

constexpr uint32_t kSegment = AvMovieEngine::kSoundSegmentFrames;
// Real time a test waits at most for the engine's thread to act on what it was given.
constexpr auto kPatience = std::chrono::seconds(20);

struct Colour {
  int r, g, b;
};

Colour PixelAt(const platform::PixelView32& picture, int x, int y) {
  const uint8_t* p =
      picture.bytes.data() + static_cast<size_t>(y) * picture.pitch + static_cast<size_t>(x) * 4;
  return {p[2], p[1], p[0]};
}

bool Near(Colour c, uint32_t rgb, int tolerance) {
  return std::abs(c.r - static_cast<int>((rgb >> 16) & 0xFF)) <= tolerance &&
         std::abs(c.g - static_cast<int>((rgb >> 8) & 0xFF)) <= tolerance &&
         std::abs(c.b - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

::testing::AssertionResult ShowsColour(AvMovieEngine& engine, int x, int y, uint32_t rgb) {
  bool painted = false;
  Colour seen{};
  engine.Paint([&](const platform::PixelView32& picture) {
    painted = true;
    seen = PixelAt(picture, x, y);
  });
  if (!painted) return ::testing::AssertionFailure() << "nothing to paint";
  if (Near(seen, rgb, 24)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at " << x << "," << y << " " << seen.r << " " << seen.g
                                       << " " << seen.b << " instead of " << std::hex << rgb;
}

class AvMovieTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.Native() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Make(const std::string& name, const tools::MovieSpec& spec) {
    const auto movie = tools::WriteMovie(spec);
    EXPECT_TRUE(movie.has_value());
    return Write(name, movie.value_or(std::vector<uint8_t>{}));
  }

  void Watch(AvMovieEngine& engine) {
    engine.SetNotify([this] {
      std::lock_guard lock(mutex);
      ++notified;
      changed.notify_all();
    });
  }

  // Mixes one segment at a time, each after the buffer has been refilled, until the engine
  // reports or `maxFrames` were mixed. The events, or none.
  std::vector<MovieEvent> PlaySound(AvMovieEngine& engine, uint64_t maxFrames) {
    WaitUntil([&] { return engine.SoundStarted() || engine.PlaybackEnded(); });
    for (uint64_t mixed = 0; mixed < maxFrames; mixed += kSegment) {
      std::vector<MovieEvent> events = engine.TakeEvents();
      if (!events.empty()) return events;
      engine.WaitUntilSoundFilled();
      sink.Render(kSegment);
      // Lets the engine's thread see the mixer's progress before the next segment.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WaitForEvents(engine, std::chrono::milliseconds(0));
  }

  // Mixes `count` segments, each once the buffer has been refilled.
  void MixSegments(AvMovieEngine& engine, int count) {
    for (int i = 0; i < count; ++i) {
      engine.WaitUntilSoundFilled();
      sink.Render(kSegment);
      // Lets the engine's thread see the mixer's progress before the next segment.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Once the sound has started, mixes eleven segments: 510.8 ms of sound, between picture 12
  // (480 ms) and 13 (520 ms). Waits for picture 12 (the pictures may stand a little behind
  // the sound's first time stamp, by the sound coder's delay), then a while longer.
  void HearElevenSegments(AvMovieEngine& engine) {
    ASSERT_TRUE(WaitUntil([&] { return engine.SoundStarted(); }));
    MixSegments(engine, 11);
    ASSERT_TRUE(WaitUntil([&] { return engine.ShownMilliseconds() >= 480; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::vector<MovieEvent> WaitForEvents(AvMovieEngine& engine,
                                        std::chrono::milliseconds patience = kPatience) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, patience, [&] { return notified > 0; });
    lock.unlock();
    return engine.TakeEvents();
  }

  template <typename Predicate>
  static bool WaitUntil(Predicate done) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Sound frames mixed that are not silence.
  size_t SoundedFrames() const {
    size_t frames = 0;
    for (size_t i = 0; i < sink.Frames(); ++i) frames += sink.Left(i) != 0 ? 1 : 0;
    return frames;
  }
  int PeakBetween(size_t first, size_t last) const {
    int peak = 0;
    for (size_t i = first; i < std::min(last, sink.Frames()); ++i) {
      peak = std::max(peak, std::abs(int{sink.Left(i)}));
    }
    return peak;
  }

  TempFolder folder;
  platform::VirtualClock clock;
  platform::HeadlessSoundSink sink;
  std::mutex mutex;
  std::condition_variable changed;
  int notified = 0;
};

TEST_F(AvMovieTest, CompletesOnceTheClipsSoundHasBeenHeard) {
  const std::string path = Make("clip.mpg", {.width = 160, .height = 120, .seconds = 1.0});
  AvMovieEngine engine(clock, &sink.Device());
  Watch(engine);
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  EXPECT_TRUE(engine.Streams().video);
  EXPECT_TRUE(engine.Streams().audio);
  engine.Run();
  const std::vector<MovieEvent> events = PlaySound(engine, 3 * 44100);
  ASSERT_EQ(events, std::vector<MovieEvent>{MovieEvent::Complete});
  EXPECT_EQ(notified, 1);
  // One second of tone, give or take the encoder's last frame and its delay.
  EXPECT_GE(SoundedFrames(), 44100u - 1152);
  EXPECT_LE(SoundedFrames(), 44100u + 2 * 1152);
  // The end came within a ring of segments of the sound's end, not at the three seconds the
  // test would mix: the harness mixes on while the engine's thread waits to be scheduled (a
  // loaded machine gave about seven segments), so the bound leaves room for that.
  EXPECT_LE(sink.Frames(), 44100u + 2 * 1152 + 16 * kSegment);
  engine.Stop();
}

TEST_F(AvMovieTest, ThePictureDueAtTheSoundsTimeShowsInItsRectangle) {
  const tools::MovieSpec spec{.width = 320, .height = 180, .seconds = 2.0};
  const std::string path = Make("wide.mpg", spec);
  AvMovieEngine engine(clock, &sink.Device());
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  EXPECT_EQ(engine.Streams().displayAspect.num, 16);
  EXPECT_EQ(engine.Streams().displayAspect.den, 9);
  // 16:9 into 400 x 300: 400 x 225 from row 37.
  engine.SetVideoPosition({400, 300}, platform::Rect{0, 0, 400, 300});
  engine.Run();
  ASSERT_NO_FATAL_FAILURE(HearElevenSegments(engine));
  // No sound further on: the pictures wait for it.
  EXPECT_LE(engine.ShownMilliseconds(), 510);
  const uint32_t due = tools::MovieFrameColour(tools::MovieFrameAt(spec, 0.5108));
  EXPECT_TRUE(ShowsColour(engine, 200, 150, due));
  EXPECT_TRUE(ShowsColour(engine, 2, 40, due));
  EXPECT_TRUE(ShowsColour(engine, 397, 258, due));
  EXPECT_TRUE(ShowsColour(engine, 200, 30, 0x000000));
  EXPECT_TRUE(ShowsColour(engine, 200, 266, 0x000000));
  engine.Stop();
}

TEST_F(AvMovieTest, BetweenTheMixersStepsThePicturesFollowTheWallClockByAtMostAStep) {
  const tools::MovieSpec spec{.width = 160, .height = 120, .seconds = 2.0};
  const std::string path = Make("steps.mpg", spec);
  AvMovieEngine engine(clock, &sink.Device());
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  engine.Run();
  // Picture 12 (480 ms) is due, picture 13 (520 ms) not yet.
  ASSERT_NO_FATAL_FAILURE(HearElevenSegments(engine));
  ASSERT_LT(engine.ShownMilliseconds(), 520);
  // Most of a step on the wall clock before the mixer's next: picture 13 comes due (the
  // sound may start a little after the pictures, by the sound coder's delay).
  clock.Advance(45);
  EXPECT_TRUE(WaitUntil([&] { return engine.ShownMilliseconds() >= 520; }));
  // Never more than a step (46 ms) ahead of what was heard: picture 14 (560 ms) waits.
  clock.Advance(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(engine.ShownMilliseconds(), 560);
  engine.Stop();
}

TEST_F(AvMovieTest, AVolumeOfMinus1204HundredthsQuartersTheTone) {
  const tools::MovieSpec spec{.seconds = 0.6, .video = false, .toneAmplitude = 16000};
  const std::string path = Make("tone.mpg", spec);
  int peaks[2] = {};
  const int32_t volumes[2] = {0, -1204};
  for (int i = 0; i < 2; ++i) {
    sink.ClearOutput();
    AvMovieEngine engine(clock, &sink.Device());
    ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
    engine.SetVolume(volumes[i]);
    engine.Run();
    PlaySound(engine, 2 * 44100);
    // The middle of the tone, away from the coder's edges.
    const size_t start = sink.Frames() - SoundedFrames();
    peaks[i] = PeakBetween(start + 4410, start + 22050);
    engine.Stop();
  }
  EXPECT_NEAR(peaks[0], 16000, 800);
  EXPECT_NEAR(static_cast<double>(peaks[1]) / peaks[0], 0.25, 0.01);
}

TEST_F(AvMovieTest, AMovieWithoutSoundEndsOnTheClock) {
  const std::string path =
      Make("silent.mpg", {.width = 64, .height = 48, .seconds = 0.4, .audio = false});
  AvMovieEngine engine(clock, &sink.Device());
  Watch(engine);
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  EXPECT_FALSE(engine.Streams().audio);
  engine.SetVideoPosition({64, 48}, platform::Rect{0, 0, 64, 48});
  engine.Run();
  clock.Advance(300);
  // Picture 7 (280 ms) shows; the last one (360 ms) does not yet, nor the end.
  ASSERT_TRUE(WaitUntil([&] { return engine.ShownMilliseconds() == 280; }));
  EXPECT_TRUE(ShowsColour(engine, 32, 24, tools::MovieFrameColour(7)));
  EXPECT_TRUE(engine.TakeEvents().empty());
  clock.Advance(100);
  EXPECT_EQ(WaitForEvents(engine), std::vector<MovieEvent>{MovieEvent::Complete});
  EXPECT_EQ(engine.ShownMilliseconds(), 360);
  EXPECT_EQ(sink.Frames(), 0u);
}

TEST_F(AvMovieTest, AMovieWithoutPicturesPaintsNothing) {
  const std::string path = Make("voice.mpg", {.seconds = 0.3, .video = false});
  AvMovieEngine engine(clock, &sink.Device());
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  EXPECT_FALSE(engine.Streams().video);
  engine.Run();
  EXPECT_EQ(PlaySound(engine, 44100), std::vector<MovieEvent>{MovieEvent::Complete});
  bool painted = false;
  engine.Paint([&](const platform::PixelView32&) { painted = true; });
  EXPECT_FALSE(painted);
  EXPECT_EQ(engine.PictureNumber(), 0u);
}

TEST_F(AvMovieTest, ACutShortFileEndsOrFails) {
  const auto movie = tools::WriteMovie({.width = 160, .height = 120, .seconds = 1.0});
  ASSERT_TRUE(movie);
  for (const size_t keep : {movie->size() / 2, movie->size() / 3 + 77, size_t{5000}}) {
    const std::string path = Write("cut.mpg", tools::CutShort(*movie, keep));
    AvMovieEngine engine(clock, &sink.Device());
    const MovieOpen opened = engine.Open(path);
    if (opened != MovieOpen::Ok) continue;  // too little left to be a movie: a clear refusal
    Watch(engine);
    notified = 0;
    engine.Run();
    std::vector<MovieEvent> events = PlaySound(engine, 3 * 44100);
    // Pictures left after the sound was cut off go on by the clock.
    if (events.empty()) {
      clock.Advance(5000);
      events = WaitForEvents(engine);
    }
    ASSERT_EQ(events.size(), 1u) << keep;
    engine.Stop();
  }
}

TEST_F(AvMovieTest, AnEndedMovieRunsAgainFromItsStartAndOpensAgainAfterAStop) {
  const std::string path = Make("again.mpg", {.seconds = 0.3, .video = false});
  AvMovieEngine engine(clock, &sink.Device());
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  engine.Run();
  ASSERT_EQ(PlaySound(engine, 44100), std::vector<MovieEvent>{MovieEvent::Complete});
  const size_t once = SoundedFrames();
  // The whole sound once more, from its first frame.
  engine.Run();
  ASSERT_EQ(PlaySound(engine, 44100), std::vector<MovieEvent>{MovieEvent::Complete});
  EXPECT_NEAR(static_cast<double>(SoundedFrames()), 2.0 * once, 1152);
  // A run stopped part-way does not hold the next open up.
  engine.Run();
  WaitUntil([&] { return engine.SoundStarted(); });
  sink.Render(kSegment);
  engine.Stop();
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  engine.Run();
  EXPECT_EQ(PlaySound(engine, 44100), std::vector<MovieEvent>{MovieEvent::Complete});
}

TEST_F(AvMovieTest, ThePlayersStatesThroughAnEndARunAgainAndAStop) {
  const std::string path = Make("states.mpg", {.seconds = 0.3, .video = false});
  platform::HeadlessShell shell{clock, {64, 48}};
  AvMovieEngine* engine = nullptr;
  TMoviePlayer player(shell, [&] {
    auto made = std::make_unique<AvMovieEngine>(clock, &sink.Device());
    engine = made.get();
    return made;
  });
  // Mixes a segment at a time until the player has taken the end; false if it never came.
  const auto playToTheEnd = [&] {
    WaitUntil([&] { return engine->SoundStarted() || engine->PlaybackEnded(); });
    for (uint64_t mixed = 0; mixed < 44100; mixed += kSegment) {
      player.HandleEvents();
      if (player.State() == TMoviePlayer::Stopped) return true;
      engine->WaitUntilSoundFilled();
      sink.Render(kSegment);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitUntil([&] { return engine->PlaybackEnded(); });
    player.HandleEvents();
    return player.State() == TMoviePlayer::Stopped;
  };
  ASSERT_EQ(player.Open(path), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
  ASSERT_EQ(player.Run(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Running);
  ASSERT_TRUE(playToTheEnd());
  EXPECT_EQ(player.Stop(), TMovieResult::WrongState);
  // Run from Stopped after the end: Running, and the end comes again.
  ASSERT_EQ(player.Run(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Running);
  ASSERT_TRUE(playToTheEnd());
  ASSERT_EQ(player.Run(), TMovieResult::Ok);
  EXPECT_EQ(player.Stop(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
  ASSERT_EQ(player.Open(path), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
  ASSERT_EQ(player.Run(), TMovieResult::Ok);
  EXPECT_TRUE(playToTheEnd());
}

TEST_F(AvMovieTest, StopsPromptlyWhileTheSoundIsNotBeingConsumed) {
  const std::string path = Make("long.mpg", {.width = 64, .height = 48, .seconds = 4.0});
  AvMovieEngine engine(clock, &sink.Device());
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  engine.Run();
  sink.Render(kSegment);
  engine.Stop();
  EXPECT_TRUE(engine.TakeEvents().empty());
  EXPECT_FALSE(engine.PlaybackEnded());
}

TEST_F(AvMovieTest, OpensFilesOnlyAsFiles) {
  AvMovieEngine engine(clock, nullptr);
  EXPECT_EQ(engine.Open(""), MovieOpen::Failed);
  EXPECT_EQ(engine.Open(folder.Native() + "/missing.mpg"), MovieOpen::Failed);
  folder.Write("text.mpg", "plain words, no movie");
  EXPECT_EQ(engine.Open(folder.Native() + "/text.mpg"), MovieOpen::Failed);
  // A name with a protocol's look is still the file of that name.
  const std::string odd = Make("http:odd.mpg", {.width = 64, .height = 48, .seconds = 0.2});
  EXPECT_EQ(engine.Open(odd), MovieOpen::Ok);
  EXPECT_EQ(engine.Open("http://127.0.0.1:1/movie.mpg"), MovieOpen::Failed);
  EXPECT_EQ(engine.Open("pipe:0"), MovieOpen::Failed);
}

TEST_F(AvMovieTest, WithoutASoundDeviceTheSoundKeepsTheClocksTime) {
  const std::string path = Make("both.mpg", {.width = 64, .height = 48, .seconds = 0.4});
  AvMovieEngine engine(clock, nullptr);
  Watch(engine);
  ASSERT_EQ(engine.Open(path), MovieOpen::Ok);
  engine.SetVideoPosition({64, 48}, platform::Rect{0, 0, 64, 48});
  engine.Run();
  // Picture 5 is due from 200 ms (or a little later, behind the sound's first stamp).
  clock.Advance(225);
  ASSERT_TRUE(WaitUntil([&] { return engine.ShownMilliseconds() >= 200; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(engine.ShownMilliseconds(), 225);
  EXPECT_TRUE(ShowsColour(engine, 32, 24, tools::MovieFrameColour(5)));
  EXPECT_TRUE(engine.TakeEvents().empty());
  clock.Advance(300);
  EXPECT_EQ(WaitForEvents(engine), std::vector<MovieEvent>{MovieEvent::Complete});
}

}  // namespace
