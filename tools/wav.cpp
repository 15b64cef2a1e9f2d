#include "tools/wav.h"

#include <algorithm>
#include <cstring>

namespace tools {

namespace {

void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void AppendTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

uint32_t Read32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
         (uint32_t{b[at + 3]} << 24);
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
  std::vector<uint8_t> out;
  AppendTag(out, "RIFF");
  Append32(out, static_cast<uint32_t>(36 + s.bytes.size()));
  AppendTag(out, "WAVE");
  AppendTag(out, "fmt ");
  Append32(out, 16);
  Append16(out, 1);
  Append16(out, s.channels);
  Append32(out, s.sampleRate);
  Append32(out, s.sampleRate * block);
  Append16(out, block);
  Append16(out, s.bitsPerSample);
  AppendTag(out, "data");
  Append32(out, static_cast<uint32_t>(s.bytes.size()));
  out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  if (s.bytes.size() % 2 != 0) out.push_back(0);
  return out;
}

std::optional<WavSound> ReadWav(std::span<const uint8_t> file) {
  if (file.size() < 12 || !TagAt(file, 0, "RIFF") || !TagAt(file, 8, "WAVE")) {
    return std::nullopt;
  }
  WavSound sound;
  bool haveFormat = false;
  for (uint64_t at = 12; at + 8 <= file.size();) {
    const uint64_t size = Read32(file, at + 4);
    const uint64_t body = at + 8;
    const uint64_t held = std::min<uint64_t>(size, file.size() - body);
    if (TagAt(file, at, "fmt ") && held >= 16) {
      if (Read16(file, body) != 1) return std::nullopt;
      sound.channels = Read16(file, body + 2);
      sound.sampleRate = Read32(file, body + 4);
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
