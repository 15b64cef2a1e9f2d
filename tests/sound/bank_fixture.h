// Containers of known tracks for the bank and manager tests, made by the .px writer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/px_writer.h"

namespace sound_test {

// A mono 16-bit PCM track at 44100 Hz holding `frames` copies of `value`.
tools::PxTrackSpec ConstantTrack(uint16_t id, int16_t value, uint32_t frames);

struct ConstantTrackSpec {
  uint16_t id;
  int16_t value;
};

// One ConstantTrack per entry, in order, each of `frames` frames.
std::vector<uint8_t> ConstantContainer(std::span<const ConstantTrackSpec> tracks, uint32_t frames);

}  // namespace sound_test
