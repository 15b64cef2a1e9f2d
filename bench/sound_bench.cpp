// How many times faster than playback the mixer and the ADPCM decoder run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/sound_device.h"
#include "sound/adpcm.h"
#include "tools/px_writer.h"

namespace {

// Each iteration of either benchmark handles ten seconds of audio, and realtime_factor divides
// those seconds by the measured time. An iteration that takes 5 ms reports 10 / 0.005 = 2000.
// Tones, buffers and encoded data are prepared before the loops, so they don't count.
constexpr uint32_t kSeconds = 10;

std::vector<int16_t> Tone(size_t frames, uint16_t channels) {
  std::vector<int16_t> s;
  // Counts samples, not frames, so in stereo one sine runs across the interleaved channels.
  for (size_t f = 0; f < frames * channels; ++f) {
    s.push_back(static_cast<int16_t>(6000 * std::sin(0.01 * static_cast<double>(f))));
  }
  return s;
}

// Sixteen looping voices at mixed rates, formats, volumes and pans: ten seconds of output.
void MixSixteenVoices(benchmark::State& state) {
  platform::SoundDevice device;
  const uint32_t rates[] = {44100, 22050, 11025, 48000, 32000, 8000, 96000, 44100};
  // Declared after device, so the buffers are destroyed before the device that created them.
  std::vector<std::unique_ptr<platform::SoundBuffer>> voices;
  for (int i = 0; i < 16; ++i) {
    const uint16_t channels = i % 2 ? 2 : 1;
    // Voices 3, 7, 11 and 15 are 8-bit, and all four are stereo because their index is odd.
    const uint16_t bits = i % 4 == 3 ? 8 : 16;
    const platform::SoundFormat format{channels, rates[i % 8], bits};
    auto buffer =
        device.CreateBuffer({platform::SoundBufferKind::kStatic, format.BytesPerSecond(), format});
    const auto tone = Tone(format.sampleRate, channels);
    auto lock = buffer->Lock(0, buffer->Bytes());
    for (size_t b = 0; b < lock->First().size(); ++b) {
      // 8-bit samples are unsigned around 128, so a sample of 5999 becomes 23 + 128 = 151. For 16
      // bits, bytes 2k and 2k + 1 take the low and high halves of sample k.
      lock->First()[b] =
          static_cast<uint8_t>(bits == 8 ? (tone[b] >> 8) + 128 : tone[b / 2] >> (8 * (b % 2)));
    }
    buffer->Unlock(std::move(*lock));
    buffer->SetVolume(-100 * i);
    buffer->SetPan(i * 500 - 4000);
    buffer->Play(true);
    voices.push_back(std::move(buffer));
  }
  std::vector<int16_t> out(1024 * platform::kMixChannels);
  for (auto _ : state) {
    // Mixes whole blocks of 1024 frames, so the last one may run past the ten seconds.
    for (uint32_t done = 0; done < kSeconds * platform::kMixRate; done += 1024) {
      device.Mix(out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(MixSixteenVoices)->Unit(benchmark::kMillisecond);

// Ten seconds of stereo 44100 Hz ADPCM decoded in reads of 64 KB.
void DecodeAdpcm(benchmark::State& state) {
  const auto data = tools::EncodeAdpcm(Tone(kSeconds * 44100, 2), 2);
  // The extra 56 samples leave room for one more group of 28 stereo frames.
  std::vector<int16_t> out(kSeconds * 44100 * 2 + 56);
  for (auto _ : state) {
    // A new decoder each time, because the data is decoded again from its beginning.
    sound::AdpcmDecoder decoder(2);
    constexpr size_t kReadBytes = 0x10000;
    // 32 bytes of stereo data hold 28 frames, so a full read gives 65536 / 32 * 28 = 57344.
    const size_t framesPerRead = kReadBytes / 32 * 28;
    size_t frame = 0;
    for (size_t at = 0; at < data.size(); at += kReadBytes) {
      const auto piece = std::span(data).subspan(at, std::min(kReadBytes, data.size() - at));
      frame += decoder.Decode(piece, framesPerRead, std::span(out).subspan(frame * 2));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeAdpcm)->Unit(benchmark::kMillisecond);

}  // namespace
