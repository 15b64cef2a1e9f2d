// Ogg Vorbis decoded through vorbisfile from bytes held in memory.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <optional>
#include <span>

namespace sound {

// The memory source behind the decoder's callbacks: {data, position, size}. The owner keeps
// the bytes alive for as long as a decoder reads them.
struct OggMemorySource {
  std::span<const uint8_t> data;
  size_t position = 0;
};

// The four callbacks: read copies whole elements from the position on; seek (SEEK_SET,
// SEEK_CUR, SEEK_END) clamps the new position to the data and returns it; close does
// nothing (the owner frees the data); tell returns the position.
size_t OggMemoryRead(void* destination, size_t size, size_t count, void* source);
int OggMemorySeek(void* source, ogg_int64_t offset, int whence);
int OggMemoryClose(void* source);
long OggMemoryTell(void* source);
ov_callbacks OggMemoryCallbacks();

// One open decoder over a memory source; movable only by moving its owner (it holds the
// source's address).
class OggMemoryDecoder {
 public:
  OggMemoryDecoder() = default;
  ~OggMemoryDecoder();
  OggMemoryDecoder(const OggMemoryDecoder&) = delete;
  OggMemoryDecoder& operator=(const OggMemoryDecoder&) = delete;

  // Opens the decoder on `data` (closing any earlier one); false when it is not Ogg Vorbis.
  bool Open(std::span<const uint8_t> data);
  void Close();
  bool IsOpen() const { return open_; }

  uint32_t Channels();
  uint32_t SampleRate();
  // Total frames when the stream can tell them.
  std::optional<uint64_t> TotalFrames();
  bool Seekable();
  bool SeekFrame(uint64_t frame);
  // Decodes signed 16-bit little-endian samples into `out` until it is full or the stream
  // ends or fails; returns the bytes written.
  size_t Read(std::span<uint8_t> out);

 private:
  OggMemorySource source_;
  OggVorbis_File file_{};
  bool open_ = false;
  int bitstream_ = 0;
};

}  // namespace sound
