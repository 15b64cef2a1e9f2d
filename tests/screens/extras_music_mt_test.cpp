// The extras' music on real stream channels: the title fades the game's music over 2 s, the
// start button fades the title music the same way, and the end of a replay fades the replay's
// music, environment and voices over 0.3 s before the title music comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "extras_fixture.h"
#include "screens/scene_mode.h"
#include "screens/title_screen.h"
#include "sound/music_component.h"
#include "tools/px_writer.h"

namespace {

using screens_test::ExtrasFixture;

constexpr int kMusicChannel = 2;
constexpr int kFirstEnvChannel = 3;

// Two seconds of a quiet tone, looping.
std::vector<uint8_t> Track(uint16_t channels = 2) {
  tools::PxTrackSpec track;
  track.channels = channels;
  track.frames = 2 * 44100;
  track.data = tools::PcmBytes(std::vector<int16_t>(channels * track.frames, 200));
  tools::PxWriter writer;
  writer.AddTrack(track);
  writer.AddLoop(0);
  return writer.Finish();
}

struct ExtrasMusic : ExtrasFixture {
  ExtrasMusic() {
    WriteArchive("sound/music.pk", {{"bgm00.px", Track()}, {"bgm05.px", Track()}});
    WriteArchive("sound/env.pk", {{"rain.px", Track()}});
    folder.Write("voice.px", Track(1));
    settings.SoundEffectEnable = 1;
  }
  const TStreamChannel& Channel(int channel) { return *sound.Channel(channel); }
  // Fades advance only once the channel's threads have started it.
  void AwaitPlaying(int channel) {
    for (int i = 0; i < 5000 && !Channel(channel).IsPlaying(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(Channel(channel).IsPlaying()) << channel;
  }
};

TEST_F(ExtrasMusic, TheTitleFadesTheGamesMusicOverTwoSeconds) {
  gMusicComponent.PlayMusic(sound, settings, 0, "bgm05", 1.0f, 0, 0);
  AwaitPlaying(kMusicChannel);
  BeginExtras();
  RunMachine();
  sound.Update(1.0f);
  EXPECT_NEAR(Channel(kMusicChannel).FadeFactor(), 0.5f, 1e-4f);
}

TEST_F(ExtrasMusic, AReplayClickFadesTheTitleMusicAndItsEndFadesEverythingFast) {
  Hsc(14) = 1.0f;
  gExtras.State = ExtrasSceneModeOpen;
  RunMachine();
  gMusicComponent.PlayMusic(sound, settings, 0, "bgm00", 0.71f, 0, 0);
  AwaitPlaying(kMusicChannel);
  MoveTo(800, 560);
  PressLeft();
  RunMachine();
  ReleaseLeft();
  EXPECT_EQ(RunMachine().Kind, TExtrasResultKind::ReplayScene);
  sound.Update(1.0f);
  EXPECT_NEAR(Channel(kMusicChannel).FadeFactor(), 0.5f, 1e-4f);
  // The replay's own music and rain.
  sound.Update(2.0f);
  gMusicComponent.PlayMusic(sound, settings, 0, "bgm05", 1.0f, 0, 0);
  gMusicComponent.PlayEnv(sound, settings, 0, "rain", 1.0f, 0);
  // A voice of the replay on the first voice channel.
  ASSERT_TRUE(sound.OpenStream(0, "voice.px", 0, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  AwaitPlaying(kMusicChannel);
  AwaitPlaying(kFirstEnvChannel);
  AwaitPlaying(0);
  RunMachine();  // back from the replay
  EXPECT_EQ(gExtras.State, ExtrasSceneMode);
  sound.Update(0.15f);
  EXPECT_NEAR(Channel(kFirstEnvChannel).FadeFactor(), 0.5f, 1e-4f);
  EXPECT_NEAR(Channel(0).FadeFactor(), 0.5f, 1e-4f);
  // The title music started again on its own channel after the replay's faded.
  EXPECT_EQ(std::string(gMusicComponent.MusicObject(0).Name().NarrowView()), "bgm00");
}

}  // namespace
