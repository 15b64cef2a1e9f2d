// The system sounds 1 to 4 as a small bank container, and the sounds a bank started, for
// the tests of whatever plays system sounds through bank 0.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/sound_manager.h"
#include "tools/px_writer.h"

namespace test_support {

inline std::vector<uint8_t> SystemSoundBank() {
  tools::PxWriter writer;
  for (uint16_t id = 1; id <= 4; ++id) {
    tools::PxTrackSpec track;
    track.id = id;
    track.frames = 64;
    track.data = tools::PcmBytes(std::vector<int16_t>(64, 100));
    writer.AddTrack(track);
  }
  return writer.Finish();
}

// The ids playing in bank 0, in voice order; then the bank stops, so each call reports
// what started since the last.
inline std::vector<int> TakeBankSounds(TSoundManager& sound) {
  std::vector<int> ids;
  for (const TBankVoice& voice : sound.Bank(0)->Voices()) {
    if (voice.Playing) ids.push_back(voice.Id);
  }
  sound.StopBank(0);
  return ids;
}

}  // namespace test_support
