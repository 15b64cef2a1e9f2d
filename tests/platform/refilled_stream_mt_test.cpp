// The thread-refilled stream buffer, mixed through the headless sink one segment at a time.
#include "platform/refilled_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/headless/sound_sink.h"

namespace {

constexpr uint32_t kSegmentFrames = 256;
// The ring holds 4 x 256 = 1024 frames.
constexpr uint32_t kSegments = 4;
const platform::RefilledStream::Layout kLayout{{2, 44100, 16}, kSegmentFrames, kSegments};

// Left = frame * 3, right = -frame, for `frames` frames.
struct Ramp {
  size_t frames;
  size_t next = 0;
  // Atomic because Read runs on the starting thread for the first segment and on the refill thread
  // afterwards, while the test reads the count from its own thread.
  std::atomic<int> calls{0};

  // Returns frames, not samples: out holds interleaved stereo, so there is room for out.size() / 2
  // frames. The count is short when the ramp runs out inside the span and 0 on each call after
  // that.
  size_t Read(std::span<int16_t> out) {
    ++calls;
    size_t written = 0;
    for (; written < out.size() / 2 && next < frames; ++written, ++next) {
      out[2 * written] = static_cast<int16_t>(next * 3);
      out[2 * written + 1] = static_cast<int16_t>(-static_cast<int>(next));
    }
    return written;
  }
};

// Waiting after each segment lets the refill catch up before the next mix, so the output does not
// depend on how the threads are scheduled.
void RenderSegments(platform::HeadlessSoundSink& sink, platform::RefilledStream& stream, int n) {
  for (int i = 0; i < n; ++i) {
    sink.Render(kSegmentFrames, kSegmentFrames);
    stream.WaitUntilFilled();
  }
}

// Mixes `frames` frames, at most a segment between waits.
void RenderFrames(platform::HeadlessSoundSink& sink, platform::RefilledStream& stream,
                  size_t frames) {
  for (size_t done = 0; done < frames;) {
    // 900 frames go out as 256, 256, 256 and 132. The last step is cut so that the total is exact
    // and the end can be checked to within a few frames.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kSegmentFrames, frames - done));
    sink.Render(n, n);
    stream.WaitUntilFilled();
    done += n;
  }
}

TEST(RefilledStream, PlaysEverySampleInOrderThenSilenceAndReportsTheEndOnce) {
  // The lengths cover an end inside a segment (900 = 3 x 256 + 132, 780 = 3 x 256 + 12), a long
  // run round the ring, exactly one full ring, a single frame and an empty source.
  for (const size_t frames :
       {size_t{900}, size_t{780}, size_t{5000}, size_t{4 * 256}, size_t{1}, size_t{0}}) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    platform::HeadlessSoundSink sink;
    Ramp ramp{frames};
    std::atomic<int> finished{0};
    auto stream = platform::RefilledStream::Start(
        sink.Device(), kLayout, [&](std::span<int16_t> out) { return ramp.Read(out); },
        [&] { ++finished; });
    ASSERT_NE(stream, nullptr);
    // The end is reported as the mixer passes the last frame, not after the silence that
    // pads its segment.
    RenderFrames(sink, *stream, frames + platform::RefilledStream::kEndStepFrames);
    EXPECT_EQ(finished.load(), 1);
    // For 900 frames this is 3 + 3 = 6 segments, 1536 frames, so the tail of silence is checked as
    // well as the ramp.
    const int segments = static_cast<int>(frames / kSegmentFrames) + 3;
    // Renders what is left up to that total. The subtraction is unsigned, so the frames already
    // mixed must not exceed it.
    RenderFrames(sink, *stream, segments * size_t{kSegmentFrames} - sink.Frames());
    EXPECT_EQ(finished.load(), 1);
    ASSERT_EQ(sink.Frames(), segments * size_t{kSegmentFrames});
    for (size_t f = 0; f < sink.Frames(); ++f) {
      const int16_t left = f < frames ? static_cast<int16_t>(f * 3) : 0;
      const int16_t right = f < frames ? static_cast<int16_t>(-static_cast<int>(f)) : 0;
      ASSERT_EQ(sink.Left(f), left) << "frame " << f;
      ASSERT_EQ(sink.Right(f), right) << "frame " << f;
    }
    EXPECT_FALSE(stream->Buffer().Status().playing);
  }
}

TEST(RefilledStream, StartsPlayingOnceItsFirstSegmentIsFilled) {
  platform::HeadlessSoundSink sink;
  Ramp ramp{100000};
  const std::thread::id starter = std::this_thread::get_id();
  std::atomic<int> onStarter{0};
  auto stream = platform::RefilledStream::Start(sink.Device(), kLayout,
                                                [&](std::span<int16_t> out) {
                                                  // Counts the source calls made on the thread that
                                                  // called Start. Only the first segment may be filled
                                                  // there, as playback needs it at once.
                                                  if (std::this_thread::get_id() == starter)
                                                    ++onStarter;
                                                  return ramp.Read(out);
                                                },
                                                {});
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->Buffer().Status().playing);
  // The rest of the ring is the thread's: it is filled before the mixer gets there.
  EXPECT_EQ(onStarter.load(), 1);
  stream->WaitUntilFilled();
  // One call on the starting thread and three on the refill thread fill the four segments. The
  // full ring then stops further reads until the mixer frees a segment.
  EXPECT_EQ(ramp.calls.load(), static_cast<int>(kSegments));
  // Six segments are 1536 frames, more than the 1024 of the ring, so refilled segments are checked
  // as well as the first filling.
  RenderSegments(sink, *stream, 6);
  for (size_t f = 0; f < sink.Frames(); ++f) {
    ASSERT_EQ(sink.Left(f), static_cast<int16_t>(f * 3)) << "frame " << f;
  }
}

TEST(RefilledStream, StopEndsTheThreadWithoutReportingAnEnd) {
  platform::HeadlessSoundSink sink;
  Ramp ramp{100000};
  std::atomic<int> finished{0};
  auto stream = platform::RefilledStream::Start(
      sink.Device(), kLayout, [&](std::span<int16_t> out) { return ramp.Read(out); },
      [&] { ++finished; });
  ASSERT_NE(stream, nullptr);
  RenderSegments(sink, *stream, 6);
  stream->Stop();
  // Taken after Stop, when the thread has ended, so a later difference could only come from a read
  // that should not happen.
  const int calls = ramp.calls.load();
  // Drops what was mixed before the stop, so frame 0 below is the first one after it.
  sink.ClearOutput();
  // Eight segments are twice the ring, so ramp data still being played from any part of it would
  // show up as a non-zero sample.
  sink.Render(kSegmentFrames * 8);
  EXPECT_EQ(ramp.calls.load(), calls);
  EXPECT_EQ(finished.load(), 0);
  for (size_t f = 0; f < sink.Frames(); ++f) {
    ASSERT_EQ(sink.Left(f), 0) << "frame " << f;
  }
  stream.reset();
  sink.Render(kSegmentFrames);  // a mix after the stream is gone touches nothing of it
}

// Each layout breaks one condition: 8-bit samples where the source writes int16_t, a single
// segment, segments of no frames, a size too large, and three channels. Start answers each with
// null.
TEST(RefilledStream, RefusesWhatTheBufferCannotHold) {
  platform::HeadlessSoundSink sink;
  auto source = [](std::span<int16_t>) { return size_t{0}; };
  EXPECT_EQ(platform::RefilledStream::Start(sink.Device(), {{2, 44100, 8}, 256, 4}, source, {}),
            nullptr);
  EXPECT_EQ(platform::RefilledStream::Start(sink.Device(), {{2, 44100, 16}, 256, 1}, source, {}),
            nullptr);
  EXPECT_EQ(platform::RefilledStream::Start(sink.Device(), {{2, 44100, 16}, 0, 4}, source, {}),
            nullptr);
  // 2^30 frames x 4 segments is 2^32 frames, which wraps to 0 in 32 bits, before the 4 bytes of
  // each frame are even counted.
  EXPECT_EQ(
      platform::RefilledStream::Start(sink.Device(), {{2, 44100, 16}, 1u << 30, 4}, source, {}),
      nullptr);
  EXPECT_EQ(platform::RefilledStream::Start(sink.Device(), {{3, 44100, 16}, 256, 4}, source, {}),
            nullptr);
}

}  // namespace
