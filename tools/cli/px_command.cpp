// `yomite-data px`: inspects .px containers and converts them to and from WAV.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sound/px_container.h"
#include "sound/px_decode.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"
#include "tools/px_writer.h"
#include "tools/wav.h"

namespace tools::cli {

namespace {

int PxUsage() {
  std::fputs(
      "usage: yomite-data px info FILE.px\n"
      "       yomite-data px to-wav FILE.px OUT.wav [--track ID]\n"
      "       yomite-data px from-wav IN.wav OUT.px --codec pcm|adpcm|ogg\n",
      stderr);
  return 2;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "yomite-data px: %s\n", message.c_str());
  return 1;
}

const char* CodecName(uint8_t codec) {
  switch (codec) {
    case 0:
      return "pcm";
    case 2:
      return "adpcm";
    case 3:
      return "ogg";
    default:
      return "other";
  }
}

// A container's bytes and the tracks that point into them (a moved vector keeps its bytes
// where they are, so the spans stay good).
struct Container {
  std::vector<uint8_t> file;
  sound::PxContents contents;
};

std::optional<Container> ReadContainer(std::string_view path, int& status) {
  Container c;
  auto file = ReadWhole(path);
  if (!file) {
    status = Refuse("cannot read " + std::string(path));
    return std::nullopt;
  }
  c.file = std::move(*file);
  auto contents = sound::ReadPxContents(c.file);
  if (!contents) {
    status = Refuse(std::string(path) + " is not a sound container");
    return std::nullopt;
  }
  c.contents = std::move(*contents);
  return c;
}

int Info(Args args) {
  if (args.size() != 1) return PxUsage();
  int status = 0;
  const auto container = ReadContainer(args[0], status);
  if (!container) return status;
  const sound::PxContents* contents = &container->contents;
  for (const sound::PxTrack& t : contents->tracks) {
    std::printf("track %u codec %s channels %u bits %u rate %u frames %u loop %s\n", t.head.id,
                CodecName(t.head.codec), t.head.channels, t.head.bitsPerSample, t.head.sampleRate,
                t.head.frames,
                contents->loopStart ? std::to_string(*contents->loopStart).c_str() : "none");
  }
  return 0;
}

int ToWav(Args args) {
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--track")) return PxUsage();
  std::optional<unsigned long> id;
  if (args.size() == 4) {
    const std::string text(args[3]);
    char* end = nullptr;
    id = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || *id > 0xFFFF) return PxUsage();
  }
  int status = 0;
  const auto container = ReadContainer(args[0], status);
  if (!container) return status;
  const sound::PxTrack* chosen = nullptr;
  for (const sound::PxTrack& t : container->contents.tracks) {
    if (!id || t.head.id == *id) {
      chosen = &t;
      break;
    }
  }
  if (chosen == nullptr) return Refuse("no such track");
  const auto decoded = sound::DecodePxTrack(*chosen);
  if (!decoded) return Refuse("the track cannot be decoded");
  const WavSound wav{decoded->format.channels, decoded->format.sampleRate,
                     decoded->format.bitsPerSample, decoded->bytes};
  if (!WriteWhole(args[1], WriteWav(wav))) return Refuse("cannot write " + std::string(args[1]));
  return 0;
}

int FromWav(Args args) {
  if (args.size() != 4 || args[2] != "--codec") return PxUsage();
  const std::string_view codecName = args[3];
  const uint8_t codec = codecName == "pcm"     ? 0
                        : codecName == "adpcm" ? 2
                        : codecName == "ogg"   ? 3
                                               : 0xFF;
  if (codec == 0xFF) return PxUsage();
  const auto file = ReadWhole(args[0]);
  if (!file) return Refuse("cannot read " + std::string(args[0]));
  const auto wav = ReadWav(*file);
  if (!wav) return Refuse(std::string(args[0]) + " is not a PCM WAV file of 8 or 16 bits");
  std::optional<PxTrackSpec> track;
  if (codec == 0 && wav->bitsPerSample == 8) {
    track = PxTrackSpec{};
    track->channels = wav->channels;
    track->bitsPerSample = 8;
    track->sampleRate = wav->sampleRate;
    track->frames = static_cast<uint32_t>(wav->bytes.size() / wav->channels);
    track->data = wav->bytes;
  } else {
    track = TrackFromSamples(0, codec, wav->channels, wav->sampleRate, WavSamples16(*wav));
  }
  if (!track) return Refuse("the samples cannot be encoded");
  if (!WriteWhole(args[1], PxWriter().AddTrack(*track).Finish())) {
    return Refuse("cannot write " + std::string(args[1]));
  }
  return 0;
}

}  // namespace

int PxCommand(Args args) {
  if (args.empty()) return PxUsage();
  if (args[0] == "info") return Info(args.subspan(1));
  if (args[0] == "to-wav") return ToWav(args.subspan(1));
  if (args[0] == "from-wav") return FromWav(args.subspan(1));
  return PxUsage();
}

}  // namespace tools::cli
