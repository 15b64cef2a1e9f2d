// `yomite-data px`: inspects .px containers and converts them to and from WAV.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "platform/sync.h"
#include "sound/px_container.h"
#include "sound/px_decode.h"
#include "sound/sound_manager.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"
#include "tools/px_writer.h"
#include "tools/wav.h"

namespace tools::cli {

namespace {

// Shows what .px sound containers hold, converts them to and from WAV, and records what the game's
// stream channel plays from one. The first three verbs work on whole files in memory, through the
// container reader, the decoder and the track writer. The stream verb instead runs the real sound
// manager against a headless sink and a virtual clock, and gathers the rendered samples block by
// block. Wrong words return 2, refused input 1.
int PxUsage() {
  std::fputs(
      "usage: yomite-data px info FILE.px\n"
      "       yomite-data px to-wav FILE.px OUT.wav [--track ID]\n"
      "       yomite-data px from-wav IN.wav OUT.px --codec pcm|adpcm|ogg\n"
      "       yomite-data px stream FILE [--offset N] [--channels 1|2] --seconds S OUT.wav\n",
      stderr);
  return 2;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "yomite-data px: %s\n", message.c_str());
  return 1;
}

// The numbers must agree with those FromWav picks for the same words. An unknown codec still gets
// a word, so info can list a track that cannot be decoded.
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

// On failure the message is already printed and the caller only has to return the status; on
// success the status is left untouched.
std::optional<Container> ReadContainer(std::string_view path, int& status) {
  Container c;
  auto file = ReadWhole(path);
  if (!file) {
    status = Refuse("cannot read " + std::string(path));
    return std::nullopt;
  }
  c.file = std::move(*file);
  // The tracks are read from the vector that is returned with them, not from a temporary, since
  // they point into its bytes.
  auto contents = sound::ReadPxContents(c.file);
  if (!contents) {
    status = Refuse(std::string(path) + " is not a sound container");
    return std::nullopt;
  }
  c.contents = std::move(*contents);
  // The local is moved into the result. A copy would own new bytes while its tracks still pointed
  // into the old ones.
  return c;
}

int Info(Args args) {
  if (args.size() != 1) return PxUsage();
  int status = 0;
  const auto container = ReadContainer(args[0], status);
  if (!container) return status;
  const sound::PxContents* contents = &container->contents;
  for (const sound::PxTrack& t : contents->tracks) {
    // The loop start belongs to the container, not to a track, so each line shows the same value.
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
    // Track numbers above 0xFFFF are refused here, as are an empty word and text after the number.
    if (text.empty() || *end != '\0' || *id > 0xFFFF) return PxUsage();
  }
  int status = 0;
  const auto container = ReadContainer(args[0], status);
  if (!container) return status;
  const sound::PxTrack* chosen = nullptr;
  for (const sound::PxTrack& t : container->contents.tracks) {
    // With no number given the first track is taken; when several tracks share the number, the
    // first of them.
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
  // 0xFF stands for a word that is no codec and is refused before the input is read.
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
  // 8-bit sound kept as PCM goes in with its bytes as they are. Every other case goes through
  // 16-bit samples, so 8-bit input is widened before it is encoded as adpcm or ogg.
  if (codec == 0 && wav->bitsPerSample == 8) {
    track = PxTrackSpec{};
    track->channels = wav->channels;
    track->bitsPerSample = 8;
    track->sampleRate = wav->sampleRate;
    // One sample is one byte here, so 2000 bytes of stereo are 1000 frames.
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

struct StreamRequest {
  std::string file;
  std::string out;
  int64_t offset = 0;
  std::optional<uint16_t> channels;
  // The zero is only a placeholder: ParseStream gives no request unless a positive length was
  // named.
  double seconds = 0.0;
};

std::optional<StreamRequest> ParseStream(Args args) {
  // The input, the output and whole option pairs make an even count, and as --seconds is required
  // there are at least four words: FILE --seconds 2 OUT.
  if (args.size() < 4 || args.size() % 2 != 0) return std::nullopt;
  StreamRequest request;
  request.file = std::string(args.front());
  request.out = std::string(args.back());
  bool haveSeconds = false;
  // Pairs start after the input and stop before the output, which is the last word.
  for (size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string value(args[i + 1]);
    char* end = nullptr;
    if (args[i] == "--offset") {
      const long long offset = std::strtoll(value.c_str(), &end, 0);
      if (value.empty() || *end != '\0' || offset < 0) return std::nullopt;
      request.offset = offset;
    } else if (args[i] == "--channels" && (value == "1" || value == "2")) {
      request.channels = static_cast<uint16_t>(value[0] - '0');
    } else if (args[i] == "--seconds") {
      request.seconds = std::strtod(value.c_str(), &end);
      // The negated comparison also refuses NaN, which is not greater than anything. The upper
      // bound of an hour limits the memory the recording takes and refuses infinity.
      if (value.empty() || *end != '\0' || !(request.seconds > 0.0) || request.seconds > 3600.0) {
        return std::nullopt;
      }
      haveSeconds = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveSeconds) return std::nullopt;
  return request;
}

// The channel count of the container's track, as the stream reader accepts it.
std::optional<uint16_t> StreamChannels(const std::string& file, int64_t offset) {
  platform::File source = platform::File::OpenForRead(file);
  // A read that gives fewer bytes than asked counts as failed, so a track cut off by the file's
  // end is not taken for a whole one.
  const auto readAt = [&source](uint64_t at, std::span<uint8_t> out) {
    return source.ReadAt(at, out) == static_cast<int64_t>(out.size());
  };
  // Stereo is tried before mono, and the first count the reader accepts is the answer.
  for (const uint16_t channels : {uint16_t{2}, uint16_t{1}}) {
    if (sound::ReadPxStreamTrack(readAt, static_cast<uint64_t>(offset), channels)) {
      return channels;
    }
  }
  return std::nullopt;
}

// Plays the container on one stream channel of the game's shape (44100 Hz, 4 segments,
// 8 reads) into the headless sink, letting the channel's threads settle between renders.
int Stream(Args args) {
  const std::optional<StreamRequest> request = ParseStream(args);
  if (!request) return PxUsage();
  // A bare file name has no parent folder; the absolute path provides one for the program folder
  // set below.
  const std::filesystem::path path = std::filesystem::absolute(request->file);
  const std::optional<uint16_t> channels =
      request->channels ? request->channels : StreamChannels(path.string(), request->offset);
  if (!channels) return Refuse(request->file + " holds no track a stream channel plays");
  const std::optional<std::string> name = duzaz::Utf8ToCp932(path.filename().string());
  if (!name) return Refuse("the file's name has no CP932 form");
  ResetFileSystem();
  // The stream is opened below by its bare name, so the program folder has to be the file's own
  // before that.
  SetProgramFolder(path.parent_path().string());

  // The order of these three matters: locals are destroyed last to first, so the manager goes
  // before the sink and the clock whose addresses it was given.
  platform::VirtualClock clock;
  platform::HeadlessSoundSink sink(&clock);
  TSoundManager manager;
  manager.Start(&sink.Device(), 1, 0, false, platform::SoundFormat{2, platform::kMixRate, 16}, 2,
                true, &clock);
  // Channel 0 has to be open, with the track's channel count, before a stream can be opened on it.
  manager.OpenChannel(0, platform::kMixRate, *channels, 30, 4, 8);
  if (!manager.OpenStream(0, *name, request->offset, 1.0f, 0.0f, 0.0f, -2, -2, -2)) {
    return Refuse("the stream channel refuses " + request->file);
  }
  constexpr uint32_t kStep = 4096;
  constexpr uint32_t kSettleMs = 600000;
  // Rounded to whole frames: half a second at 44100 Hz is 22050.
  const uint64_t frames =
      static_cast<uint64_t>(std::llround(request->seconds * platform::kMixRate));
  std::vector<int16_t> heard;
  heard.reserve(frames * *channels);
  for (uint64_t done = 0; done < frames;) {
    // Waiting before each block lets the reading threads finish their work, so the result does not
    // hang on how the system schedules them. Threads that never settle end the command instead of
    // hanging it.
    if (!platform::WaitForQuiescence(kSettleMs)) return Refuse("the stream channel did not settle");
    // The last block may be shorter: 22050 frames are five blocks of 4096 and one of 1570.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kStep, frames - done));
    // Cleared for each block, so the frame index below counts from zero within the block just
    // rendered.
    sink.ClearOutput();
    sink.Render(n);
    for (uint32_t f = 0; f < n; ++f) {
      // Samples are gathered left then right. For a mono track only the left side of the stereo
      // mix is kept.
      heard.push_back(sink.Left(f));
      if (*channels == 2) heard.push_back(sink.Right(f));
    }
    done += n;
  }
  manager.Shutdown();
  ResetFileSystem();
  WavSound wav{*channels, platform::kMixRate, 16, {}};
  wav.bytes = PcmBytes(heard);
  if (!WriteWhole(request->out, WriteWav(wav))) return Refuse("cannot write " + request->out);
  return 0;
}

}  // namespace

// Each verb gets the words after its own name and checks their count itself.
int PxCommand(Args args) {
  if (args.empty()) return PxUsage();
  if (args[0] == "info") return Info(args.subspan(1));
  if (args[0] == "to-wav") return ToWav(args.subspan(1));
  if (args[0] == "from-wav") return FromWav(args.subspan(1));
  if (args[0] == "stream") return Stream(args.subspan(1));
  return PxUsage();
}

}  // namespace tools::cli
