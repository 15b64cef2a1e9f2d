#include "tools/wav.h"

#include <algorithm>
#include <cstring>

#include "foundation/savable.h"
#include "tools/little_endian.h"

namespace tools {

namespace {

using savable::GetU32;

void PutTag(std::vector<uint8_t>& out, size_t at, const char* tag) {
  std::memcpy(out.data() + at, tag, 4);
}

uint16_t Read16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
bool TagAt(std::span<const uint8_t> b, size_t at, const char* tag) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

std::vector<uint8_t> WriteWav(const WavSound& s) {
  const uint32_t block = uint32_t{s.channels} * s.bitsPerSample / 8;
  const auto dataBytes = static_cast<uint32_t>(s.bytes.size());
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
  if (file.size() < 12 || !TagAt(file, 0, "RIFF") || !TagAt(file, 8, "WAVE")) {
    return std::nullopt;
  }
  WavSound sound;
  bool haveFormat = false;
  for (uint64_t at = 12; at + 8 <= file.size();) {
    const uint64_t size = GetU32(file, at + 4);
    const uint64_t body = at + 8;
    const uint64_t held = std::min<uint64_t>(size, file.size() - body);
    if (TagAt(file, at, "fmt ") && held >= 16) {
      if (Read16(file, body) != 1) return std::nullopt;
      sound.channels = Read16(file, body + 2);
      sound.sampleRate = GetU32(file, body + 4);
      sound.bitsPerSample = Read16(file, body + 14);
      haveFormat = true;
    } else if (TagAt(file, at, "data") && haveFormat) {
      const bool usable = (sound.channels == 1 || sound.channels == 2) &&
                          (sound.bitsPerSample == 8 || sound.bitsPerSample == 16);
      if (!usable) return std::nullopt;
      const uint64_t block = uint64_t{sound.channels} * sound.bitsPerSample / 8;
      sound.bytes.assign(file.begin() + body, file.begin() + body + held / block * block);
      return sound;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

std::vector<int16_t> WavSamples16(const WavSound& s) {
  std::vector<int16_t> out;
  if (s.bitsPerSample == 8) {
    for (uint8_t b : s.bytes) out.push_back(static_cast<int16_t>((b - 128) * 256));
  } else {
    for (size_t i = 0; i + 1 < s.bytes.size(); i += 2)
      out.push_back(static_cast<int16_t>(Read16(s.bytes, i)));
  }
  return out;
}

}  // namespace tools
