#include "game/voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/input_state.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "game/interpreter.h"
#include "sound/sound_manager.h"
#include "tools/pk_writer.h"

namespace {

// Each voice file holds its own name, so its offset is where the name lies in the archive.
std::vector<uint8_t> Voice(const std::string& marker) {
  std::vector<uint8_t> bytes(marker.begin(), marker.end());
  bytes.resize(64, 0);
  return bytes;
}

int32_t OffsetOf(const std::vector<uint8_t>& archive, const std::string& marker) {
  const auto at = std::search(archive.begin(), archive.end(), marker.begin(), marker.end());
  return at == archive.end() ? -1 : static_cast<int32_t>(at - archive.begin());
}

constexpr TVoiceCharacter kCharacters[] = {{"Mio", "mio", 0}, {"Ken", "ken", 1}, {nullptr, "", 2}};

class VoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    ResetVoices();
    gInterpreter.Reset();
    main = tools::WritePk({{"a_mio01.px", Voice("main a_mio01")},
                           {"b_ken01.px", Voice("main b_ken01")},
                           {"x01.px", Voice("main x01")}})
               .bytes;
    patch = tools::WritePk({{"a_mio01.px", Voice("patch a_mio01")}}).bytes;
    folder.Write("voice/voice.pk", main);
    // "!" keeps the path from the mapping table; the file has no "!".
    folder.Write("voice/voice.patch.pk", patch);
    SetVoiceCharacters(kCharacters);
    SetVoiceOutput({[this](TSoundManager&, int channel, const std::string& path, uint32_t offset) {
                      calls.push_back("open " + std::to_string(channel) + " " + path + " " +
                                      std::to_string(offset));
                      return opens;
                    },
                    [this](TSoundManager&, int channel, float seconds) {
                      calls.push_back("fade " + std::to_string(channel) + " " +
                                      std::to_string(static_cast<int>(seconds * 10)));
                    }});
    SetFileErrorHandler([this](std::string_view name) {
      prompts.emplace_back(name);
      return false;
    });
    settings.CVList = 0x3;
  }
  void TearDown() override {
    ResetVoices();
    ResetFileSystem();
  }
  std::string Open(int channel, const std::string& archive, const std::string& marker) {
    const auto& bytes = archive == "voice/voice.pk" ? main : patch;
    return "open " + std::to_string(channel) + " " + archive + " " +
           std::to_string(OffsetOf(bytes, marker));
  }

  TempFolder folder;
  TSoundManager sound;
  TSettings settings{false};
  std::vector<uint8_t> main, patch;
  std::vector<std::string> calls;
  std::vector<std::string> prompts;
  bool opens = true;
};

TEST_F(VoicesTest, CharacterMasksComeFromTheKeysInTheName) {
  struct Case {
    std::vector<TVoiceCharacter> rows;
    const char* name;
    int32_t mask;
  };
  const Case cases[] = {
      {{kCharacters, kCharacters + 3}, "a_MIO01", 1},
      {{kCharacters, kCharacters + 3}, "mio_mio", 1},  // twice: one bit
      {{kCharacters, kCharacters + 3}, "ken_mio", 3},
      {{kCharacters, kCharacters + 3}, "x01", 0},  // the empty key's row has no name
      {{{"A", "mio", 0}, {"B", "", 1}}, "x01", 2},
      {{{"A", "mio", 0}, {"B", "", 1}}, "mio", 1},  // the empty key only while nothing matched
      {{{"B", "", 1}, {"A", "mio", 0}}, "mio", 3},
      {{}, "mio", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetVoiceCharacters(c.rows);
    EXPECT_EQ(CharacterMaskOf(settings, kVoiceArchive, c.name), c.mask);
  }
  EXPECT_TRUE(IsSpeakerVoiceEnabled(settings, 0));
  EXPECT_TRUE(IsSpeakerVoiceEnabled(settings, 3));
  settings.CVList = 1;
  EXPECT_FALSE(IsSpeakerVoiceEnabled(settings, 3));
}

TEST_F(VoicesTest, TwoVoicedMessagesPlayOnChannelsOneThenZeroFromThePatchFirst) {
  ResetVoiceStream();
  gInterpreter.VoiceEndedTicks = 40;
  PlayMessageVoice(sound, settings, nullptr, "a_mio01");
  EXPECT_EQ(gInterpreter.VoiceEndedTicks, 0);
  EXPECT_EQ(gVoiceState.Archive, "!voice/voice.patch.pk");
  EXPECT_EQ(gVoiceState.Name, "a_mio01.px");
  EXPECT_EQ(gVoiceState.Mask, 1);
  EXPECT_EQ(gVoiceState.LipSyncName, "a_mio01.px");
  PlayMessageVoice(sound, settings, nullptr, "b_ken01.ogg");  // the extension is replaced
  EXPECT_EQ(CurrentVoiceStream(), 0);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"fade 0 3", Open(1, "!voice/voice.patch.pk", "patch a_mio01"),
                                      "fade 1 3", Open(0, "voice/voice.pk", "main b_ken01")}));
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
  EXPECT_TRUE(calls.empty());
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
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(CanReplayMessageVoice(settings));
  settings.CVList = 0x3;
  EXPECT_TRUE(CanReplayMessageVoice(settings));
  ResetVoiceStream();
  ReplayMessageVoice(sound, settings);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"fade 0 3", Open(1, "voice/voice.pk", "main b_ken01")}));
  EXPECT_EQ(gVoiceState.LipSyncName, "b_ken01.px");
}

TEST_F(VoicesTest, ReplayTakesTheBacklogsVoiceInLogMode) {
  ResetVoiceStream();
  PlayMessageVoice(sound, settings, nullptr, "x01");
  calls.clear();
  gVoiceState.BacklogArchive = "voice/voice.pk";
  gVoiceState.BacklogOffset = OffsetOf(main, "main b_ken01");
  settings.LogMode = 1;
  EXPECT_FALSE(CanReplayMessageVoice(settings));
  gVoiceState.BacklogReady = 1;
  EXPECT_TRUE(CanReplayMessageVoice(settings));
  ReplayMessageVoice(sound, settings);
  EXPECT_EQ(gVoiceState.LipSyncName, "");  // no lip sync for the backlog
  settings.LogMode = 0;
  ReplayMessageVoice(sound, settings);
  EXPECT_EQ(calls, (std::vector<std::string>{"fade 1 3", Open(0, "voice/voice.pk", "main b_ken01"),
                                             "fade 0 3", Open(1, "voice/voice.pk", "main x01")}));
  EXPECT_EQ(gVoiceState.LipSyncName, "x01.px");
  // A voice that does not open offers no replay.
  opens = false;
  ReplayMessageVoice(sound, settings);
  EXPECT_EQ(gVoiceState.MessageHasVoice, 0);
  EXPECT_FALSE(CanReplayMessageVoice(settings));
  ClearMessageVoice();
  EXPECT_EQ(gVoiceState.Mask, -1);
}

}  // namespace
