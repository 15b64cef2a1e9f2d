#include "platform/headless/sound_sink.h"

#include <algorithm>
#include <span>

namespace platform {

void HeadlessSoundSink::Render(uint32_t frames, uint32_t blockFrames) {
  blockFrames = std::max<uint32_t>(blockFrames, 1);
  for (uint32_t done = 0; done < frames;) {
    const uint32_t block = std::min(blockFrames, frames - done);
    const size_t start = output_.size();
    output_.resize(start + size_t{block} * kMixChannels);
    device_.Mix(std::span(output_).subspan(start));
    done += block;
    if (clock_ != nullptr) {
      // Whole milliseconds only; the remainder waits for the next block so that the
      // clock never drifts from the frames rendered.
      framesRendered_ += block;
      const uint64_t due = framesRendered_ * 1000 / kMixRate;
      clock_->Advance(static_cast<uint32_t>(due - millisecondsAdvanced_));
      millisecondsAdvanced_ = due;
    }
  }
}

}  // namespace platform
