/*
 * Computes loudness per window and channel from 16-bit samples and looks it up by playing time.
 * Setup fixes the window length and sizes levels_, Measure overwrites that table, and Read turns
 * milliseconds into a window index. Before Setup, Measure returns at once and Read gives 0.
 */
#include "sound/level_meter.h"

#include <algorithm>
#include <cmath>

void TLevelMeter::Setup(int channels, uint32_t sampleRate, uint32_t levelRate,
                        uint32_t framesPerSegment) {
  channels_ = std::max(channels, 0);
  // A level rate above the sample rate would give empty windows and a division by zero.
  window_ = static_cast<int>(std::max<uint32_t>(levelRate == 0 ? 0 : sampleRate / levelRate, 1));
  // Rounded up, so a partial last window counts: 1000 frames in windows of 300 make 4.
  count_ = static_cast<int>((uint64_t{framesPerSegment} + window_ - 1) / window_);
  levels_.assign(static_cast<size_t>(count_) * channels_, 0.0f);
}

void TLevelMeter::Measure(std::span<const int16_t> samples) {
  if (channels_ == 0) {
    return;
  }
  std::fill(levels_.begin(), levels_.end(), 0.0f);
  const size_t frames = std::min(samples.size() / channels_, static_cast<size_t>(count_) * window_);
  constexpr float kScale = 1.0f / 32768.0f;
  for (size_t first = 0, k = 0; first < frames; first += window_, ++k) {
    const size_t last = std::min(first + window_, frames);
    for (int c = 0; c < channels_; ++c) {
      float sum = 0.0f;
      for (size_t f = first; f < last; ++f) {
        const float s = samples[f * channels_ + c] * kScale;
        sum += s * s;
      }
      // Divided by the frames really summed, so a short last window does not read as quieter.
      levels_[k * channels_ + c] = std::sqrt(sum / static_cast<float>(last - first));
    }
  }
}

float TLevelMeter::Read(uint32_t elapsedMilliseconds, uint32_t sampleRate, int which) const {
  if (count_ == 0 || channels_ == 0 || sampleRate == 0) {
    return 0.0f;
  }
  const float windowMilliseconds = static_cast<float>(window_) * 1000.0f / sampleRate;
  const float position = static_cast<float>(elapsedMilliseconds) / windowMilliseconds;
  // Compared before the cast, since a float too large for int has no defined conversion. With 10
  // ms windows, 25 ms is position 2.5, window 2.
  const int k =
      position >= static_cast<float>(count_ - 1) ? count_ - 1 : static_cast<int>(position);
  if (which >= 0 && which < channels_) {
    return Level(k, which);
  }
  float sum = 0.0f;
  for (int c = 0; c < channels_; ++c) {
    sum += Level(k, c);
  }
  return sum / static_cast<float>(channels_);
}
