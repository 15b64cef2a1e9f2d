/*
 * Finds the samples of a WAV track by walking the chunks at the head of the file through a bounded
 * reader. ParseWavHead checks the two RIFF tags, then steps from chunk to chunk. A "fmt " chunk
 * goes to ReadFormatChunk, and its format must be in hand once "data" turns up, since that chunk
 * ends the walk.
 */
#include "platform/cd/wav_track.h"

#include <algorithm>
#include <string_view>

#include "foundation/bounded_reader.h"

namespace platform {
namespace {

bool IsTag(std::optional<std::span<const uint8_t>> bytes, std::string_view tag) {
  // The four-iterator std::equal compares lengths as well, so a short read matches no tag.
  return bytes && std::equal(bytes->begin(), bytes->end(), tag.begin(), tag.end(),
                             [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
}

std::optional<SoundFormat> ReadFormatChunk(BoundedReader chunk) {
  const uint16_t tag = chunk.U16();
  SoundFormat format;
  format.channels = chunk.U16();
  format.sampleRate = chunk.U32();
  const uint32_t bytesPerSecond = chunk.U32();
  const uint16_t blockAlign = chunk.U16();
  format.bitsPerSample = chunk.U16();
  // The derived fields must agree with the basic ones: 44100 Hz stereo needs a block align of 4
  // and 176400 bytes a second.
  if (!chunk.Ok() || tag != 1 || format.bitsPerSample != 16 ||
      (format.channels != 1 && format.channels != 2) || !format.IsPlayable() ||
      blockAlign != format.BlockAlign() || bytesPerSecond != format.BytesPerSecond()) {
    return std::nullopt;
  }
  return format;
}

}  // namespace

std::optional<WavTrackLayout> ParseWavHead(std::span<const uint8_t> head, uint64_t fileSize) {
  head = head.first(std::min(head.size(), kWavHeadBytes));
  BoundedReader reader(head);
  if (!IsTag(reader.Bytes(4), "RIFF")) {
    return std::nullopt;
  }
  reader.U32();  // the RIFF size: tools write it wrongly often enough to be ignored
  if (!IsTag(reader.Bytes(4), "WAVE")) {
    return std::nullopt;
  }
  std::optional<SoundFormat> format;
  while (reader.Ok()) {
    const auto tag = reader.Bytes(4);
    const uint32_t size = reader.U32();
    if (!reader.Ok()) {
      return std::nullopt;
    }
    if (IsTag(tag, "data")) {
      if (!format) {
        return std::nullopt;
      }
      WavTrackLayout layout{*format, reader.Position(), size};
      const uint64_t present = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
      // Testing size > present first keeps the unsigned subtraction from wrapping. At 176400 bytes
      // a second, 100000 missing bytes pass and 200000 are refused.
      if (size != kWavSizeUnknown && size > present && size - present > format->BytesPerSecond()) {
        return std::nullopt;
      }
      // A size of kWavSizeUnknown skipped the test above and becomes the rest of the file here.
      layout.dataBytes = std::min(layout.dataBytes, present);
      layout.dataBytes -= layout.dataBytes % format->BlockAlign();
      return layout;
    }
    // Chunks are padded to an even size.
    BoundedReader chunk = reader.Sub(size);
    reader.Skip(size % 2);
    if (IsTag(tag, "fmt ")) {
      format = ReadFormatChunk(chunk);
      if (!format) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

}  // namespace platform
