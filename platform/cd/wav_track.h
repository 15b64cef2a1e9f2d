// The head of a RIFF WAVE track file: where its 16-bit PCM samples lie.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/sound_device.h"

namespace platform {

struct WavTrackLayout {
  SoundFormat format;
  uint64_t dataOffset = 0;  // from the start of the file
  uint64_t dataBytes = 0;   // whole frames that lie inside the file
};

// How much of a file's start ParseWavHead is given: the "data" chunk must begin in it.
inline constexpr size_t kWavHeadBytes = 64 * 1024;

// The data size of writers that stream and cannot go back to fill it in: the samples run
// to the file's end.
inline constexpr uint32_t kWavSizeUnknown = 0xFFFFFFFF;

// Reads the chunks of `head` (the file's first bytes, at most kWavHeadBytes) up to the
// "data" chunk. Nothing unless the file is RIFF WAVE and a "fmt " chunk before the data says
// PCM (tag 1), 1 or 2 channels, 16 bits, a playable rate and a consistent block size. A
// data chunk that runs past `fileSize` is cut to the whole frames that are there, when at
// most one second of its sound is missing (a last frame cut short, a writer a few bytes
// out). A file that lost more was cut short itself (a copy that stopped): it is refused, as
// a track that cannot be played is, rather than play its remains, which a looping track
// would repeat as a buzz.
std::optional<WavTrackLayout> ParseWavHead(std::span<const uint8_t> head, uint64_t fileSize);

}  // namespace platform
