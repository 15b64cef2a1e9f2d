// Voices for the tests that play them on real stream channels over the headless sink: a
// generated voice file, and the mixing of the sink in the program's 50 ms steps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/headless/sound_sink.h"

class TSoundManager;

namespace game_test {

// A sound container of one 16-bit PCM track `id` at 44100 Hz: `seconds` seconds whose
// samples are all `value`.
std::vector<uint8_t> ConstantSound(uint16_t id, uint16_t channels, float seconds, int16_t value);
// A mono voice of one second whose samples are all `value`.
std::vector<uint8_t> ConstantVoice(int16_t value);
// A voice file of its own sample value, so the level of the channel playing it names it.
struct NamedVoice {
  const char* name;
  int16_t value;
};
// The voice of `voices` the stream channel opened last, when it plays it now without having
// been asked to fade (its threads settled first); else empty.
std::string VoiceOpened(TSoundManager& sound, int channel, std::span<const NamedVoice> voices);
// The fade-out asked of the stream channel since it last opened; 0 when none.
float VoiceFadeOut(const TSoundManager& sound, int channel);

// Mixes `frames` frames in steps of 50 ms, the threads settled and the fades moved after
// each; the last step's output.
std::vector<int16_t> MixInSteps(platform::HeadlessSoundSink& sink, TSoundManager& sound,
                                uint32_t frames);

}  // namespace game_test
