// Feeds arbitrary bytes to every reader of the .px container and to the track decoders.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/adpcm.h"
#include "sound/px_container.h"
#include "sound/px_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  sound::ReadPxStreamTrack(bytes, 1);
  sound::ReadPxStreamTrack(bytes, 2);
  if (const auto contents = sound::ReadPxContents(bytes)) {
    for (const sound::PxTrack& track : contents->tracks) {
      // Heads may claim up to a device buffer of silence; a smaller limit keeps each input
      // quick and takes the same paths (the limit is checked before anything is allocated).
      // A kept corpus gathers heads that claim long tracks, each costing the silence it
      // claims, so the limit sets the pace of a run: a megabyte of silence stays cheap.
      sound::DecodePxTrack(track, 1u << 20);
    }
  }
  return 0;
}
