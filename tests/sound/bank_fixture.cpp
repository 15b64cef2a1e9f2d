/*
 * Builds .px containers in memory whose tracks each hold one repeated sample value.
 */
#include "sound/bank_fixture.h"

namespace sound_test {

tools::PxTrackSpec ConstantTrack(uint16_t id, int16_t value, uint32_t frames) {
  const std::vector<int16_t> samples(frames, value);
  // Rate and channel count are left at the defaults of PxTrackSpec, which must stay mono at 44100
  // Hz.
  tools::PxTrackSpec track;
  track.id = id;
  track.frames = frames;
  track.data = tools::PcmBytes(samples);
  return track;
}

std::vector<uint8_t> ConstantContainer(std::span<const ConstantTrackSpec> tracks, uint32_t frames) {
  tools::PxWriter writer;
  for (const ConstantTrackSpec& t : tracks) {
    writer.AddTrack(ConstantTrack(t.id, t.value, frames));
  }
  return writer.Finish();
}

}  // namespace sound_test
