// Feeds arbitrary bytes to the head reader of WAV track files, as a whole file and as the
// head of a longer one.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cd/wav_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  platform::ParseWavHead(bytes, size);
  platform::ParseWavHead(bytes, uint64_t{size} * 3 + 1);
  platform::ParseWavHead(bytes, size / 2);
  return 0;
}
