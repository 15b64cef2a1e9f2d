/*
 * Feeds vorbisfile from a byte span instead of a file and hands out the decoded 16-bit samples.
 * Open stores the span in source_, whose address vorbisfile receives with the four callbacks;
 * later decodes and seeks come back through them and move source_.position. The queries, SeekFrame
 * and Read give zero, nothing or false while open_ is false, so Open has to succeed first. Close
 * frees vorbisfile's state, and both the destructor and the next Open run it.
 */
#include "sound/ogg_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace sound {

size_t OggMemoryRead(void* destination, size_t size, size_t count, void* source) {
  auto* s = static_cast<OggMemorySource*>(source);
  if (size == 0 || s->position >= s->data.size()) {
    return 0;
  }
  const size_t available = s->data.size() - s->position;
  // Dividing avoids an overflow in size * count. With size 4, count 10 and 10 bytes left, 10 > 10
  // / 4, so all 10 bytes are copied and the position reaches the end, while the result counts 2
  // whole elements.
  const size_t bytes = count > available / size ? available : size * count;
  std::memcpy(destination, s->data.data() + s->position, bytes);
  s->position += bytes;
  return bytes / size;
}

int OggMemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<OggMemorySource*>(source);
  const auto size = static_cast<int64_t>(s->data.size());
  // Offsets are bounded first, so no sum below can overflow.
  const int64_t step = std::clamp<int64_t>(offset, -size - 1, size + 1);
  int64_t position = static_cast<int64_t>(s->position);
  switch (whence) {
    case SEEK_SET:
      position = step;
      break;
    case SEEK_CUR:
      position += step;
      break;
    case SEEK_END:
      position = size + step;
      break;
    default:
      break;
  }
  // Of 100 bytes, SEEK_END with -30 gives 70, and a step past either end stops at 0 or 100. An
  // unknown whence keeps the position.
  s->position = static_cast<size_t>(std::clamp<int64_t>(position, 0, size));
  return static_cast<int>(std::min<size_t>(s->position, std::numeric_limits<int>::max()));
}

int OggMemoryClose(void*) { return 0; }

long OggMemoryTell(void* source) {
  return static_cast<long>(static_cast<OggMemorySource*>(source)->position);
}

ov_callbacks OggMemoryCallbacks() {
  return ov_callbacks{&OggMemoryRead, &OggMemorySeek, &OggMemoryClose, &OggMemoryTell};
}

OggMemoryDecoder::~OggMemoryDecoder() { Close(); }

bool OggMemoryDecoder::Open(std::span<const uint8_t> data) {
  Close();
  source_ = {data, 0};
  if (ov_open_callbacks(&source_, &file_, nullptr, 0, OggMemoryCallbacks()) != 0) {
    // vorbisfile leaves the state cleared after a failed open, but not freed.
    ov_clear(&file_);
    file_ = {};
    return false;
  }
  open_ = true;
  bitstream_ = 0;
  return true;
}

void OggMemoryDecoder::Close() {
  if (open_) {
    ov_clear(&file_);
    file_ = {};
    open_ = false;
  }
}

uint32_t OggMemoryDecoder::Channels() {
  const vorbis_info* info = open_ ? ov_info(&file_, -1) : nullptr;
  return info != nullptr && info->channels > 0 ? static_cast<uint32_t>(info->channels) : 0;
}

uint32_t OggMemoryDecoder::SampleRate() {
  const vorbis_info* info = open_ ? ov_info(&file_, -1) : nullptr;
  return info != nullptr && info->rate > 0 ? static_cast<uint32_t>(info->rate) : 0;
}

std::optional<uint64_t> OggMemoryDecoder::TotalFrames() {
  // A closed decoder takes the negative error code, so it ends in the same empty result as a
  // stream of unknown length.
  const ogg_int64_t total = open_ ? ov_pcm_total(&file_, -1) : OV_EINVAL;
  if (total < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(total);
}

bool OggMemoryDecoder::Seekable() { return open_ && ov_seekable(&file_) != 0; }

bool OggMemoryDecoder::SeekFrame(uint64_t frame) {
  // The bound keeps the cast from turning a huge frame number negative.
  return open_ && frame <= static_cast<uint64_t>(std::numeric_limits<ogg_int64_t>::max()) &&
         ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) == 0;
}

size_t OggMemoryDecoder::Read(std::span<uint8_t> out) {
  size_t done = 0;
  while (open_ && done < out.size()) {
    const int want = static_cast<int>(std::min<size_t>(out.size() - done, 1 << 16));
    const long got =
        ov_read(&file_, reinterpret_cast<char*>(out.data() + done), want, 0, 2, 1, &bitstream_);
    // One ov_read call may deliver less than asked, hence the loop. Zero is the end and a negative
    // value an error; either way the bytes decoded so far are still returned.
    if (got <= 0) {
      break;
    }
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace sound
