// Feeds arbitrary bytes to the CD track list's reader, and looks each entry's name up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/cd_track_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (const TCdTrackEntry& entry : ParseCdTrackList(bytes)) {
    CdLookupName(entry.Name.NarrowView());
  }
  return 0;
}
