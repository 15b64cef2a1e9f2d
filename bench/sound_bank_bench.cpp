// How fast a bank decodes its container at load, and what a play costs (a duplicate only).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/sound_device.h"
#include "sound/sound_bank.h"
#include "tools/px_writer.h"

namespace {

constexpr uint32_t kTracks = 8;
constexpr uint32_t kTrackFrames = 44100;  // one second each

std::vector<uint8_t> Container(uint8_t codec) {
  std::vector<int16_t> tone(kTrackFrames * 2);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(6000 * std::sin(0.01 * static_cast<double>(i)));
  }
  tools::PxWriter writer;
  for (uint16_t id = 0; id < kTracks; ++id) {
    writer.AddTrack(*tools::TrackFromSamples(id, codec, 2, 44100, tone));
  }
  return writer.Finish();
}

// Eight seconds of stereo sound loaded into a bank, as a ratio against real time.
void LoadBank(benchmark::State& state) {
  const std::vector<uint8_t> file = Container(static_cast<uint8_t>(state.range(0)));
  platform::SoundDevice device;
  TDirectSoundDevice handle(&device);
  TSoundBank bank;
  for (auto _ : state) {
    bank.Load(handle, file, 4);
    benchmark::DoNotOptimize(bank.Tracks().data());
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(kTracks) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(LoadBank)->ArgName("codec")->Arg(0)->Arg(2);

// One effect started on a bank whose four voices are busy with the same id.
void PlayBankSound(benchmark::State& state) {
  const std::vector<uint8_t> file = Container(0);
  platform::SoundDevice device;
  TDirectSoundDevice handle(&device);
  TSoundBank bank;
  bank.Load(handle, file, 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bank.Play(handle, 3, 0.8f, 0.0f, 0));
  }
}
BENCHMARK(PlayBankSound);

}  // namespace
