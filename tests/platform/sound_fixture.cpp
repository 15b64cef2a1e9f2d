/*
 * Builds sound buffers with known contents by creating one on the device, copying the bytes in
 * through a lock and unlocking it to hand them to the mixer. The 16-bit helper turns samples into
 * bytes and goes through the same path.
 */
#include "platform/sound_fixture.h"

#include <algorithm>
#include <cstring>

namespace sound_test {

std::unique_ptr<platform::SoundBuffer> BufferOf(platform::SoundDevice& device,
                                                platform::SoundBufferKind kind,
                                                const platform::SoundFormat& format,
                                                std::span<const uint8_t> bytes) {
  auto buffer = device.CreateBuffer({kind, static_cast<uint32_t>(bytes.size()), format});
  if (buffer == nullptr) {
    return nullptr;
  }
  // Locking from offset 0 for the full length never wraps, so the first part covers all bytes.
  auto lock = buffer->Lock(0, static_cast<uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), lock->First().begin());
  buffer->Unlock(std::move(*lock));
  return buffer;
}

std::unique_ptr<platform::SoundBuffer> Pcm16Buffer(platform::SoundDevice& device,
                                                   std::span<const int16_t> samples,
                                                   uint16_t channels, uint32_t rate,
                                                   platform::SoundBufferKind kind) {
  // Two bytes a sample, copied in the machine's own byte order.
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return BufferOf(device, kind, {channels, rate, 16}, bytes);
}

std::vector<int16_t> Constant(size_t count, int16_t value) {
  return std::vector<int16_t>(count, value);
}

}  // namespace sound_test
