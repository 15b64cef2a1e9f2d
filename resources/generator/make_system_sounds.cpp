// Build-time generator of the system sounds: four short sounds synthesised here, stored as
// a .px container by the tools' writer and written out as a C++ source of its bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "tools/px_writer.h"

namespace {

constexpr uint32_t kRate = 44100;

struct Tone {
  double startHz;
  double endHz;
  double seconds;
  double decay;  // amplitude falls by e each 1 / decay seconds
  double level;  // peak, 0..1
};

std::vector<int16_t> Synthesise(const Tone& tone) {
  const size_t frames = static_cast<size_t>(tone.seconds * kRate);
  std::vector<int16_t> samples(frames);
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = tone.startHz + (tone.endHz - tone.startHz) * t / tone.seconds;
    phase += 2 * std::numbers::pi * hz / kRate;
    const double attack = std::min(1.0, t / 0.002);
    const double amplitude = tone.level * attack * std::exp(-tone.decay * t);
    samples[i] = static_cast<int16_t>(std::lround(32767 * amplitude * std::sin(phase)));
  }
  return samples;
}

// Two tones one after the other, the second ringing longer (the chime).
std::vector<int16_t> Chime() {
  std::vector<int16_t> first = Synthesise({880, 880, 0.12, 18, 0.5});
  const std::vector<int16_t> second = Synthesise({1318.5, 1318.5, 0.45, 7, 0.45});
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const std::vector<int16_t> sounds[] = {
      Synthesise({2000, 1400, 0.04, 90, 0.6}),   // 1 a click
      Synthesise({660, 440, 0.16, 22, 0.4}),     // 2 a soft cancel
      Synthesise({3200, 3200, 0.02, 200, 0.4}),  // 3 a tick
      Chime(),                                   // 4 a chime
  };
  tools::PxWriter writer;
  for (uint16_t id = 1; id <= 4; ++id) {
    writer.AddTrack(*tools::TrackFromSamples(id, 0, 1, kRate, sounds[id - 1]));
  }
  const std::vector<uint8_t> bytes = writer.Finish();

  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "// Made at build time by yomite_make_resources; not to be edited.\n");
  std::fprintf(out, "#include \"resources/system_sounds.h\"\n\nnamespace {\n");
  std::fprintf(out, "const std::uint8_t kBytes[%zu] = {", bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
  }
  std::fprintf(out, "\n};\n}  // namespace\n\n");
  std::fprintf(out, "std::span<const std::uint8_t> SystemSoundsContainer() { return kBytes; }\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
