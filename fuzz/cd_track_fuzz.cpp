// A CD track file on arbitrary bytes, opened and decoded to the end as the disc folder's
// player decodes it: the file in a folder in memory, named "track02.wav" or "track02.ogg"
// by the first byte. Every read gives whole frames that fit, and the reads end.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/memory_folder.h"
#include "platform/cd/track_decoder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// More than any input's samples: a track that decodes past it does not end.
constexpr size_t kMaxFrames = size_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path =
      fuzz::MemoryFolder() + ((data[0] & 1) != 0 ? "/track02.ogg" : "/track02.wav");
  fuzz::WriteInput(path, std::span(data + 1, size - 1));
  const auto decoder = platform::OpenTrackDecoder(path);
  if (!decoder) return 0;
  const platform::SoundFormat format = decoder->Format();
  Check(format.channels == 1 || format.channels == 2);
  std::vector<int16_t> out(1021 * 2);
  const size_t fit = out.size() / format.channels;
  size_t total = 0;
  for (size_t frames; (frames = decoder->Read(out)) > 0; total += frames) {
    Check(frames <= fit);
    Check(total <= kMaxFrames);
  }
  return 0;
}
