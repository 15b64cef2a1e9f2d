// A sound manager on the headless sink with a program folder of containers, driven one
// deterministic step at a time: the channels' real threads run until they all wait.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/temp_folder.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "sound/sound_manager.h"
#include "tools/px_writer.h"

namespace sound_test {

// Distinct samples for every frame and channel, so that a gap, a repeat or a shift shows.
std::vector<int16_t> Ramp(uint32_t frames, uint16_t channels, int seed = 0);

// A container of one track of `samples` with `codec`, with a cSLP when loopStart is given.
std::vector<uint8_t> StreamContainer(std::span<const int16_t> samples, uint16_t channels,
                                     uint8_t codec, std::optional<uint32_t> loopStart);

// A clock whose counter moves on by `step` ticks (of 1000 a second) at every read, so that
// every timed write looks slow.
class SlowCounterClock final : public platform::Clock {
 public:
  explicit SlowCounterClock(platform::VirtualClock& time, uint64_t step)
      : time_(time), step_(step) {}
  uint32_t Milliseconds() override { return time_.Milliseconds(); }
  void Sleep(uint32_t ms) override { time_.Sleep(ms); }
  platform::LocalTime Now() override { return time_.Now(); }
  uint64_t Counter() override { return counter_ += step_; }
  uint64_t CounterFrequency() override { return 1000; }

 private:
  platform::VirtualClock& time_;
  uint64_t step_;
  uint64_t counter_ = 0;
};

class StreamRig {
 public:
  struct Options {
    int soundBuffer = 2;
    bool useOverlappedRead = false;
    bool slowProbe = false;
  };
  StreamRig() : StreamRig(Options{}) {}
  explicit StreamRig(Options options);
  ~StreamRig();

  TSoundManager& Manager() { return manager_; }
  platform::VirtualClock& Clock() { return clock_; }
  platform::HeadlessSoundSink& Sink() { return sink_; }
  const TempFolder& Folder() const { return folder_; }
  const TStreamChannel& Channel(int channel) { return *manager_.Channel(channel); }

  // Opens channel `channel` as the game does: 44100 Hz, level rate 30, 4 segments, 8 reads.
  void OpenChannel(int channel, int channels, int segments = 4, int reads = 8);
  // Writes a file into the program folder; returns its program path.
  std::string Write(const std::string& name, std::span<const uint8_t> bytes);
  // Waits until every channel thread and the reader wait with nothing signalled.
  void Settle();
  // Renders `frames` frames in steps of at most `step`, settling after each, and returns
  // what was mixed (interleaved stereo).
  std::vector<int16_t> Play(uint64_t frames, uint32_t step = 4096);
  // Renders `frames` frames in steps and hands each step's output to `check` with the
  // frame it began at, keeping nothing.
  void PlayChecked(uint64_t frames, uint32_t step,
                   const std::function<void(uint64_t first, std::span<const int16_t>)>& check);

 private:
  platform::VirtualClock clock_;
  std::unique_ptr<SlowCounterClock> slowClock_;
  platform::HeadlessSoundSink sink_{&clock_};
  TempFolder folder_;
  TSoundManager manager_;
  uint64_t rendered_ = 0;
};

// The frame of the track heard at output frame `u` of a sound played from `start` to
// `end` and, when it loops, again and again from `loopStart`.
uint64_t TrackFrameAt(uint64_t u, uint64_t start, uint64_t end, std::optional<uint64_t> loopStart);

}  // namespace sound_test
