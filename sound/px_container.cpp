#include "sound/px_container.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/chunk_tag.h"
#include "foundation/savable.h"

namespace sound {

namespace {

constexpr uint32_t kMagic = ChunkTag("fPX ");
constexpr uint32_t kTrackTag = ChunkTag("cTRK");
constexpr uint32_t kLoopTag = ChunkTag("cSLP");
constexpr uint32_t kLoopStartOffset = 12;

using savable::GetU32;

uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// `b` holds at least the 4 bytes of a tag.
bool TagIs(std::span<const uint8_t> b, uint32_t tag) { return GetU32(b, 0) == tag; }

// `head` holds the chunk's first 36 bytes.
PxTrackHead ParseTrackHead(std::span<const uint8_t> head) {
  PxTrackHead h;
  h.id = U16(head, 8);
  h.dataOffset = GetU32(head, 12);
  h.frames = GetU32(head, 16);
  h.sampleRate = GetU32(head, 20);
  h.channels = U16(head, 26);
  h.bitsPerSample = U16(head, 28);
  h.codec = head[30];
  h.variant = head[31];
  return h;
}

bool StreamAcceptsCodec(const PxTrackHead& h) {
  return (h.codec == static_cast<uint8_t>(PxCodec::kPcm) && h.bitsPerSample == 16) ||
         (h.codec == static_cast<uint8_t>(PxCodec::kAdpcm) && h.variant == 0) ||
         h.codec == static_cast<uint8_t>(PxCodec::kOggVorbis);
}

}  // namespace

std::optional<PxContents> ReadPxContents(std::span<const uint8_t> container) {
  if (container.size() < kPxHeaderBytes || !TagIs(container, kMagic)) {
    return std::nullopt;
  }
  const uint64_t end = std::min<uint64_t>(GetU32(container, 4), container.size());
  PxContents contents;
  uint64_t at = kPxHeaderBytes;
  while (at + kPxChunkHeadBytes <= end) {
    const auto chunk = container.subspan(at, end - at);
    const uint32_t size = GetU32(chunk, 4);
    if (size < kPxChunkHeadBytes) {
      break;  // the walk would not advance
    }
    const uint64_t held = std::min<uint64_t>(size, chunk.size());
    if (TagIs(chunk, kTrackTag) && held >= kPxTrackHeadBytes) {
      const PxTrackHead head = ParseTrackHead(chunk);
      if (head.dataOffset <= size) {
        const uint64_t from = std::min<uint64_t>(head.dataOffset, held);
        contents.tracks.push_back({head, at, size, chunk.subspan(from, held - from)});
      }
    } else if (TagIs(chunk, kLoopTag) && held >= kPxLoopBytes) {
      contents.loopStart = GetU32(chunk, kLoopStartOffset);
    }
    at += size;
  }
  return contents;
}

std::optional<PxStreamTrack> ReadPxStreamTrack(const PxReadAt& read, uint64_t offset,
                                               uint16_t channels) {
  std::array<uint8_t, kPxTrackHeadBytes> head{};
  if (!read(offset, std::span(head).first(kPxHeaderBytes)) || !TagIs(head, kMagic)) {
    return std::nullopt;
  }
  std::optional<PxStreamTrack> track;
  bool loops = false;
  uint32_t loopStart = 0;
  int64_t remaining = int64_t{GetU32(head, 4)} - kPxHeaderBytes;
  uint64_t at = offset + kPxHeaderBytes;
  while (remaining > 0) {
    if (!read(at, std::span(head).first(kPxChunkHeadBytes))) {
      return std::nullopt;
    }
    const uint32_t size = GetU32(head, 4);
    if (size < kPxChunkHeadBytes) {
      break;
    }
    remaining -= size;
    if (TagIs(head, kTrackTag)) {
      if (!read(at + kPxChunkHeadBytes, std::span(head).subspan(kPxChunkHeadBytes))) {
        return std::nullopt;
      }
      const PxTrackHead h = ParseTrackHead(head);
      if (!StreamAcceptsCodec(h) || h.channels != channels || h.dataOffset > size) {
        return std::nullopt;
      }
      track = PxStreamTrack{static_cast<PxCodec>(h.codec), h.frames, h.sampleRate,
                            at + h.dataOffset, size - h.dataOffset};
    } else if (TagIs(head, kLoopTag)) {
      if (!read(at + kPxChunkHeadBytes, std::span(head).subspan(kPxChunkHeadBytes, 16))) {
        return std::nullopt;
      }
      loops = true;
      loopStart = GetU32(head, kLoopStartOffset);
    }
    at += size;
  }
  if (track) {
    track->loops = loops;
    track->loopStart = loopStart;
  }
  return track;
}

std::optional<PxStreamTrack> ReadPxStreamTrack(std::span<const uint8_t> container,
                                               uint16_t channels) {
  const auto readAt = [container](uint64_t offset, std::span<uint8_t> out) {
    if (offset > container.size() || out.size() > container.size() - offset) {
      return false;
    }
    std::memcpy(out.data(), container.data() + offset, out.size());
    return true;
  };
  return ReadPxStreamTrack(readAt, 0, channels);
}

}  // namespace sound
