// The sample game's sounds: pure tones for the music (so a test can tell them apart by
// pitch), filtered noise for the environment loops, short chimes for the effects, voices
// made of a carrier with a syllable rhythm, and the same music as CD tracks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "demo/demo_game.h"
#include "demo/demo_tables.h"
#include "tools/px_writer.h"
#include "tools/wav.h"

namespace demo {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint8_t kPcm = 0, kAdpcm = 2, kOgg = 3;

using Samples = std::vector<std::int16_t>;

// `seconds` of a sine at `hz`, `channels` interleaved; the envelope gives the level of each
// frame (0..1).
template <typename Envelope>
Samples Tone(double hz, double seconds, int channels, double level, Envelope envelope) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  Samples out;
  out.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double v = std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate) * level *
                     envelope(static_cast<double>(i) / kRate);
    for (int c = 0; c < channels; ++c)
      out.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
  }
  return out;
}

// Noise through a one-pole low-pass filter; the same seed gives the same noise.
Samples Noise(double seconds, int channels, double level, double smoothing, std::uint32_t seed) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  Samples out;
  double filtered[2] = {0, 0};
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double white = static_cast<double>(seed >> 8) / (1 << 24) * 2.0 - 1.0;
      filtered[c] += (white - filtered[c]) * smoothing;
      out.push_back(static_cast<std::int16_t>(
          std::lround(std::clamp(filtered[c] * level, -1.0, 1.0) * 32767.0)));
    }
  }
  return out;
}

std::vector<std::uint8_t> Container(std::uint8_t codec, int channels, const Samples& samples,
                                    std::optional<std::uint32_t> loop = std::nullopt) {
  const auto track =
      tools::TrackFromSamples(0, codec, static_cast<std::uint16_t>(channels), kRate, samples);
  if (!track) throw std::runtime_error("a sound cannot be stored as .px");
  tools::PxWriter writer;
  writer.AddTrack(*track);
  if (loop) writer.AddLoop(*loop);
  return writer.Finish();
}

std::string MusicName(size_t i) {
  char name[8];
  std::snprintf(name, sizeof name, "bgm%02zu", i);
  return name;
}

Samples MusicSamples(size_t i, double seconds) {
  return Tone(kMusicTones[i], seconds, 2, 0.3, [](double) { return 1.0; });
}

}  // namespace

std::vector<tools::PkEntry> Music() {
  // The pieces take turns at the three codecs; each loops back to its second second.
  static constexpr std::uint8_t kCodecs[] = {kOgg, kPcm, kAdpcm, kOgg, kPcm, kAdpcm, kOgg, kOgg};
  std::vector<tools::PkEntry> out;
  for (size_t i = 0; i < kMusicTones.size(); ++i) {
    out.push_back({MusicName(i) + ".px",
                   Container(kCodecs[i], 2, MusicSamples(i, kMusicSeconds), kMusicLoopFrame)});
  }
  return out;
}

std::vector<tools::PkEntry> EnvironmentLoops() {
  return {{std::string(kEnvironmentLoops[0]) + ".px",
           Container(kAdpcm, 2, Noise(2.0, 2, 0.6, 0.02, 7), 0u)},
          {std::string(kEnvironmentLoops[1]) + ".px",
           Container(kOgg, 2, Noise(2.0, 2, 0.3, 0.4, 11), 0u)}};
}

std::vector<tools::PkEntry> EffectSounds() {
  std::vector<tools::PkEntry> out;
  for (const EffectSoundSpec& se : kEffectSounds) {
    const Samples samples = Tone(se.tone, 0.6, 1, 0.5, [](double t) { return std::exp(-t * 5.0); });
    out.push_back({std::string(se.name) + ".px", Container(se.codec, 1, samples)});
  }
  return out;
}

std::vector<tools::PkEntry> Voices() {
  std::vector<tools::PkEntry> out;
  for (size_t s = 0; s < kSpeakers.size(); ++s) {
    const SpeakerSpec& speaker = kSpeakers[s];
    for (int line = 1; line <= kVoiceLines; ++line) {
      // Syllables at five a second; the line grows a little longer each time.
      const double seconds = 1.0 + 0.25 * line;
      const Samples samples = Tone(speaker.voiceTone, seconds, 1, 0.6, [seconds](double t) {
        const double syllable = 0.55 + 0.45 * std::sin(2.0 * M_PI * 5.0 * t);
        const double edge = std::min({1.0, t * 20.0, (seconds - t) * 20.0});
        return syllable * edge;
      });
      char name[32];
      std::snprintf(name, sizeof name, "%s_%04d.px", std::string(speaker.key).c_str(), line);
      out.push_back({name, Container(s == 0 ? kAdpcm : kOgg, 1, samples)});
    }
  }
  return out;
}

std::vector<GameFile> CdFiles() {
  std::vector<GameFile> out;
  std::string list;
  for (size_t i = 0; i < kMusicTones.size(); ++i) {
    const int track = kCdFirstTrack + static_cast<int>(i);
    char line[32], file[32];
    std::snprintf(line, sizeof line, "%s %d 1\r\n", MusicName(i).c_str(), track);
    std::snprintf(file, sizeof file, "cd3/track%02d.wav", track);
    list += line;
    tools::WavSound wav{2, kRate, 16, tools::PcmBytes(MusicSamples(i, 2.0))};
    out.push_back({file, tools::WriteWav(wav)});
  }
  out.push_back({"cd3/CDDALIST", std::vector<std::uint8_t>(list.begin(), list.end())});
  return out;
}

}  // namespace demo
