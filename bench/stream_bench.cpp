// The game's eleven stream channels on their real threads: one second of audio filled and
// mixed, per codec, and a ten-minute soak paced at eight times real time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/program_paths.h"
#include "platform/headless/virtual_clock.h"
#include "platform/sound_device.h"
#include "platform/sync.h"
#include "sound/sound_manager.h"
#include "tools/px_writer.h"

namespace {

constexpr int kChannels = 11;
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kTrackSeconds = 10;

std::vector<int16_t> Tone(uint32_t frames, uint16_t channels, double step) {
  std::vector<int16_t> s(size_t{frames} * channels);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<int16_t>(5000 * std::sin(step * static_cast<double>(i)));
  }
  return s;
}

// A program folder of looping containers, one per channel, and the manager playing them:
// channels 0 and 1 mono, the others stereo, as the game opens them.
class StreamBed {
 public:
  explicit StreamBed(uint8_t codec) {
    folder_ = std::filesystem::temp_directory_path() /
              ("yomite-stream-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    ResetFileSystem();
    SetProgramFolder(folder_.string());
    manager_.Start(&device_, kChannels, 0, false, platform::SoundFormat{2, 44100, 16}, 2, true,
                   &clock_);
    for (int c = 0; c < kChannels; ++c) {
      const uint16_t channels = c < 2 ? 1 : 2;
      const uint32_t seconds = codec == 3 ? 3 : kTrackSeconds;
      const auto track = tools::TrackFromSamples(1, codec, channels, 44100,
                                                 Tone(44100 * seconds, channels, 0.01 + 0.001 * c));
      tools::PxWriter writer;
      writer.AddTrack(*track).AddLoop(0);
      const std::vector<uint8_t> bytes = writer.Finish();
      names_.push_back("ch" + std::to_string(c) + ".px");
      std::ofstream(folder_ / names_.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      manager_.OpenChannel(c, 44100, channels, 30, 4, 8);
      Reopen(c, 0.0f);
    }
    platform::WaitForQuiescence(600000);
  }
  ~StreamBed() {
    manager_.Shutdown();
    ResetFileSystem();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  TSoundManager& Manager() { return manager_; }

  // Keeps a channel's underruns before an open starts its count again.
  void Account(int channel) {
    if (const TStreamChannel* stream = manager_.Channel(channel)) {
      underruns_ += stream->Underruns();
    }
  }

  void Reopen(int channel, float fadeIn) {
    Account(channel);
    manager_.OpenStream(channel, names_[channel], 0, 0.5f, 0.0f, fadeIn, -2, -2, -2);
  }

  // One block through the mixer, then the threads' work on it.
  void MixBlock(bool settle) {
    device_.Mix(out_);
    benchmark::DoNotOptimize(out_.data());
    if (settle) {
      platform::WaitForQuiescence(600000);
    }
  }

  uint64_t Underruns() const {
    uint64_t total = underruns_;
    for (int c = 0; c < kChannels; ++c) {
      total += manager_.Channel(c)->Underruns();
    }
    return total;
  }

 private:
  std::filesystem::path folder_;
  std::vector<std::string> names_;
  platform::VirtualClock clock_;
  platform::SoundDevice device_;
  TSoundManager manager_;
  std::vector<int16_t> out_ = std::vector<int16_t>(kBlock * platform::kMixChannels);
  uint64_t underruns_ = 0;
};

// One second of output with every channel's fill and read work done inside the second.
void OneSecondOnElevenChannels(benchmark::State& state) {
  StreamBed bed(static_cast<uint8_t>(state.range(0)));
  for (auto _ : state) {
    for (uint32_t done = 0; done < 44100; done += kBlock) {
      bed.MixBlock(true);
    }
  }
  state.SetLabel(state.range(0) == 0 ? "pcm" : state.range(0) == 2 ? "adpcm" : "ogg");
  state.counters["underruns"] = static_cast<double>(bed.Underruns());
}
BENCHMARK(OneSecondOnElevenChannels)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Ten minutes of audio on eleven looping channels with fades, reopens and pauses, the mixer
// paced at eight times real time as a fast audio callback would pull it, the threads free
// to run as they would in the game. Any segment that plays unfilled fails the soak.
void StreamSoak(benchmark::State& state) {
  constexpr uint64_t kFrames = uint64_t{44100} * 600;
  constexpr double kPace = 8.0;
  constexpr uint64_t kTimerFrames = 2205;        // the 50 ms sound timer
  constexpr uint64_t kActionFrames = 44100 * 3;  // one action every three seconds
  for (auto _ : state) {
    StreamBed bed(0);
    const auto start = std::chrono::steady_clock::now();
    uint64_t nextTimer = kTimerFrames;
    uint64_t nextAction = kActionFrames;
    int action = 0;
    for (uint64_t done = 0; done < kFrames; done += kBlock) {
      bed.MixBlock(false);
      const auto due = start + std::chrono::duration<double>(static_cast<double>(done + kBlock) /
                                                             44100.0 / kPace);
      std::this_thread::sleep_until(due);
      for (; nextTimer <= done; nextTimer += kTimerFrames) {
        bed.Manager().Update(0.05f);
      }
      if (nextAction <= done) {
        nextAction += kActionFrames;
        const int channel = action % kChannels;
        switch (action++ % 4) {
          case 0:
            bed.Manager().FadeOutStream(channel, 1.0f);
            break;
          case 1:
            bed.Reopen(channel, 0.5f);
            break;
          case 2:
            bed.Account(channel);
            bed.Manager().PauseOrResumeStream(channel, false);
            bed.Manager().PauseOrResumeStream(channel, true);
            break;
          default:
            for (int c = 0; c < kChannels; ++c) {
              if (!bed.Manager().IsStreamActive(c)) bed.Reopen(c, 0.0f);
            }
            break;
        }
      }
    }
    const uint64_t underruns = bed.Underruns();
    state.counters["underruns"] = static_cast<double>(underruns);
    if (underruns != 0) {
      state.SkipWithError("segments played unfilled");
    }
  }
}
BENCHMARK(StreamSoak)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
