// Message voices on real stream channels (their read and fill threads) over the headless
// sound sink: the two voice channels alternate and the old voice fades out; the patch
// archive first, the missing and skipped voices, the muted speakers and the replays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "game/interpreter.h"
#include "game/voice_fixture.h"
#include "game/voices.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "sound/sound_manager.h"
#include "tools/pk_writer.h"

namespace {

using game_test::ConstantVoice;

// Each voice file plays its own value, so a channel's level tells which file it opened.
constexpr game_test::NamedVoice kVoices[] = {
    {"main a_mio01", 1000}, {"patch a_mio01", 2000}, {"main b_ken01", 3000}, {"main x01", 4000}};
constexpr TVoiceCharacter kCharacters[] = {{"Mio", "mio", 0}, {"Ken", "ken", 1}, {nullptr, "", 2}};

// The two voice channels started over the headless sink, in an empty program folder.
class VoiceChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    ResetVoices();
    sound.Start(&sink.Device(), 2, 1, false, platform::SoundFormat{2, 44100, 16}, 0, true, &clock);
    for (int channel : {0, 1}) sound.OpenChannel(channel, 44100, 1, 30, 4, 8);
  }
  void TearDown() override {
    sound.Shutdown();
    ResetVoices();
    ResetFileSystem();
  }

  TempFolder folder;
  platform::VirtualClock clock;
  platform::HeadlessSoundSink sink{&clock};
  TSoundManager sound;
  TSettings settings{false};
};

class VoiceStreams : public VoiceChannels {
 protected:
  void SetUp() override {
    VoiceChannels::SetUp();
    folder.Write(
        "voice/voice.pk",
        tools::WritePk({{"a01.px", ConstantVoice(8000)}, {"b01.px", ConstantVoice(-8000)}}).bytes);
  }
  std::vector<int16_t> Play(uint32_t frames) { return game_test::MixInSteps(sink, sound, frames); }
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

// The voice archive and its patch archive, on the two voice channels.
class VoicesTest : public VoiceChannels {
 protected:
  void SetUp() override {
    VoiceChannels::SetUp();
    gInterpreter.Reset();
    main = tools::WritePk({{"a_mio01.px", ConstantVoice(1000)},
                           {"b_ken01.px", ConstantVoice(3000)},
                           {"x01.px", ConstantVoice(4000)}})
               .bytes;
    folder.Write("voice/voice.pk", main);
    // "!" keeps the path from the mapping table; the file has no "!".
    folder.Write("voice/voice.patch.pk",
                 tools::WritePk({{"a_mio01.px", ConstantVoice(2000)}}).bytes);
    SetVoiceCharacters(kCharacters);
    SetFileErrorHandler([this](std::string_view name, TFileErrorKind) {
      prompts.emplace_back(name);
      return false;
    });
    settings.CVList = 0x3;
  }
  std::string Opened(int channel) { return game_test::VoiceOpened(sound, channel, kVoices); }
  float FadeOut(int channel) const { return game_test::VoiceFadeOut(sound, channel); }
  // Neither opened nor faded.
  bool Untouched(int channel) const {
    return !sound.IsStreamActive(channel) && FadeOut(channel) == 0.0f;
  }
  int32_t OffsetOf(int16_t value) const {
    const std::vector<uint8_t> voice = ConstantVoice(value);
    const auto at = std::search(main.begin(), main.end(), voice.begin(), voice.end());
    return at == main.end() ? -1 : static_cast<int32_t>(at - main.begin());
  }

  std::vector<uint8_t> main;
  std::vector<std::string> prompts;
};

TEST_F(VoicesTest, TwoVoicedMessagesPlayOnChannelsOneThenZeroFromThePatchFirst) {
  ResetVoiceStream();
  gInterpreter.VoiceEndedTicks = 40;
  PlayMessageVoice(sound, settings, nullptr, "a_mio01");
  EXPECT_EQ(gInterpreter.VoiceEndedTicks, 0);
  EXPECT_EQ(gVoiceState.Archive, "!voice/voice.patch.pk");
  EXPECT_EQ(gVoiceState.Name, "a_mio01.px");
  EXPECT_EQ(gVoiceState.Mask, 1);
  EXPECT_EQ(gVoiceState.LipSyncName, "a_mio01.px");
  // Channel 0 faded over 0.3 seconds, the patch archive's file opened on channel 1.
  EXPECT_FLOAT_EQ(FadeOut(0), 0.3f);
  EXPECT_EQ(Opened(1), "patch a_mio01");
  EXPECT_EQ(FadeOut(1), 0.0f);
  PlayMessageVoice(sound, settings, nullptr, "b_ken01.ogg");  // the extension is replaced
  EXPECT_EQ(CurrentVoiceStream(), 0);
  EXPECT_FLOAT_EQ(FadeOut(1), 0.3f);
  EXPECT_EQ(Opened(0), "main b_ken01");
  EXPECT_EQ(FadeOut(0), 0.0f);
  EXPECT_TRUE(prompts.empty());
}

TEST_F(VoicesTest, AMissingVoiceOrASkippedOneGivesAMessageWithoutVoice) {
  gInterpreter.VoiceEndedTicks = 9;
  PlayMessageVoice(sound, settings, nullptr, "nobody");
  EXPECT_EQ(gVoiceState.MessageHasVoice, 0);
  EXPECT_EQ(gInterpreter.VoiceEndedTicks, 0);
  settings.Skip = 1;
  settings.SkipMode = 1;
  settings.SkipSpeed = 0;
  uint8_t noWait = 0;
  gInterpreter.VoiceEndedTicks = 9;
  PlayMessageVoice(sound, settings, &noWait, "x01");
  EXPECT_EQ(gVoiceState.MessageHasVoice, 0);
  EXPECT_EQ(gInterpreter.VoiceEndedTicks, 0);
  EXPECT_EQ(noWait, 1);
  EXPECT_TRUE(Untouched(0));
  EXPECT_TRUE(Untouched(1));
  EXPECT_TRUE(prompts.empty());
  // A voice archive that is not there is asked for once, without a prompt.
  std::filesystem::remove(folder.Path() / "voice/voice.pk");
  std::filesystem::remove(folder.Path() / "voice/voice.patch.pk");
  CloseAllArchives();
  int32_t offset = 0;
  std::string archive = "voice/voice.pk";
  EXPECT_FALSE(FindPatchedEntry(offset, archive, "x01.px"));
  EXPECT_EQ(offset, -1);
  EXPECT_TRUE(prompts.empty());
  folder.Write("voice/voice.pk", main);
  EXPECT_FALSE(FindPatchedEntry(offset, archive, "x01.px"));
}

TEST_F(VoicesTest, AMutedSpeakerIsSilentAndReplaysOnceSwitchedOn) {
  settings.CVList = 0x1;
  PlayMessageVoice(sound, settings, nullptr, "b_ken01");
  EXPECT_EQ(gVoiceState.MessageHasVoice, 1);
  EXPECT_TRUE(Untouched(0));
  EXPECT_TRUE(Untouched(1));
  EXPECT_FALSE(CanReplayMessageVoice(settings));
  settings.CVList = 0x3;
  EXPECT_TRUE(CanReplayMessageVoice(settings));
  ResetVoiceStream();
  ReplayMessageVoice(sound, settings);
  EXPECT_FLOAT_EQ(FadeOut(0), 0.3f);
  EXPECT_EQ(Opened(1), "main b_ken01");
  EXPECT_EQ(gVoiceState.LipSyncName, "b_ken01.px");
}

TEST_F(VoicesTest, ReplayTakesTheBacklogsVoiceInLogMode) {
  ResetVoiceStream();
  PlayMessageVoice(sound, settings, nullptr, "x01");
  gVoiceState.BacklogArchive = "voice/voice.pk";
  gVoiceState.BacklogOffset = OffsetOf(3000);  // b_ken01
  settings.LogMode = 1;
  EXPECT_FALSE(CanReplayMessageVoice(settings));
  gVoiceState.BacklogReady = 1;
  EXPECT_TRUE(CanReplayMessageVoice(settings));
  ReplayMessageVoice(sound, settings);
  EXPECT_EQ(gVoiceState.LipSyncName, "");  // no lip sync for the backlog
  EXPECT_FLOAT_EQ(FadeOut(1), 0.3f);
  EXPECT_EQ(Opened(0), "main b_ken01");
  settings.LogMode = 0;
  ReplayMessageVoice(sound, settings);
  EXPECT_FLOAT_EQ(FadeOut(0), 0.3f);
  EXPECT_EQ(Opened(1), "main x01");
  EXPECT_EQ(gVoiceState.LipSyncName, "x01.px");
  // A voice that does not open offers no replay: its file is broken.
  folder.Write("voice/voice.pk", std::vector<uint8_t>(main.size(), 0));
  ReplayMessageVoice(sound, settings);
  EXPECT_EQ(gVoiceState.MessageHasVoice, 0);
  EXPECT_FALSE(CanReplayMessageVoice(settings));
  ClearMessageVoice();
  EXPECT_EQ(gVoiceState.Mask, -1);
}

}  // namespace
