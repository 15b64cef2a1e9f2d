// The track files of a disc folder ("track02.ogg", "TRACK03.WAV") and their decoders to
// signed 16-bit samples.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/sound_device.h"

namespace platform {

inline constexpr int kMaxTrackNumber = 99;

// Equal but for the letter case of ASCII letters (file names and command words).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The track number a file name stands for: "track" NN ("01".."99") ".ogg" or ".wav", in
// any letter case; nothing for every other name.
std::optional<int> TrackNumberOfFileName(std::string_view name);

// The disc in a folder: the path of each track's file by number (index 0 unused, empty for
// a number without a file) and the highest number that has one.
struct DiscTracks {
  std::array<std::string, kMaxTrackNumber + 1> paths;
  int count = 0;
};
// Nothing when the folder cannot be listed.
std::optional<DiscTracks> ListDiscTracks(const std::string& folder);

// Decodes one track file from its start; interleaved samples in the file's own layout.
class TrackDecoder {
 public:
  virtual ~TrackDecoder() = default;
  // 16 bits a sample, 1 or 2 channels.
  virtual SoundFormat Format() const = 0;
  // Fills `out` with whole frames; returns the frames written, fewer than fit at the end.
  // Failed() tells an end that came from a read or decode error.
  virtual size_t Read(std::span<int16_t> out) = 0;
  virtual bool Failed() const = 0;
};

// Nothing when the file cannot be opened or is not Ogg Vorbis or 16-bit PCM WAV with a
// playable format, or is a WAV cut far shorter than its data size (ParseWavHead).
std::unique_ptr<TrackDecoder> OpenTrackDecoder(const std::string& path);

}  // namespace platform
