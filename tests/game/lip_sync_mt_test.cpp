// The characters' blinks and mouths on a voice really playing: the voice streams on a voice
// channel (its threads) over the headless sink, and its level decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/random.h"
#include "foundation/temp_folder.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/picture_fixture.h"
#include "game/scene_drawing.h"
#include "game/voice_fixture.h"
#include "game/voices.h"
#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"

namespace {

// Game state, interpreter, voices, graphics and file system are global, so the fixture resets them
// both before and after each test. Otherwise a sprite or a voice left by one test would decide the
// next one's result.
class LipSync : public ::testing::Test {
 protected:
  LipSync() {
    gGameState.Reset();
    gInterpreter.Reset();
    ResetVoices();
    ResetGraphicObjects();
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    // Pictures come from `entries` by entry name alone, whatever archive is asked for. The lambda
    // captures the fixture, so it is valid only while the fixture lives.
    SetGraphicEntryReader(
        [this](std::string_view, std::string_view entry, bool) -> std::optional<TFileBuffer> {
          const auto found = entries.find(std::string(entry));
          if (found == entries.end()) return std::nullopt;
          return found->second;
        });
    entries["p.sg"] = game_test::SolidPicture(8, 8, 0x00FF00);
    entries["face.sg"] = game_test::CharacterAnimation();
    renderer.Initialize(1280, 960, 1024, 1024, 0, {}, 1.0f, false);
    sound.Start(&sink.Device(), 2, 1, false, platform::SoundFormat{2, 44100, 16}, 0, true, &clock);
    for (int channel : {0, 1}) sound.OpenChannel(channel, 44100, 1, 30, 4, 8);
  }
  ~LipSync() override {
    sound.Shutdown();
    ResetGraphicObjects();
    ResetVoices();
    ResetFileSystem();
    gGameState.Reset();
    gInterpreter.Reset();
  }

  void LoadCharacters(int count) { game_test::LoadCharacters(renderer, objects.Scene, count); }
  std::string SequenceOf(int sprite) { return game_test::SequenceOf(objects.Scene, sprite); }
  // A voice of samples at `level` plays on the voice channel, 50 ms in; `name` is the
  // voice playing for the lip sync.
  void SetVoice(float level, std::string name) {
    // Levels become 16-bit samples: 0.0699 gives 2290, which is 0.06989 of full scale, and 0.07
    // gives 2294, which is 0.07001. The two quiet and loud cases thus stay on either side of 0.07
    // after rounding.
    const auto value = static_cast<int16_t>(std::lround(level * 32768.0f));
    const std::string path = "voice/level" + std::to_string(value) + ".px";
    folder.Write(path, game_test::ConstantVoice(value));
    // A failed ASSERT leaves only this helper, not the test, and LipSyncName then keeps its former
    // value.
    ASSERT_TRUE(sound.OpenStream(CurrentVoiceStream(), path, 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
    game_test::MixInSteps(sink, sound, 2205);
    gVoiceState.LipSyncName = std::move(name);
  }

  TempFolder folder;
  std::map<std::string, std::vector<uint8_t>> entries;
  TGameObjects objects;
  TOstrel renderer;
  platform::VirtualClock clock;
  // The sink uses the clock and the sound manager uses the sink's device. Members are destroyed in
  // reverse order, so this order of declaration must stay.
  platform::HeadlessSoundSink sink{&clock};
  TSoundManager sound;
};

TEST_F(LipSync, QuietCharactersBlinkAtRandomAndLoudOnesDoNot) {
  LoadCharacters(40);
  ASSERT_EQ(SequenceOf(0), "");
  // The same seed is drawn from twice: here to foretell the blinks, then by AnimateCharacters,
  // which takes one Random(50) per character in order. A further draw in between would shift every
  // expectation.
  gRandomState = 12345;
  std::vector<bool> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(Random(50) == 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), true), 0);

  gRandomState = 12345;
  SetVoice(0.0699f, "abc001");
  AnimateCharacters(sound);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(SequenceOf(i) == "MEPACHI", expected[i]) << i;

  LoadCharacters(3);
  // A loud voice without a lip sync name stops the blinks but moves no mouth. The unchanged random
  // state below shows that no draw was made in 200 ticks, not merely that none hit.
  SetVoice(0.07f, "");
  gRandomState = 12345;
  for (int tick = 0; tick < 200; ++tick) AnimateCharacters(sound);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SequenceOf(i), "") << i;
  }
  EXPECT_EQ(gRandomState, 12345u);
}

TEST_F(LipSync, ALoudVoiceMovesEveryMouthByTheNamesFirstLetters) {
  LoadCharacters(3);
  SetVoice(0.5f, "abc001");
  AnimateCharacters(sound);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SequenceOf(i), "KUCHIPAKU-ABC") << i;
  // The idle sequence follows the movement.
  objects.Scene.GetSprite(0).Tick();
  objects.Scene.GetSprite(0).Tick();
  objects.Scene.GetSprite(0).Tick();
  EXPECT_EQ(SequenceOf(0), "");

  LoadCharacters(1);
  SetVoice(0.5f, "ab");
  AnimateCharacters(sound);
  // "KUCHIPAKU-AB" is no sequence of the character: it stays as it was.
  EXPECT_EQ(SequenceOf(0), "");
}

}  // namespace
