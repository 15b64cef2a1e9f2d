// Writes .px sound containers from the format's tables, with encoders for each codec.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tools {

// One cTRK: the head fields as they are to be stored and the data that follows the head.
// The data starts at `dataOffset` (36 or more; the gap is zero); the declared overrides make
// damaged forms.
struct PxTrackSpec {
  uint16_t id = 0;
  uint8_t codec = 0;  // 0 PCM, 2 ADPCM, 3 Ogg Vorbis
  uint8_t variant = 0;
  uint16_t channels = 1;
  uint16_t bitsPerSample = 16;
  uint32_t sampleRate = 44100;
  uint32_t frames = 0;
  std::vector<uint8_t> data;
  uint32_t dataOffset = 36;
  std::optional<uint32_t> declaredDataOffset;
  std::optional<uint32_t> declaredChunkSize;
};

// Chunks are written in the order they are added, after the 8-byte "fPX " header.
class PxWriter {
 public:
  PxWriter& AddTrack(const PxTrackSpec& track);
  // A cSLP loop point (24 bytes, loop start frame at offset 12).
  PxWriter& AddLoop(uint32_t loopStart);
  // Any chunk: tag, body after the 8-byte head; the declared size may lie.
  PxWriter& AddChunk(std::string_view tag, std::span<const uint8_t> body,
                     std::optional<uint32_t> declaredSize = std::nullopt);
  // Stores another total size than the real one.
  PxWriter& DeclareTotalSize(uint32_t size);

  std::vector<uint8_t> Finish() const;

 private:
  void Append(std::span<const uint8_t> chunk);

  std::vector<uint8_t> chunks_;
  std::optional<uint32_t> declaredTotal_;
};

// 16-bit samples as little-endian bytes.
std::vector<uint8_t> PcmBytes(std::span<const int16_t> samples);
// Interleaved 16-bit samples to the containers' ADPCM: for every 28-frame group one 16-byte
// block per channel, choosing each block's jump and shift to follow the samples.
std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> samples, uint16_t channels);
// Interleaved 16-bit samples to a complete Ogg Vorbis stream (libvorbisenc, quality -0.1..1).
std::optional<std::vector<uint8_t>> EncodeOggVorbis(std::span<const int16_t> samples,
                                                    uint16_t channels, uint32_t sampleRate,
                                                    float quality = 0.4f);

// A track of interleaved 16-bit samples stored with codec 0 (16-bit PCM), 2 (ADPCM) or 3
// (Ogg Vorbis); null for another codec or channel count, or when encoding fails.
std::optional<PxTrackSpec> TrackFromSamples(uint16_t id, uint8_t codec, uint16_t channels,
                                            uint32_t sampleRate, std::span<const int16_t> samples);

}  // namespace tools
