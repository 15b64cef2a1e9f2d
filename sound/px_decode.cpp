#include "sound/px_decode.h"

#include <algorithm>
#include <cstring>

#include "sound/adpcm.h"
#include "sound/ogg_memory.h"

namespace sound {

namespace {

std::optional<DecodedPxTrack> EmptyTrack(platform::SoundFormat format, uint64_t frames) {
  if (!format.IsPlayable()) {
    return std::nullopt;
  }
  DecodedPxTrack out{format, {}};
  out.bytes.assign(frames * format.BlockAlign(), format.bitsPerSample == 8 ? 0x80 : 0);
  return out;
}

std::optional<DecodedPxTrack> DecodePcm(const PxTrack& track) {
  const PxTrackHead& h = track.head;
  const uint64_t bytes = uint64_t{h.frames} * h.channels * h.bitsPerSample / 8;
  if (bytes > track.data.size()) {
    return std::nullopt;
  }
  auto out = EmptyTrack({h.channels, h.sampleRate, h.bitsPerSample}, h.frames);
  if (out) {
    std::copy_n(track.data.begin(), out->bytes.size(), out->bytes.begin());
  }
  return out;
}

std::optional<DecodedPxTrack> DecodeAdpcm(const PxTrack& track) {
  const PxTrackHead& h = track.head;
  if (h.variant != 0 || AdpcmBytesForFrames(h.frames, h.channels) > track.data.size()) {
    return std::nullopt;
  }
  auto out = EmptyTrack({h.channels, h.sampleRate, 16}, h.frames);
  if (out && !out->bytes.empty()) {
    AdpcmDecoder decoder(h.channels);
    std::vector<int16_t> samples(out->bytes.size() / 2);
    decoder.Decode(track.data, h.frames, samples);
    std::memcpy(out->bytes.data(), samples.data(), out->bytes.size());
  }
  return out;
}

std::optional<DecodedPxTrack> DecodeOgg(const PxTrack& track) {
  OggMemoryDecoder decoder;
  if (!decoder.Open(track.data)) {
    return std::nullopt;
  }
  // The head's frame count sizes the buffer, so it must be backed by the stream itself;
  // a memory stream is always seekable and reports its total.
  const std::optional<uint64_t> total = decoder.TotalFrames();
  if (!total || track.head.frames > *total) {
    return std::nullopt;
  }
  const platform::SoundFormat format{static_cast<uint16_t>(std::min(decoder.Channels(), 3u)),
                                     decoder.SampleRate(), 16};
  auto out = EmptyTrack(format, track.head.frames);
  if (out) {
    decoder.Read(out->bytes);
  }
  return out;
}

}  // namespace

std::optional<DecodedPxTrack> DecodePxTrack(const PxTrack& track) {
  switch (static_cast<PxCodec>(track.head.codec)) {
    case PxCodec::kAdpcm:
      return DecodeAdpcm(track);
    case PxCodec::kOggVorbis:
      return DecodeOgg(track);
    default:
      return DecodePcm(track);
  }
}

}  // namespace sound
