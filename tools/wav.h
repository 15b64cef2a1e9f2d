// RIFF WAVE files of PCM samples, read and written by the data tool.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tools {

struct WavSound {
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> bytes;  // the data chunk: little-endian samples, interleaved
};

std::vector<uint8_t> WriteWav(const WavSound& sound);
// Null unless the file is PCM (format tag 1) of 8 or 16 bits with 1 or 2 channels; a data
// chunk that runs past the file is cut to whole frames of what is there.
std::optional<WavSound> ReadWav(std::span<const uint8_t> file);
// The samples as signed 16-bit (8-bit samples are centred on 0x80 and shifted up).
std::vector<int16_t> WavSamples16(const WavSound& sound);

}  // namespace tools
