// The .px sound container: a chunked file of tracks (PCM, ADPCM, Ogg Vorbis) and a loop point.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace sound {

// Layout, little-endian: an 8-byte header {"fPX ", u32 total size}, then chunks {4-byte tag,
// u32 size counting the chunk's own 8-byte head, ...}.
inline constexpr uint32_t kPxHeaderBytes = 8;
inline constexpr uint32_t kPxChunkHeadBytes = 8;
inline constexpr uint32_t kPxTrackHeadBytes = 36;
inline constexpr uint32_t kPxLoopBytes = 24;

enum class PxCodec : uint8_t { kPcm = 0, kAdpcm = 2, kOggVorbis = 3 };

// A cTRK head: offsets 8 id, 12 data offset (from the chunk's start), 16 frames, 20 rate,
// 26 channels, 28 bits per sample, 30 codec, 31 codec variant.
struct PxTrackHead {
  uint16_t id = 0;
  uint32_t dataOffset = kPxTrackHeadBytes;
  uint32_t frames = 0;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  uint8_t codec = 0;
  uint8_t variant = 0;
};

// One track of a container held in memory; `data` is what the chunk holds of its data,
// cut to the container's bytes.
struct PxTrack {
  PxTrackHead head;
  uint64_t chunkOffset = 0;
  uint32_t chunkSize = 0;
  std::span<const uint8_t> data;
};

struct PxContents {
  std::vector<PxTrack> tracks;        // every usable cTRK, in file order
  std::optional<uint32_t> loopStart;  // the last cSLP's loop start frame
};

// The bank reader's walk over a whole container in memory: null for another magic. The walk
// is bounded by the declared total and by the bytes given; it ends at a chunk size below 8;
// a cTRK shorter than its head or whose data offset lies beyond the chunk is skipped.
std::optional<PxContents> ReadPxContents(std::span<const uint8_t> container);

// What the stream reader takes from a container: the last cTRK that passed its checks.
struct PxStreamTrack {
  PxCodec codec = PxCodec::kPcm;
  uint32_t frames = 0;
  uint32_t sampleRate = 0;
  uint64_t dataPosition = 0;  // in the file: chunk start + data offset
  uint32_t dataSize = 0;      // chunk size - data offset
  bool loops = false;
  uint32_t loopStart = 0;
};

// Reads bytes at a file offset into `out` whole, or fails.
using PxReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// The stream reader: the container at `offset` for a channel of `channels` channels. Null
// when rejected: an unreadable header or chunk head, another magic, no cTRK, a codec other
// than 16-bit PCM, ADPCM variant 0 or Ogg Vorbis, another channel count, or data beyond its
// chunk.
std::optional<PxStreamTrack> ReadPxStreamTrack(const PxReadAt& read, uint64_t offset,
                                               uint16_t channels);
std::optional<PxStreamTrack> ReadPxStreamTrack(std::span<const uint8_t> container,
                                               uint16_t channels);

}  // namespace sound
