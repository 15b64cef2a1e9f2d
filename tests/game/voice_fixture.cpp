// The voice fixture's file and mixing.
#include "game/voice_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/sync.h"
#include "sound/sound_manager.h"
#include "tools/px_writer.h"

namespace game_test {

namespace {
// 2205 frames at 44100 Hz last exactly 0.05 seconds, so this and kStepSeconds must change
// together, or the fades run at another pace than the mixed sound.
constexpr uint32_t kStepFrames = 2205;
constexpr float kStepSeconds = 0.05f;
constexpr uint32_t kSettleMilliseconds = 120000;
}  // namespace

std::vector<uint8_t> ConstantSound(uint16_t id, uint16_t channels, float seconds, int16_t value) {
  const auto frames = static_cast<size_t>(44100.0f * seconds);
  const std::vector<int16_t> samples(frames * channels, value);
  auto track = tools::TrackFromSamples(id, 0, channels, 44100, samples);
  EXPECT_TRUE(track.has_value());
  tools::PxWriter writer;
  // A failed EXPECT does not stop the function, so the track is tested again before it is
  // dereferenced.
  if (track) writer.AddTrack(*track);
  return writer.Finish();
}

std::vector<uint8_t> ConstantVoice(int16_t value) { return ConstantSound(1, 1, 1.0f, value); }

std::string VoiceOpened(TSoundManager& sound, int channel, std::span<const NamedVoice> voices) {
  EXPECT_TRUE(platform::WaitForQuiescence(kSettleMilliseconds));
  // A missing channel also gives 0 here and goes on to the level check.
  if (VoiceFadeOut(sound, channel) != 0.0f) return {};
  // A constant signal's level is its value over full scale; the fades have not moved.
  const float level = sound.GetStreamLevel(channel, 0);
  for (const NamedVoice& voice : voices) {
    // The sign is lost, so 8000 and -8000 look alike and the first match wins. 1000 gives about
    // 0.031 and 2000 about 0.061; magnitudes need to lie more than about 328 apart to stay
    // distinct.
    if (std::abs(level - std::abs(voice.value) / 32768.0f) < 0.005f) return voice.name;
  }
  return {};
}

float VoiceFadeOut(const TSoundManager& sound, int channel) {
  const TStreamChannel* stream = sound.Channel(channel);
  return stream != nullptr ? stream->FadeOutSeconds() : 0.0f;
}

std::vector<int16_t> MixInSteps(platform::HeadlessSoundSink& sink, TSoundManager& sound,
                                uint32_t frames) {
  std::vector<int16_t> last;
  // A partial step is rounded up: 4410 frames take two steps, 4411 take three, and 0 returns an
  // empty vector.
  for (uint32_t done = 0; done < frames; done += kStepFrames) {
    EXPECT_TRUE(platform::WaitForQuiescence(kSettleMilliseconds));
    // Cleared before each render so that the output copied below holds this step alone.
    sink.ClearOutput();
    sink.Render(kStepFrames);
    EXPECT_TRUE(platform::WaitForQuiescence(kSettleMilliseconds));
    sound.Update(kStepSeconds);  // the program's 50 ms sound timer moves the fades
    last.assign(sink.Output().begin(), sink.Output().end());
  }
  return last;
}

}  // namespace game_test
