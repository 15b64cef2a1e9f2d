// The headless audio sink: mixes only when a test asks, and keeps what it mixed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/headless/virtual_clock.h"
#include "platform/sound_device.h"

namespace platform {

// Stands where the audio callback stands in the real program. Render(frames) mixes that
// many frames on the calling thread (notifications fire inside the call), appends them to
// the kept output and, when a clock is given, moves it on by the frames' duration.
class HeadlessSoundSink {
 public:
  explicit HeadlessSoundSink(VirtualClock* clock = nullptr) : clock_(clock) {}

  SoundDevice& Device() { return device_; }

  // Mixes in blocks of at most `blockFrames` frames, as a callback of that size would.
  void Render(uint32_t frames, uint32_t blockFrames = 1024);

  // Interleaved stereo samples of every Render since the last ClearOutput.
  const std::vector<int16_t>& Output() const { return output_; }
  int16_t Left(size_t frame) const { return output_[frame * kMixChannels]; }
  int16_t Right(size_t frame) const { return output_[frame * kMixChannels + 1]; }
  size_t Frames() const { return output_.size() / kMixChannels; }
  void ClearOutput() { output_.clear(); }

 private:
  SoundDevice device_;
  VirtualClock* clock_;
  std::vector<int16_t> output_;
  uint64_t framesRendered_ = 0;
  uint64_t millisecondsAdvanced_ = 0;
};

}  // namespace platform
