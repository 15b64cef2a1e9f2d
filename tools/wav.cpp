/*
 * Turns PCM sample bytes into a RIFF WAVE file and back, and widens stored samples to 16 bits. The
 * writer puts a fixed 44-byte header before the bytes as given, while the reader walks the chunks,
 * takes the format from "fmt " and finishes at the first "data" chunk after it. WavSound carries
 * the raw bytes together with their format, which WavSamples16 needs to choose its conversion.
 */
#include "tools/wav.h"

#include <algorithm>
#include <cstring>

#include "foundation/bounded_reader.h"
#include "foundation/chunk_tag.h"
#include "tools/little_endian.h"

namespace tools {

namespace {

void PutTag(std::vector<uint8_t>& out, size_t at, const char* tag) {
  std::memcpy(out.data() + at, tag, 4);
}

}  // namespace

std::vector<uint8_t> WriteWav(const WavSound& s) {
  const uint32_t block = uint32_t{s.channels} * s.bitsPerSample / 8;
  const auto dataBytes = static_cast<uint32_t>(s.bytes.size());
  // Odd data gets one zero pad byte that the RIFF size counts and the data size does not: 3 bytes
  // give a 48-byte file, RIFF size 40, data size 3.
  std::vector<uint8_t> out(44 + s.bytes.size() + s.bytes.size() % 2, 0);
  PutTag(out, 0, "RIFF");
  SetU32(out, 4, static_cast<uint32_t>(out.size() - 8));
  PutTag(out, 8, "WAVE");
  PutTag(out, 12, "fmt ");
  SetU32(out, 16, 16);
  SetU16(out, 20, 1);
  SetU16(out, 22, s.channels);
  SetU32(out, 24, s.sampleRate);
  SetU32(out, 28, s.sampleRate * block);
  SetU16(out, 32, static_cast<uint16_t>(block));
  SetU16(out, 34, s.bitsPerSample);
  PutTag(out, 36, "data");
  SetU32(out, 40, dataBytes);
  std::copy(s.bytes.begin(), s.bytes.end(), out.begin() + 44);
  return out;
}

std::optional<WavSound> ReadWav(std::span<const uint8_t> file) {
  BoundedReader reader(file);
  const uint32_t riff = reader.U32();
  reader.U32();  // the RIFF size: the chunks are walked to the end of the file instead
  if (!reader.Ok() || riff != ChunkTag("RIFF") || reader.U32() != ChunkTag("WAVE")) {
    return std::nullopt;
  }
  WavSound sound;
  bool haveFormat = false;
  while (reader.Remaining() >= 8) {
    const uint32_t tag = reader.U32();
    const uint64_t size = reader.U32();
    // A chunk cut off by the end of the file keeps what is there.
    BoundedReader body =
        reader.Sub(static_cast<size_t>(std::min<uint64_t>(size, reader.Remaining())));
    if (tag == ChunkTag("fmt ") && body.Remaining() >= 16) {
      if (body.U16() != 1) return std::nullopt;
      sound.channels = body.U16();
      sound.sampleRate = body.U32();
      body.Skip(6);
      sound.bitsPerSample = body.U16();
      haveFormat = true;
    } else if (tag == ChunkTag("data") && haveFormat) {
      const bool usable = (sound.channels == 1 || sound.channels == 2) &&
                          (sound.bitsPerSample == 8 || sound.bitsPerSample == 16);
      if (!usable) return std::nullopt;
      const uint64_t block = uint64_t{sound.channels} * sound.bitsPerSample / 8;
      // The check above keeps block from being 0. In 16-bit stereo block is 4, so 10 remaining
      // bytes are cut to 8.
      const auto bytes = body.Bytes(static_cast<size_t>(body.Remaining() / block * block));
      sound.bytes.assign(bytes->begin(), bytes->end());
      return sound;
    }
    // Chunks are padded to even length; without this the tag after an odd chunk would be read one
    // byte early.
    reader.Skip(size & 1);
  }
  return std::nullopt;
}

std::vector<int16_t> WavSamples16(const WavSound& s) {
  std::vector<int16_t> out;
  if (s.bitsPerSample == 8) {
    // 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (uint8_t b : s.bytes) out.push_back(static_cast<int16_t>((b - 128) * 256));
  } else {
    BoundedReader samples(s.bytes);
    while (samples.Remaining() >= 2) out.push_back(samples.I16());
  }
  return out;
}

}  // namespace tools
