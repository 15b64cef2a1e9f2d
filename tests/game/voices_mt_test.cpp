// Message voices on real stream channels (their read and fill threads) over the headless
// sound sink: the two voice channels alternate and the old voice fades out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "game/voice_fixture.h"
#include "game/voices.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "sound/sound_manager.h"
#include "tools/pk_writer.h"

namespace {

using game_test::ConstantVoice;

class VoiceStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    ResetVoices();
    folder.Write(
        "voice/voice.pk",
        tools::WritePk({{"a01.px", ConstantVoice(8000)}, {"b01.px", ConstantVoice(-8000)}}).bytes);
    sound.Start(&sink.Device(), 2, 1, false, platform::SoundFormat{2, 44100, 16}, 0, true, &clock);
    for (int channel : {0, 1}) sound.OpenChannel(channel, 44100, 1, 30, 4, 8);
  }
  void TearDown() override {
    sound.Shutdown();
    ResetVoices();
    ResetFileSystem();
  }
  std::vector<int16_t> Play(uint32_t frames) { return game_test::MixInSteps(sink, sound, frames); }

  TempFolder folder;
  platform::VirtualClock clock;
  platform::HeadlessSoundSink sink{&clock};
  TSoundManager sound;
  TSettings settings{false};
};

TEST_F(VoiceStreams, TwoVoicedMessagesPlayOnChannelsOneThenZero) {
  ResetVoiceStream();
  PlayMessageVoice(sound, settings, nullptr, "a01");
  ASSERT_EQ(gVoiceState.MessageHasVoice, 1);
  const auto first = Play(4410);
  EXPECT_TRUE(sound.IsStreamActive(1));
  EXPECT_FALSE(sound.IsStreamActive(0));
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int16_t s) { return s > 0; }));

  PlayMessageVoice(sound, settings, nullptr, "b01");
  EXPECT_EQ(CurrentVoiceStream(), 0);
  EXPECT_EQ(gVoiceState.LipSyncName, "b01.px");
  // After the 0.3-second fade only the new voice sounds.
  const auto second = Play(22050);
  EXPECT_TRUE(sound.IsStreamActive(0));
  EXPECT_FALSE(second.empty());
  EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](int16_t s) { return s <= 0; }));
  EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](int16_t s) { return s < 0; }));

  // The backlog line's voice replays on the other channel.
  gVoiceState.BacklogArchive = "voice/voice.pk";
  gVoiceState.BacklogOffset = gVoiceState.Offset;
  gVoiceState.BacklogReady = 1;
  settings.LogMode = 1;
  ReplayMessageVoice(sound, settings);
  EXPECT_EQ(gVoiceState.BacklogReady, 1);
  Play(4410);
  EXPECT_TRUE(sound.IsStreamActive(1));
}

}  // namespace
