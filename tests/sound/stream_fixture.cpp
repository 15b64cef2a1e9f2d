/*
 * Builds test tracks with predictable samples, wraps them in containers and runs a sound manager
 * over them on a sink without hardware. Playback alternates between rendering a few frames and
 * waiting until the channels' threads are quiet, which makes the output repeatable although the
 * threads are real.
 */
#include "sound/stream_fixture.h"

#include <gtest/gtest.h>

#include "foundation/program_paths.h"
#include "platform/sync.h"

namespace sound_test {

std::vector<int16_t> Ramp(uint32_t frames, uint16_t channels, int seed) {
  // 7 and 40000 share no factor, so a channel runs through 40000 different values before it
  // repeats.
  std::vector<int16_t> samples(size_t{frames} * channels);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint16_t c = 0; c < channels; ++c) {
      // A step of 7 keeps neighbours apart; the wrap stays far from saturation.
      const int v = static_cast<int>((uint64_t{f} * 7 + c * 5003 + seed * 911) % 40000) - 20000;
      samples[size_t{f} * channels + c] = static_cast<int16_t>(v);
    }
  }
  return samples;
}

std::vector<uint8_t> StreamContainer(std::span<const int16_t> samples, uint16_t channels,
                                     uint8_t codec, std::optional<uint32_t> loopStart) {
  std::optional<tools::PxTrackSpec> track =
      tools::TrackFromSamples(1, codec, channels, 44100, samples);
  EXPECT_TRUE(track.has_value());
  tools::PxWriter writer;
  writer.AddTrack(*track);
  if (loopStart) {
    writer.AddLoop(*loopStart);
  }
  return writer.Finish();
}

StreamRig::StreamRig(Options options) {
  ResetFileSystem();
  SetProgramFolder(folder_.Native());
  platform::Clock* clock = &clock_;
  // The slow clock wraps the virtual one, so time still comes from clock_ and only the counter
  // differs.
  if (options.slowProbe) {
    slowClock_ = std::make_unique<SlowCounterClock>(clock_, 1);
    clock = slowClock_.get();
  }
  const platform::SoundFormat format{2, 44100, 16};
  manager_.Start(&sink_.Device(), 11, 9, options.useOverlappedRead, format, options.soundBuffer,
                 true, clock);
}

// The manager goes first, so no channel is still reading when the file system is reset.
StreamRig::~StreamRig() {
  manager_.Shutdown();
  ResetFileSystem();
}

void StreamRig::OpenChannel(int channel, int channels, int segments, int reads) {
  manager_.OpenChannel(channel, 44100, channels, 30, segments, reads);
}

std::string StreamRig::Write(const std::string& name, std::span<const uint8_t> bytes) {
  folder_.Write(name, bytes);
  return name;
}

void StreamRig::Settle() { ASSERT_TRUE(platform::WaitForQuiescence(120000)); }

std::vector<int16_t> StreamRig::Play(uint64_t frames, uint32_t step) {
  std::vector<int16_t> all;
  PlayChecked(frames, step, [&all](uint64_t, std::span<const int16_t> out) {
    all.insert(all.end(), out.begin(), out.end());
  });
  return all;
}

void StreamRig::PlayChecked(
    uint64_t frames, uint32_t step,
    const std::function<void(uint64_t first, std::span<const int16_t>)>& check) {
  Settle();
  for (uint64_t done = 0; done < frames;) {
    // The last step may be shorter: 10000 frames in steps of 4096 are 4096, 4096 and 1808.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(step, frames - done));
    sink_.ClearOutput();
    sink_.Render(n);
    Settle();
    check(rendered_, sink_.Output());
    // Counts on across calls, so a later call's first frame follows the earlier output.
    rendered_ += n;
    done += n;
  }
  sink_.ClearOutput();
}

// With start 0, end 1000 and loopStart 200, u = 1700 gives 200 + 700 % 800 = 900. loopStart must
// be below end.
uint64_t TrackFrameAt(uint64_t u, uint64_t start, uint64_t end, std::optional<uint64_t> loopStart) {
  const uint64_t at = start + u;
  if (at < end || !loopStart) {
    return at;
  }
  return *loopStart + (at - end) % (end - *loopStart);
}

}  // namespace sound_test
