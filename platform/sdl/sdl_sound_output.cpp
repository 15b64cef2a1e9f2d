#include "platform/sdl/sdl_sound_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace platform {

std::unique_ptr<SdlSoundOutput> SdlSoundOutput::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return nullptr;
  }
  std::unique_ptr<SdlSoundOutput> output(new SdlSoundOutput());
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kMixRate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(kMixChannels);
  want.samples = static_cast<Uint16>(kOutputPeriodFrames);
  want.callback = &SdlSoundOutput::Callback;
  want.userdata = output.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts if the hardware wants another format.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  output->deviceId_ = id;
  SDL_PauseAudioDevice(id, 0);
  return output;
}

SdlSoundOutput::~SdlSoundOutput() {
  if (deviceId_ != 0) {
    // Closing waits for a running callback, so the mixer is idle before the device goes.
    SDL_CloseAudioDevice(deviceId_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

uint64_t SdlSoundOutput::FramesMixed() const { return framesMixed_.load(); }

void SdlSoundOutput::Callback(void* self, uint8_t* stream, int length) {
  auto* output = static_cast<SdlSoundOutput*>(self);
  const size_t samples = static_cast<size_t>(length) / sizeof(int16_t);
  // SDL's stream is byte-addressed; mix into an aligned block and copy.
  constexpr size_t kBlockSamples = 1024 * kMixChannels;
  int16_t block[kBlockSamples];
  for (size_t done = 0; done < samples;) {
    const size_t n = std::min(kBlockSamples, samples - done);
    output->device_.Mix(std::span(block, n));
    std::memcpy(stream + done * sizeof(int16_t), block, n * sizeof(int16_t));
    done += n;
  }
  output->framesMixed_.fetch_add(samples / kMixChannels);
}

}  // namespace platform
