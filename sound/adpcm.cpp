/*
 * Turns ADPCM blocks into interleaved 16-bit samples. DecodeFrom walks groups of one block per
 * channel, and DecodeBlock writes each channel to its own places in the output. Each channel's
 * last value stays in state_ between blocks and calls, so the data must be decoded in order.
 */
#include "sound/adpcm.h"

#include <algorithm>

namespace sound {

namespace {

int ClampSample(int v) { return std::clamp(v, -32768, 32767); }

}  // namespace

void AdpcmDecoder::DecodeBlock(std::span<const uint8_t, kAdpcmBlockBytes> block, size_t first,
                               size_t frames, size_t channel, int16_t* out) {
  const unsigned header = block[0] | (unsigned{block[1]} << 8);
  const int magnitude = static_cast<int>(header & 0xFF);
  const int exponent = static_cast<int>((header >> 8) & 0x7);
  const bool subtract = (header >> 11) & 1;
  const int shift = static_cast<int>(header >> 12);
  int v = state_[channel];
  // The header's jump applies once, at the block's start; resuming mid-block continues from state_
  // alone.
  if (first == 0) {
    const int jump = magnitude << (exponent + 1);
    v = ClampSample(subtract ? v - jump : v + jump);
  }
  const size_t stride = state_.size();
  for (size_t k = first; k < first + frames; ++k) {
    const uint8_t byte = block[2 + k / 2];
    const int code = (k % 2 == 0) ? byte >> 4 : byte & 0xF;
    // Codes are signed four-bit steps, high nibble first: 9 becomes -7, which with shift 3 lowers
    // v by 56.
    const int t = code >= 8 ? code - 16 : code;
    v = ClampSample(v + t * (1 << shift));
    out[(k - first) * stride] = static_cast<int16_t>(v);
  }
  state_[channel] = v;
}

size_t AdpcmDecoder::DecodeFrom(std::span<const uint8_t> data, size_t skip, size_t frames,
                                std::span<int16_t> out) {
  const size_t channels = state_.size();
  if (channels == 0 || skip >= kAdpcmFramesPerBlock) {
    return 0;
  }
  frames = std::min(frames, out.size() / channels);
  const size_t groupBytes = kAdpcmBlockBytes * channels;
  size_t done = 0;
  // An incomplete last group is not decoded, so the count returned can be below frames.
  for (size_t at = 0; done < frames && data.size() - at >= groupBytes; at += groupBytes) {
    const size_t first = at == 0 ? skip : 0;
    const size_t n = std::min(kAdpcmFramesPerBlock - first, frames - done);
    for (size_t c = 0; c < channels; ++c) {
      const auto block = data.subspan(at + c * kAdpcmBlockBytes).first<kAdpcmBlockBytes>();
      DecodeBlock(block, first, n, c, out.data() + done * channels + c);
    }
    done += n;
  }
  return done;
}

}  // namespace sound
