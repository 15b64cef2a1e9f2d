// Loads arbitrary bytes into a bank on the sound device, plays every track it kept and mixes.
// The bank holds 256 KiB rather than the game's 512 MiB: heads may claim a device buffer of
// silence each, and filling it would make each input slow; the limit takes the same paths
// (it is checked before anything is allocated), and its own cap is left to the unit tests.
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
  bank.Load(handle, std::span(data, size), 4, uint64_t{256} << 10);
  for (const TBankTrack& track : bank.Tracks()) {
    bank.Play(handle, track.Id, 1.0f, 0.0f, 0);
  }
  std::vector<int16_t> out(256 * platform::kMixChannels);
  device.Mix(out);
  bank.ReclaimFinishedVoices();
  return 0;
}
