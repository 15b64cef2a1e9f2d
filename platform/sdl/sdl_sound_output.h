// The real audio sink: an SDL2 audio device whose callback pulls from the sound device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sound_device.h"

namespace platform {

// Opens the default output at 44100 Hz stereo s16 with callbacks of at most 1024 frames.
// Open returns null when no device can be opened: the engine then runs without sound.
class SdlSoundOutput {
 public:
  static std::unique_ptr<SdlSoundOutput> Open();
  ~SdlSoundOutput();
  SdlSoundOutput(const SdlSoundOutput&) = delete;
  SdlSoundOutput& operator=(const SdlSoundOutput&) = delete;

  SoundDevice& Device() { return device_; }
  // Frames handed to the system so far (read from any thread).
  uint64_t FramesMixed() const;

 private:
  SdlSoundOutput() = default;
  static void Callback(void* self, uint8_t* stream, int length);

  SoundDevice device_;
  uint32_t deviceId_ = 0;
  std::atomic<uint64_t> framesMixed_{0};
};

}  // namespace platform
