// A container track decoded whole to PCM, as the banks and the data tool hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/sound_device.h"
#include "sound/px_container.h"

namespace sound {

struct DecodedPxTrack {
  platform::SoundFormat format;
  std::vector<uint8_t> bytes;  // frames x block align of the format
};

// PCM (codec 0, and every codec but 2 and 3) keeps its declared channels and bits; ADPCM
// becomes 16-bit; Ogg Vorbis takes its channels and rate from the decoder. The track is as
// long as the head's frame count says: what the data does not hold (or the decoder does not
// deliver) is silence. Null when the format cannot be played, the head's length is more
// than maxBytes or a device buffer holds, or the memory cannot hold the track.
std::optional<DecodedPxTrack> DecodePxTrack(const PxTrack& track,
                                            uint64_t maxBytes = platform::kMaxBufferBytes);

// The byte value of silence in the format: 0x80 for 8-bit samples, 0 for 16-bit.
uint8_t Silence(const platform::SoundFormat& format);

}  // namespace sound
