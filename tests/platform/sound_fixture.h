// Buffers with known samples for the sound device's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/sound_device.h"

namespace sound_test {

// A buffer of the given kind and format holding exactly `bytes`, written through a lock.
std::unique_ptr<platform::SoundBuffer> BufferOf(platform::SoundDevice& device,
                                                platform::SoundBufferKind kind,
                                                const platform::SoundFormat& format,
                                                std::span<const uint8_t> bytes);

// 16-bit samples (interleaved when stereo) in a static buffer at `rate`.
std::unique_ptr<platform::SoundBuffer> Pcm16Buffer(
    platform::SoundDevice& device, std::span<const int16_t> samples, uint16_t channels,
    uint32_t rate = 44100, platform::SoundBufferKind kind = platform::SoundBufferKind::kStatic);

std::vector<int16_t> Constant(size_t count, int16_t value);

}  // namespace sound_test
