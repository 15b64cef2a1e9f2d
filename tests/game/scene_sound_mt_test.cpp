// An assembled module played on the game's own services over the headless sink: the
// background and the sprite on the painted screen, the music in the mixer's output (its
// stream threads), a screen capture matching what is painted, and a sound effect from the
// effect archive, loaded only while effects are on and the game is not skipping, and the
// script's wait on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/picture_fixture.h"
#include "game/script_run_fixture.h"
#include "game/voice_fixture.h"
#include "graphics/compositor.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "sound/sound_bank.h"
#include "tools/pk_writer.h"

namespace {

using game_test::ConstantSound;
using game_test::MixInSteps;
using game_test::SolidPicture;

constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0xFF0000;

constexpr char kScene[] = R"(
  BgmPlay name="song"
  Background picture="room"
  Sprite slot=0 transition=1 picture="face"
  Wait seconds=1
  Screenshot file="shot"
stop:
  Wait seconds=0
  Jump target=stop
)";

struct SceneAndSound : ::testing::Test, game_test::ScriptRunFixture {
  platform::VirtualClock clock;
  platform::HeadlessSoundSink mixer{&clock};

  SceneAndSound() {
    folder.Write("misc/bg.pk",
                 tools::WritePk({{"room.sg", SolidPicture(1280, 960, kGreen)}}).bytes);
    folder.Write("misc/chr.pk", tools::WritePk({{"face.sg", SolidPicture(40, 30, kRed)}}).bytes);
    folder.Write("sound/music.pk",
                 tools::WritePk({{"song.px", ConstantSound(1, 2, 2.0f, 6000)}}).bytes);
    folder.Write("misc/se.pk",
                 tools::WritePk({{"pop.px", ConstantSound(0, 1, 0.5f, -7000)}}).bytes);
    sound.Start(&mixer.Device(), 11, 9, false, platform::SoundFormat{2, 44100, 16}, 0, true,
                &clock);
    WriteModule("start", game_test::AssembledModule(kScene));
    LoadGameData(renderer, sound, settings);
    settings.SoundEnable = 1;
    settings.MusicEnable = 1;
    settings.SoundEffectEnable = 1;
  }
  ~SceneAndSound() override { sound.Shutdown(); }

  std::vector<int16_t> Mix(uint32_t frames) { return MixInSteps(mixer, sound, frames); }
  // The painted screen's pixel as 0xRRGGBB.
  uint32_t Painted(int x, int y) {
    const auto pixels = renderer.LockBackBuffer();
    const size_t at = (static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 4;
    return pixels[at] | pixels[at + 1] << 8 | uint32_t{pixels[at + 2]} << 16;
  }
  const TSoundBank& EffectBank() const { return *sound.Bank(1); }
};

TEST_F(SceneAndSound, TheSceneIsPaintedTheMusicMixedAndTheCaptureMatchesTheScreen) {
  ASSERT_TRUE(StartScript(kScene));
  Tick();
  // The music object plays at 0.71 of its volume on its stream channel.
  const auto music = Mix(4410);
  ASSERT_FALSE(music.empty());
  const int16_t loudest = *std::max_element(music.begin(), music.end());
  EXPECT_GT(loudest, 1000);
  EXPECT_LT(loudest, 6000);
  EXPECT_TRUE(sound.IsStreamActive(2));

  const std::filesystem::path shot = folder.Path() / "shot.bmp";
  for (int i = 0; i < 200 && !std::filesystem::exists(shot); ++i) Tick();
  ASSERT_TRUE(std::filesystem::exists(shot));
  renderer.BeginCues(true);
  Tick();
  renderer.ComposeNow();
  // The sprite stands in the middle of the background.
  EXPECT_EQ(Painted(640, 480), kRed);
  EXPECT_EQ(Painted(10, 10), kGreen);
  EXPECT_EQ(Painted(619, 480), kGreen);

  std::ifstream in(shot, std::ios::binary);
  const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bmp.size(), 54u + 1280u * 960u * 3u);
  const size_t pixels = bmp[10] | bmp[11] << 8 | size_t{bmp[12]} << 16;
  // Bottom-up rows of 24-bit pixels.
  const auto captured = [&](int x, int y) {
    const size_t at = pixels + (static_cast<size_t>(959 - y) * 1280 + static_cast<size_t>(x)) * 3;
    return bmp[at] | bmp[at + 1] << 8 | uint32_t{bmp[at + 2]} << 16;
  };
  for (const auto& [x, y] : {std::pair{640, 480}, {620, 466}, {619, 480}, {10, 10}, {1279, 959}}) {
    EXPECT_EQ(captured(x, y), Painted(x, y)) << x << "," << y;
  }
}

TEST_F(SceneAndSound, ASoundEffectLoadsAndPlaysOnlyWhileEffectsAreOnAndNothingIsSkipped) {
  constexpr char kEffect[] = R"(
  Sound name="pop"
stop:
  Wait seconds=0
  Jump target=stop
)";
  const struct {
    const char* what;
    uint8_t enable;
    uint8_t skip;
    bool plays;
  } cases[] = {{"on", 1, 0, true}, {"switched off", 0, 0, false}, {"skipping", 1, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sound.StopBank(1);
    sound.LoadBank(1, {});
    settings.SoundEffectEnable = c.enable;
    settings.SkipMode = 1;
    ASSERT_TRUE(StartScript(kEffect));
    settings.Skip = c.skip;
    Tick();
    EXPECT_EQ(!EffectBank().Tracks().empty(), c.plays);
    EXPECT_EQ(sound.IsBankPlaying(1), c.plays);
    const auto mixed = Mix(2205);
    EXPECT_EQ(std::any_of(mixed.begin(), mixed.end(), [](int16_t s) { return s < -1000; }),
              c.plays);
    settings.Skip = 0;
  }
}

// The script waits on a playing effect until it has been mixed to its end, until the wait's
// tick limit (the effect plays on), or until a click or skipping stops it.
TEST_F(SceneAndSound, TheSoundWaitLastsAsLongAsTheEffectOrItsLimitOrUntilItIsCut) {
  const struct {
    const char* what;
    const char* seconds;
    std::function<void()> afterSecondTick;
    int endingTick;
    bool playsOn;
  } cases[] = {
      {"the effect ends", "30", [this] { Mix(22050 + 4410); }, 3, false},
      {"the limit of three ticks", "0.1", [] {}, 4, true},
      {"a click", "30", [this] { input.ClickButton(ButtonLeft, SourceMouse); }, 3, false},
      {"skipping", "30", [this] { settings.Skip = 1; }, 3, false},
  };
  settings.SkipMode = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.Skip = 0;
    ASSERT_TRUE(StartScript(std::string(" Sound name=\"pop\"\n WaitSound seconds=") + c.seconds +
                            "\nstop:\n Wait seconds=0\n Jump target=stop\n"));
    int ticks = 0;
    while (ticks < 100) {
      Tick();
      ++ticks;
      if (gWaitMode != WaitSoundEffect) break;
      ASSERT_TRUE(sound.IsBankPlaying(1));
      if (ticks == 2) c.afterSecondTick();
    }
    EXPECT_EQ(ticks, c.endingTick);
    EXPECT_EQ(gWaitMode, WaitNone);
    EXPECT_EQ(sound.IsBankPlaying(1), c.playsOn);
    sound.StopBank(1);
  }
}

}  // namespace
