// The message window's frame buttons, and the voice replay they and the mouse buttons
// start on real stream channels (their read and fill threads) over the headless sound sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "game/message_window.h"
#include "game/voice_fixture.h"
#include "game/voices.h"
#include "game/window_fixture.h"
#include "script/game_state.h"
#include "system_sound_bank.h"
#include "tools/pk_writer.h"

namespace {

using game_test::WindowStage;

// A voice archive of one voice in the program folder.
struct VoiceFolder {
  VoiceFolder() {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    const std::vector<uint8_t> voice = game_test::ConstantVoice(4000);
    const std::vector<uint8_t> archive = tools::WritePk({{"x01.px", voice}}).bytes;
    folder.Write("voice/voice.pk", archive);
    offset = static_cast<int32_t>(
        std::search(archive.begin(), archive.end(), voice.begin(), voice.end()) - archive.begin());
  }
  ~VoiceFolder() { ResetFileSystem(); }

  TempFolder folder;
  int32_t offset = 0;
};

TEST(MessageWindow, FrameButtonClicksAndVoiceReplay) {
  VoiceFolder voices;
  WindowStage stage;
  for (int channel : {0, 1}) stage.sound.OpenChannel(channel, 44100, 1, 30, 4, 8);
  TInputState input;
  input.X = 1170;
  input.Y = 830;  // auto mode
  std::function<bool()> tick = [&] {
    return HandleMessageWindowInput(stage.renderer, stage.sound, stage.settings, input, nullptr);
  };
  EXPECT_TRUE(tick());
  input.PressButton(ButtonLeft, SourceMouse);
  EXPECT_TRUE(tick());
  EXPECT_EQ(test_support::TakeBankSounds(stage.sound), (std::vector<int>{1}));
  EXPECT_EQ(stage.settings.AutoMode, 0);
  input.BeginFrame();
  input.ReleaseButton(ButtonLeft);
  EXPECT_TRUE(tick());
  EXPECT_EQ(stage.settings.AutoMode, 1);  // clicked on the release
  // The backlog button opens the backlog; clicked again while it is open, it keeps it open.
  stage.settings.AutoMode = 0;
  input.Y = 890;
  for (int i = 0; i < 2; ++i) {
    input.PressButton(ButtonLeft, SourceMouse);
    tick();
    input.BeginFrame();
    input.ReleaseButton(ButtonLeft);
    tick();
    EXPECT_EQ(stage.settings.LogMode, 1) << i;
  }

  // Off the buttons: a middle press replays the voice while MiddleClick is 0.
  gVoiceState.BacklogArchive = "voice/voice.pk";
  gVoiceState.BacklogOffset = voices.offset;
  gVoiceState.BacklogReady = 1;  // the backlog is open: its entry's voice plays again
  // A replay opens the voice on the other channel.
  int replays = 0;
  tick = [&, handle = tick] {
    const int32_t before = CurrentVoiceStream();
    const bool used = handle();
    if (CurrentVoiceStream() != before && stage.sound.IsStreamActive(CurrentVoiceStream())) {
      ++replays;
    }
    return used;
  };
  input.X = input.Y = 10;
  input.BeginFrame();
  EXPECT_FALSE(tick());
  input.ClickButton(ButtonMiddle, SourceMouse);
  stage.settings.MiddleClick = 0;
  EXPECT_TRUE(tick());
  stage.settings.MiddleClick = 1;
  EXPECT_FALSE(tick());
  input.BeginFrame();
  input.ClickButton(ButtonRight, SourceMouse);
  stage.settings.RightClick = 5;
  EXPECT_TRUE(tick());
  stage.settings.RightClick = 4;
  EXPECT_FALSE(tick());
  EXPECT_EQ(replays, 2);
  stage.sound.Shutdown();
  ResetVoices();
}

}  // namespace
