// Auto mode over a voiced page on the game's own services: the voice streams on a voice
// channel (its threads) over the headless sink, and the page waits for it to end.
#include <gtest/gtest.h>

#include <functional>

#include "game/framed_text.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/script_run_fixture.h"
#include "game/voice_fixture.h"
#include "game/voices.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "script/game_state.h"
#include "tools/pk_writer.h"

namespace {

constexpr char kVoiced[] = R"(
  VoiceMessage speaker="名前" text="こんにちは" voice="v001"
stop:
  Jump target=stop
)";

// The voices of "v001" are the speaker of bit 2.
constexpr TVoiceCharacter kCharacters[] = {{"名前", "v", 2}};
// The ticks the voice is heard before it has played to its end.
constexpr int kVoiceTicks = 5;

// Auto mode with speed 2: 50 ticks for a page without voice, 30 after the voice stopped.
struct VoicedPage : ::testing::Test, game_test::ScriptRunFixture {
  platform::VirtualClock clock;
  platform::HeadlessSoundSink voiceSink{&clock};
  // The voices started: each takes the other voice channel.
  int started = 0;
  int ticks = 0;
  int32_t lastStream = 0;

  VoicedPage() {
    folder.Write("voice/voice.pk",
                 tools::WritePk({{"v001.px", game_test::ConstantVoice(8000)}}).bytes);
    sound.Start(&voiceSink.Device(), 11, 9, false, platform::SoundFormat{2, 44100, 16}, 0, true,
                &clock);
    // The game data opens the voice channels and installs the game's characters; these
    // pages have their own speaker.
    WriteModule("start", game_test::AssembledModule(kVoiced));
    LoadGameData(renderer, sound, settings);
    SetVoiceCharacters(kCharacters);
    settings.TextPageSpeed = 2;
    settings.VoiceEnable = 1;
  }
  ~VoicedPage() override { sound.Shutdown(); }
  void StartVoiced(const char* source) {
    ASSERT_TRUE(StartScript(source));
    settings.AutoMode = 1;
  }
  // A tick, the voices it started counted; the voice is heard to its end after the page's
  // fifth tick.
  void Tick() {
    ScriptRunFixture::Tick();
    if (CurrentVoiceStream() != lastStream) ++started;
    lastStream = CurrentVoiceStream();
    if (++ticks == kVoiceTicks && gVoiceState.MessageHasVoice) {
      game_test::MixInSteps(voiceSink, sound, 2 * 44100);
    }
  }
  int TicksUntil(const std::function<bool()>& done) {
    for (int i = 1; i <= 2000; ++i) {
      Tick();
      if (done()) return i;
    }
    return 0;
  }
};

TEST_F(VoicedPage, AdvancesOnTheThirtyFirstTickAfterTheVoiceStopped) {
  settings.CVList = 4;
  StartVoiced(kVoiced);
  EXPECT_EQ(TicksUntil([] { return gWaitMode == WaitNone; }), 5 + 31);
  EXPECT_EQ(started, 1);
}

TEST_F(VoicedPage, ASpeakerSwitchedOffCountsAsUnvoiced) {
  settings.CVList = 3;
  StartVoiced(kVoiced);
  // The page counter starts at 0 in the first tick and must pass 50.
  EXPECT_EQ(TicksUntil([] { return gWaitMode == WaitNone; }), 52);
}

TEST_F(VoicedPage, NoVoiceNameForgetsTheLastVoice) {
  settings.CVList = 4;
  StartVoiced((R"(
  VoiceMessage speaker="名前" text="一" voice="v001"
  VoiceMessage speaker="名前" text="二"
stop:
  Jump target=stop
)"));
  Tick();
  EXPECT_EQ(gVoiceState.MessageHasVoice, 1);
  input.ClickButton(ButtonLeft, SourceMouse);
  Tick();
  Tick();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(gVoiceState.MessageHasVoice, 0);
  EXPECT_EQ(gVoiceState.Mask, -1);
  // Unvoiced: the page counter passes 50 in the page's 52nd tick, this tick being its first.
  EXPECT_EQ(TicksUntil([] { return gWaitMode == WaitNone; }), 51);
}

TEST_F(VoicedPage, TheNameLineIsRevealedAndTheBracketClosesTheText) {
  settings.FontSpeed = 1;
  ASSERT_TRUE(StartScript(kVoiced));
  Tick();
  const TFramedText* window = gAllText.At(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->NameLine.RawCells().size(), 2u);
  EXPECT_EQ(window->NameLine.RevealedCount(), 2);
  ASSERT_EQ(window->RawCells().size(), 6u);
  // A cell holds the lead byte low.
  EXPECT_EQ(window->RawCells().back(), 0x7681);
}

}  // namespace
