/*
 * Passes buffer and device operations on to the platform objects behind the handles and skips them
 * when a handle is empty. Calls whose result can tell of a refusal go through Require, which
 * throws the critical sound error; a buffer that cannot be created comes back as an empty handle
 * instead. Write is built on Lock and Unlock and copies one locked piece at a time.
 */
#include "sound/sound_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sound/volume.h"

namespace sound {

void ThrowCriticalSoundError() { throw TBrantisError::TBrantisCriticalError(); }

void EndOnCriticalSoundError() {
  std::fputs("The sound device failed; the program cannot go on and ends now.\n", stderr);
  std::fflush(stderr);
  // _Exit runs no destructors and no atexit handlers, so nothing here waits for sound threads that
  // are still running.
  std::_Exit(kCriticalSoundExitCode);
}

}  // namespace sound

namespace {

void Require(bool accepted) {
  if (!accepted) {
    sound::ThrowCriticalSoundError();
  }
}

}  // namespace

std::optional<platform::SoundBufferLock> TSoundBuffer::Lock(uint32_t offset, uint32_t bytes) {
  if (!buffer_) {
    return std::nullopt;
  }
  std::optional<platform::SoundBufferLock> lock = buffer_->Lock(offset, bytes);
  // After this check an empty result can mean just one thing to the caller: the handle has no
  // buffer.
  Require(lock.has_value());
  return lock;
}

void TSoundBuffer::Unlock(platform::SoundBufferLock&& lock) {
  if (buffer_) {
    Require(buffer_->Unlock(std::move(lock)));
  }
}

void TSoundBuffer::Write(uint32_t offset, std::span<const uint8_t> source, uint32_t piece) {
  if (!buffer_ || source.empty()) {
    return;
  }
  // A step of 0 would keep the loop from advancing, so 0 becomes the whole source. With 10000
  // bytes and a piece of 4096 the parts are 4096, 4096 and 1808 bytes.
  const size_t step = piece == 0 ? source.size() : piece;
  // Pieces after the first wrap round the ring as the lock does.
  uint32_t at = offset;
  for (size_t done = 0; done < source.size(); done += step) {
    const std::span<const uint8_t> part =
        source.subspan(done, std::min(step, source.size() - done));
    std::optional<platform::SoundBufferLock> lock = Lock(at, static_cast<uint32_t>(part.size()));
    const std::span<uint8_t> first = lock->First();
    // std::copy_n, as a part that does not wrap leaves the second piece empty (and null).
    std::copy_n(part.data(), first.size(), first.data());
    std::copy_n(part.data() + first.size(), lock->Second().size(), lock->Second().data());
    Unlock(std::move(*lock));
    // The sum is taken in 64 bits so that it cannot overflow before the wrap. In a buffer of
    // 0x8000 bytes, a part of 0x2000 written at 0x7000 leaves the next one at 0x1000.
    at = static_cast<uint32_t>((uint64_t{at} + part.size()) % buffer_->Bytes());
    std::this_thread::yield();
  }
}

void TSoundBuffer::Play(bool looping) {
  if (buffer_) {
    buffer_->Play(looping);
  }
}

void TSoundBuffer::Stop() {
  if (buffer_) {
    buffer_->Stop();
  }
}

void TSoundBuffer::SetPosition(uint32_t byteOffset) {
  if (buffer_) {
    Require(buffer_->SetPosition(byteOffset));
  }
}

uint32_t TSoundBuffer::Position() const { return buffer_ ? buffer_->Position() : 0; }

platform::SoundStatus TSoundBuffer::GetStatus() const {
  return buffer_ ? buffer_->Status() : platform::SoundStatus{};
}

void TSoundBuffer::SetVolume(int32_t hundredthsOfDb) {
  if (buffer_) {
    Require(buffer_->SetVolume(hundredthsOfDb));
  }
}

void TSoundBuffer::SetVolumeLinear(float gain) { SetVolume(sound::LinearVolumeToHundredths(gain)); }

void TSoundBuffer::SetVolumeDecibels(float decibels) {
  SetVolume(sound::DecibelsToHundredths(decibels));
}

void TSoundBuffer::SetPan(int32_t hundredthsOfDb) {
  if (buffer_) {
    Require(buffer_->SetPan(hundredthsOfDb));
  }
}

int32_t TSoundBuffer::Volume() const { return buffer_ ? buffer_->Volume() : 0; }

int32_t TSoundBuffer::Pan() const { return buffer_ ? buffer_->Pan() : 0; }

void TSoundBuffer::SetNotifications(std::span<const platform::SoundNotification> notifications) {
  if (buffer_) {
    Require(buffer_->SetNotifications(notifications));
  }
}

TSoundBuffer TDirectSoundDevice::CreateBuffer(const platform::SoundBufferDescription& description) {
  return TSoundBuffer(device_ ? device_->CreateBuffer(description) : nullptr);
}

TSoundBuffer TDirectSoundDevice::DuplicateBuffer(const TSoundBuffer& original) {
  if (!device_ || original.IsEmpty()) {
    return TSoundBuffer();
  }
  return TSoundBuffer(device_->DuplicateBuffer(*original.Get()));
}

void TDirectSoundDevice::SetPrimaryFormat(const platform::SoundFormat& format) {
  if (device_) {
    Require(device_->SetPrimaryFormat(format));
  }
}
