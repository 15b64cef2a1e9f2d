// The containers' 4-bit ADPCM: blocks of 28 frames, decoded with a running sample per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sound {

inline constexpr size_t kAdpcmFramesPerBlock = 28;
inline constexpr size_t kAdpcmBlockBytes = 16;

// Bytes of the block groups that hold `frames` frames (a partial group counts whole).
constexpr uint64_t AdpcmBytesForFrames(uint64_t frames, uint32_t channels) {
  return (frames + kAdpcmFramesPerBlock - 1) / kAdpcmFramesPerBlock * kAdpcmBlockBytes * channels;
}

// Decodes one track's ADPCM. A group of 28 frames is one 16-byte block per channel (channel
// 0 first); a block is a 16-bit header (magnitude bits 0-7, exponent 8-10, sign 11, shift
// 12-15) and 28 signed 4-bit codes, high nibble first. Each channel's running sample
// carries from block to block and from call to call until Reset.
class AdpcmDecoder {
 public:
  explicit AdpcmDecoder(uint32_t channels) : state_(channels, 0) {}

  // Decodes up to `frames` frames into `out` (interleaved, frames x channels samples) from
  // `data`, which must begin at a block group. Stops early at the first group the data
  // does not hold whole, or when `out` is full; returns the frames decoded.
  size_t Decode(std::span<const uint8_t> data, size_t frames, std::span<int16_t> out) {
    return DecodeFrom(data, 0, frames, out);
  }
  // The same, going on inside the first group: its first `skip` frames (below 28) were
  // decoded by the call before, which left the running sample after them, so the group's
  // header is not applied again and decoding resumes at code `skip`.
  size_t DecodeFrom(std::span<const uint8_t> data, size_t skip, size_t frames,
                    std::span<int16_t> out);
  void Reset() { std::fill(state_.begin(), state_.end(), 0); }
  std::span<const int> State() const { return state_; }
  uint32_t Channels() const { return static_cast<uint32_t>(state_.size()); }

 private:
  void DecodeBlock(std::span<const uint8_t, kAdpcmBlockBytes> block, size_t first, size_t frames,
                   size_t channel, int16_t* out);

  std::vector<int> state_;
};

}  // namespace sound
