#include "sound/px_decode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "sound/adpcm.h"
#include "sound/ogg_memory.h"

namespace sound {

namespace {

// Bytes the Ogg decoder is asked for at a time; the track grows by what it delivers.
constexpr size_t kOggPiece = 64 * 1024;
// Frames of ADPCM decoded at a time: whole groups.
constexpr size_t kAdpcmPieceFrames = kAdpcmFramesPerBlock * 256;

// The silent track of the head's length, or nothing when the format cannot be played or the
// length is more than the limit.
std::optional<DecodedPxTrack> SilentTrack(platform::SoundFormat format, uint64_t frames,
                                          uint64_t maxBytes) {
  if (!format.IsPlayable() || frames * format.BlockAlign() > maxBytes) {
    return std::nullopt;
  }
  DecodedPxTrack out{format, {}};
  out.bytes.assign(static_cast<size_t>(frames * format.BlockAlign()), Silence(format));
  return out;
}

std::optional<DecodedPxTrack> DecodePcm(const PxTrack& track, uint64_t maxBytes) {
  const PxTrackHead& h = track.head;
  auto out = SilentTrack({h.channels, h.sampleRate, h.bitsPerSample}, h.frames, maxBytes);
  if (out) {
    const size_t held = std::min(out->bytes.size(), track.data.size());
    std::copy_n(track.data.begin(), held, out->bytes.begin());
  }
  return out;
}

// Decodes the data into `pcm` (16-bit frames of `channels`) a piece at a time, so that no
// second buffer of the track's length is made: the head may claim far more than the data
// holds, and a whole track would be held twice.
void DecodeAdpcmInto(std::span<const uint8_t> data, uint16_t channels, std::span<uint8_t> pcm) {
  const size_t frameBytes = size_t{2} * channels;
  const size_t groupBytes = kAdpcmBlockBytes * channels;
  // Only whole groups decode: past them the track stays silent.
  const size_t frames =
      std::min(pcm.size() / frameBytes, data.size() / groupBytes * kAdpcmFramesPerBlock);
  if (frames == 0) {
    return;
  }
  AdpcmDecoder decoder(channels);
  std::vector<int16_t> piece(std::min(kAdpcmPieceFrames, frames) * channels);
  for (size_t done = 0; done < frames;) {
    const size_t got = decoder.Decode(data, frames - done, piece);
    if (got == 0) {
      return;
    }
    std::memcpy(pcm.data() + done * frameBytes, piece.data(), got * frameBytes);
    done += got;
    // A piece is whole groups, so the next begins at a group.
    data = data.subspan(std::min(data.size(), got / kAdpcmFramesPerBlock * groupBytes));
  }
}

std::optional<DecodedPxTrack> DecodeAdpcm(const PxTrack& track, uint64_t maxBytes) {
  const PxTrackHead& h = track.head;
  if (h.variant != 0) {
    return std::nullopt;
  }
  auto out = SilentTrack({h.channels, h.sampleRate, 16}, h.frames, maxBytes);
  if (out) {
    DecodeAdpcmInto(track.data, h.channels, out->bytes);
  }
  return out;
}

// The stream's own length claims are not trusted: the track holds what the decoder
// delivers, up to the head's frame count, and silence after it.
std::optional<DecodedPxTrack> DecodeOgg(const PxTrack& track, uint64_t maxBytes) {
  OggMemoryDecoder decoder;
  if (!decoder.Open(track.data)) {
    return std::nullopt;
  }
  const platform::SoundFormat format{static_cast<uint16_t>(std::min(decoder.Channels(), 3u)),
                                     decoder.SampleRate(), 16};
  const uint64_t wanted = uint64_t{track.head.frames} * format.BlockAlign();
  if (!format.IsPlayable() || wanted > maxBytes) {
    return std::nullopt;
  }
  DecodedPxTrack out{format, {}};
  while (out.bytes.size() < wanted) {
    const size_t at = out.bytes.size();
    out.bytes.resize(static_cast<size_t>(std::min<uint64_t>(wanted, at + kOggPiece)));
    const size_t got = decoder.Read(std::span(out.bytes).subspan(at));
    out.bytes.resize(at + got);
    if (got == 0) {
      break;
    }
  }
  out.bytes.resize(static_cast<size_t>(wanted), 0);
  return out;
}

}  // namespace

uint8_t Silence(const platform::SoundFormat& format) {
  return format.bitsPerSample == 8 ? 0x80 : 0;
}

std::optional<DecodedPxTrack> DecodePxTrack(const PxTrack& track, uint64_t maxBytes) {
  maxBytes = std::min<uint64_t>(maxBytes, platform::kMaxBufferBytes);
  try {
    switch (static_cast<PxCodec>(track.head.codec)) {
      case PxCodec::kAdpcm:
        return DecodeAdpcm(track, maxBytes);
      case PxCodec::kOggVorbis:
        return DecodeOgg(track, maxBytes);
      default:
        return DecodePcm(track, maxBytes);
    }
  } catch (const std::bad_alloc&) {
    // A track the memory cannot hold is refused like a damaged one.
    return std::nullopt;
  }
}

}  // namespace sound
