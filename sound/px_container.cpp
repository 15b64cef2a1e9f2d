/*
 * Reads .px containers in two ways that share the same head parsers. ReadPxContents walks a
 * container in memory and is lenient: it passes over an unusable track and goes on, and its tracks
 * point into the caller's bytes. ReadPxStreamTrack fetches only heads through a read callback,
 * gives up on the whole container at the first failed read or unsuitable track, and returns a data
 * position instead of bytes. Its span overload wraps memory in such a callback.
 */
#include "sound/px_container.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/bounded_reader.h"
#include "foundation/chunk_tag.h"

namespace sound {

namespace {

constexpr uint32_t kMagic = ChunkTag("fPX ");
constexpr uint32_t kTrackTag = ChunkTag("cTRK");
constexpr uint32_t kLoopTag = ChunkTag("cSLP");
constexpr uint32_t kLoopStartOffset = 12;

// `head` holds the chunk's first 36 bytes.
PxTrackHead ParseTrackHead(std::span<const uint8_t> head) {
  // The reads follow the layout in order, so none can be moved: the skip after the id passes bytes
  // 10 and 11, and the one after the rate passes 24 and 25, which puts channels at 26.
  BoundedReader reader(head);
  reader.Skip(kPxChunkHeadBytes);
  PxTrackHead h;
  h.id = reader.U16();
  reader.Skip(2);
  h.dataOffset = reader.U32();
  h.frames = reader.U32();
  h.sampleRate = reader.U32();
  reader.Skip(2);
  h.channels = reader.U16();
  h.bitsPerSample = reader.U16();
  h.codec = reader.U8();
  h.variant = reader.U8();
  return h;
}

// The loop start frame of a cSLP chunk of at least kPxLoopBytes.
uint32_t ParseLoopStart(std::span<const uint8_t> chunk) {
  BoundedReader reader(chunk);
  reader.Skip(kLoopStartOffset);
  return reader.U32();
}

// Bits per sample count only for PCM, and the variant only for ADPCM.
bool StreamAcceptsCodec(const PxTrackHead& h) {
  return (h.codec == static_cast<uint8_t>(PxCodec::kPcm) && h.bitsPerSample == 16) ||
         (h.codec == static_cast<uint8_t>(PxCodec::kAdpcm) && h.variant == 0) ||
         h.codec == static_cast<uint8_t>(PxCodec::kOggVorbis);
}

}  // namespace

std::optional<PxContents> ReadPxContents(std::span<const uint8_t> container) {
  const ChunkHead file = ReadChunkHead(container);
  if (container.size() < kPxHeaderBytes || file.tag != kMagic) {
    return std::nullopt;
  }
  // The walk ends at the stated total or the end of the bytes, whichever comes first.
  BoundedReader chunks(container.first(std::min<size_t>(file.size, container.size())));
  chunks.Skip(kPxHeaderBytes);
  PxContents contents;
  while (chunks.Remaining() >= kPxChunkHeadBytes) {
    const uint64_t at = chunks.Position();
    const ChunkHead head = ReadChunkHead(chunks.Rest());
    if (head.size < kPxChunkHeadBytes) {
      break;  // the walk would not advance
    }
    // A chunk cut off by the end keeps what is there; the walk ends after it.
    const auto chunk = *chunks.Bytes(std::min<size_t>(head.size, chunks.Remaining()));
    if (head.tag == kTrackTag && chunk.size() >= kPxTrackHeadBytes) {
      const PxTrackHead track = ParseTrackHead(chunk);
      // The offset is checked against the declared size, not the bytes held. In a chunk declared
      // as 1000 bytes but cut to 100, an offset of 200 passes, the skip stops at 100 and the track
      // is kept with empty data.
      if (track.dataOffset <= head.size) {
        BoundedReader data(chunk);
        data.Skip(std::min<size_t>(track.dataOffset, chunk.size()));
        contents.tracks.push_back({track, at, head.size, data.Rest()});
      }
    } else if (head.tag == kLoopTag && chunk.size() >= kPxLoopBytes) {
      contents.loopStart = ParseLoopStart(chunk);
    }
  }
  return contents;
}

std::optional<PxStreamTrack> ReadPxStreamTrack(const PxReadAt& read, uint64_t offset,
                                               uint16_t channels) {
  std::array<uint8_t, kPxTrackHeadBytes> head{};
  if (!read(offset, std::span(head).first(kPxHeaderBytes)) || ReadChunkHead(head).tag != kMagic) {
    return std::nullopt;
  }
  std::optional<PxStreamTrack> track;
  bool loops = false;
  uint32_t loopStart = 0;
  // Signed and 64 bits wide, so a total below 8 gives a negative count and no walk, and a last
  // chunk claiming more than is left just ends the loop.
  int64_t remaining = int64_t{ReadChunkHead(head).size} - kPxHeaderBytes;
  uint64_t at = offset + kPxHeaderBytes;
  while (remaining > 0) {
    if (!read(at, std::span(head).first(kPxChunkHeadBytes))) {
      return std::nullopt;
    }
    const auto [tag, size] = ReadChunkHead(head);
    if (size < kPxChunkHeadBytes) {
      break;
    }
    remaining -= size;
    if (tag == kTrackTag) {
      // The chunk's first 8 bytes are already in `head`; the other 28 go behind them, so that
      // ParseTrackHead sees the chunk from its start.
      if (!read(at + kPxChunkHeadBytes, std::span(head).subspan(kPxChunkHeadBytes))) {
        return std::nullopt;
      }
      const PxTrackHead h = ParseTrackHead(head);
      if (!StreamAcceptsCodec(h) || h.channels != channels || h.dataOffset > size) {
        return std::nullopt;
      }
      // A later track replaces this one. For a container at 0 with its first chunk at 8, size 1036
      // and data offset 36 give position 44 and 1000 bytes; the check above keeps the subtraction
      // from wrapping.
      track = PxStreamTrack{static_cast<PxCodec>(h.codec), h.frames, h.sampleRate,
                            at + h.dataOffset, size - h.dataOffset};
    } else if (tag == kLoopTag) {
      if (!read(at + kPxChunkHeadBytes, std::span(head).subspan(kPxChunkHeadBytes, 16))) {
        return std::nullopt;
      }
      loops = true;
      loopStart = ParseLoopStart(head);
    }
    at += size;
  }
  // The loop is applied after the walk, so a cSLP counts whether it stands before or after the
  // track.
  if (track) {
    track->loops = loops;
    track->loopStart = loopStart;
  }
  return track;
}

std::optional<PxStreamTrack> ReadPxStreamTrack(std::span<const uint8_t> container,
                                               uint16_t channels) {
  const auto readAt = [container](uint64_t offset, std::span<uint8_t> out) {
    // Offsets count from the container's start, so each call needs a fresh reader.
    BoundedReader reader(container);
    return reader.Skip(static_cast<size_t>(offset)) && reader.Read(out);
  };
  return ReadPxStreamTrack(readAt, 0, channels);
}

}  // namespace sound
