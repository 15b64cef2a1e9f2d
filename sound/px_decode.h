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
// becomes 16-bit; Ogg Vorbis takes its channels and rate from the decoder, and what the
// decoder does not deliver stays silent. Null when the format cannot be played or the head's
// frame count asks for more than the data holds.
std::optional<DecodedPxTrack> DecodePxTrack(const PxTrack& track);

}  // namespace sound
