// The engine's handles on the sound device and its buffers: empty handles do nothing, and a
// call the device refuses ends in the critical sound error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "foundation/errors.h"
#include "platform/sound_device.h"

namespace sound {

// Throws `TBrantisError::TBrantisCriticalError`: the device refused a call the engine cannot
// go on without.
[[noreturn]] void ThrowCriticalSoundError();

// Writes the message of the critical sound error to stderr and ends the process with
// kCriticalSoundExitCode. The engine catches the error at the entry of every thread that
// touches sound and at the event loop, and comes here.
inline constexpr int kCriticalSoundExitCode = 3;
[[noreturn]] void EndOnCriticalSoundError();

// Runs `work`; a critical sound error raised inside it ends the program.
template <class Work>
void RunEndingOnCriticalSoundError(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const TBrantisError::TBrantisCriticalError&) {
    EndOnCriticalSoundError();
  }
}

}  // namespace sound

// One buffer of the device (primary, streaming, static or a duplicate), or none. Every
// operation on an empty handle does nothing and reads 0.
class TSoundBuffer {
 public:
  TSoundBuffer() = default;
  explicit TSoundBuffer(std::unique_ptr<platform::SoundBuffer> buffer)
      : buffer_(std::move(buffer)) {}

  bool IsEmpty() const { return buffer_ == nullptr; }
  const platform::SoundBuffer* Get() const { return buffer_.get(); }
  void Release() { buffer_.reset(); }
  uint32_t Bytes() const { return buffer_ ? buffer_->Bytes() : 0; }

  // Holds `bytes` bytes from `offset` for writing, in at most two parts (the region may
  // wrap); null on an empty handle. A region the device refuses is a critical error.
  std::optional<platform::SoundBufferLock> Lock(uint32_t offset, uint32_t bytes);
  // Hands the written region back; a region the device refuses is a critical error.
  void Unlock(platform::SoundBufferLock&& lock);

  // Copies `source` into the buffer from `offset`, in locked pieces of at most `piece`
  // bytes (0 = one piece), yielding after each so that the mixer and the stream threads
  // are not held up by a long copy.
  void Write(uint32_t offset, std::span<const uint8_t> source, uint32_t piece);

  void Play(bool looping);
  void Stop();
  void SetPosition(uint32_t byteOffset);
  uint32_t Position() const;
  platform::SoundStatus GetStatus() const;
  void SetVolume(int32_t hundredthsOfDb);
  // A linear gain and decibels through the volume mapping of the sound subsystem.
  void SetVolumeLinear(float gain);
  void SetVolumeDecibels(float decibels);
  void SetPan(int32_t hundredthsOfDb);
  int32_t Volume() const;
  int32_t Pan() const;
  void SetNotifications(std::span<const platform::SoundNotification> notifications);

 private:
  std::unique_ptr<platform::SoundBuffer> buffer_;
};

// The device the engine plays through, or none (the silent mode when no output exists).
class TDirectSoundDevice {
 public:
  TDirectSoundDevice() = default;
  explicit TDirectSoundDevice(platform::SoundDevice* device) : device_(device) {}

  bool HasDevice() const { return device_ != nullptr; }
  // Empty when there is no device or it refuses the description.
  TSoundBuffer CreateBuffer(const platform::SoundBufferDescription& description);
  // Empty when there is no device or no original.
  TSoundBuffer DuplicateBuffer(const TSoundBuffer& original);
  // The format asked of the output; a refused format is a critical error.
  void SetPrimaryFormat(const platform::SoundFormat& format);

 private:
  platform::SoundDevice* device_ = nullptr;
};
