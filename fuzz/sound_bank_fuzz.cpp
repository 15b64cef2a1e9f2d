// Loads arbitrary bytes into a bank on the sound device, plays every track it kept and mixes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound_device.h"
#include "sound/sound_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SoundDevice device;
  TDirectSoundDevice handle(&device);
  TSoundBank bank;
  bank.Load(handle, std::span(data, size), 4);
  for (const TBankTrack& track : bank.Tracks()) {
    bank.Play(handle, track.Id, 1.0f, 0.0f, 0);
  }
  std::vector<int16_t> out(256 * platform::kMixChannels);
  device.Mix(out);
  bank.ReclaimFinishedVoices();
  return 0;
}
