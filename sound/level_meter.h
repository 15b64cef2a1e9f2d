// The loudness of one stream segment, window by window, read by the lip sync of the voices.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A stream channel with a level rate keeps one meter per segment. The fill step measures a
// segment when it has filled it; the main thread reads the window that is playing now.
class TLevelMeter {
 public:
  // Windows of sampleRate / levelRate frames (at least one frame) over a segment of
  // `framesPerSegment` frames; the last window may be shorter.
  void Setup(int channels, uint32_t sampleRate, uint32_t levelRate, uint32_t framesPerSegment);

  // Measures the segment's interleaved signed 16-bit samples: for each window and channel
  // the root mean square of s / 32768. Frames past the segment's length are ignored; a
  // segment shorter than the meter leaves the windows it does not reach at 0.
  void Measure(std::span<const int16_t> samples);

  // The level `elapsedMilliseconds` after the segment began to play: the window that time
  // falls in (the last one when later), of channel `which` when 0 <= which < Channels,
  // else the mean of the channels. 0 for a meter that was never set up.
  float Read(uint32_t elapsedMilliseconds, uint32_t sampleRate, int which) const;

  int Channels() const { return channels_; }
  int Window() const { return window_; }
  int Count() const { return count_; }
  // Level k of channel c.
  float Level(int k, int c) const { return levels_[static_cast<size_t>(k) * channels_ + c]; }

 private:
  int channels_ = 0;
  int window_ = 0;
  int count_ = 0;
  std::vector<float> levels_;
};
