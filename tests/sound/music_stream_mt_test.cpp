// The music component on real stream channels: archives from the pk writer, the headless
// sink, the settings' switches and volumes, and restores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/settings.h"
#include "sound/cd_track_list.h"
#include "sound/music_component.h"
#include "sound/stream_fixture.h"
#include "sound/volume.h"
#include "tools/pk_writer.h"

namespace {

using sound_test::Ramp;
using sound_test::StreamContainer;
using sound_test::StreamRig;

constexpr uint8_t kPcm = 0;
// The number of frames in one second at 44100 Hz, used as a factor: 4 * kSeconds is a track of
// 176400 frames.
constexpr uint32_t kSeconds = 44100;
constexpr int kMusicChannel = 2;
constexpr int kFirstEnvChannel = 3;

// The first frame of a ramp of seed `seed` (left, right).
std::vector<int16_t> Head(int seed, uint32_t frames = 64) { return Ramp(frames, 2, seed); }

// Whether the mix starts with `expected` exactly.
bool StartsWith(const std::vector<int16_t>& mixed, const std::vector<int16_t>& expected) {
  // The length is tested first because std::equal reads as many samples from the mix as `expected`
  // has, and a short mix would be read past its end.
  return mixed.size() >= expected.size() &&
         std::equal(expected.begin(), expected.end(), mixed.begin());
}

// Each track is a ramp of its own seed, so comparing a few mixed samples tells both which track is
// playing and from which position.
class MusicStreams : public testing::Test {
 protected:
  void SetUp() override {
    ResetCdAudioGlobals();
    // Looping tracks of 4 s, each with its own ramp.
    std::vector<tools::PkEntry> music;
    music.push_back({"bgm01.px", StreamContainer(Ramp(4 * kSeconds, 2, 1), 2, kPcm, 0)});
    music.push_back({"bgm02.px", StreamContainer(Ramp(4 * kSeconds, 2, 2), 2, kPcm, 0)});
    // The two entries share the stem "x" and differ in extension and ramp, so the mix shows which
    // of them a name opened.
    music.push_back({"x.ogg", StreamContainer(Ramp(4 * kSeconds, 2, 3), 2, kPcm, 0)});
    music.push_back({"x.px", StreamContainer(Ramp(4 * kSeconds, 2, 4), 2, kPcm, 0)});
    // The one track without a loop point: it ends after half a second, where the others go round.
    music.push_back({"short.px", StreamContainer(Ramp(kSeconds / 2, 2, 5), 2, kPcm, std::nullopt)});
    rig_.Write("sound/music.pk", tools::WritePk(std::move(music)).bytes);
    std::vector<tools::PkEntry> env;
    env.push_back({"rain.px", StreamContainer(Ramp(4 * kSeconds, 2, 6), 2, kPcm, 0)});
    rig_.Write("sound/env.pk", tools::WritePk(std::move(env)).bytes);
    settings_.SoundEnable = settings_.MusicEnable = settings_.SoundEffectEnable = 1;
    // These settings count down from full, so 0 is the loudest and the mix can be compared with
    // the ramps sample by sample.
    settings_.SoundVolume = settings_.MusicVolume = settings_.EffectVolume = 0;  // full gain
    settings_.NoFadein = 0;
    // ApplySettings acts on the difference between the two sets, so both start equal and the first
    // Apply sees only what the test changed.
    previous_.CopyFrom(settings_);
    music_.Setup(Sound(), kMusicChannel, 1, 44100, 2, kFirstEnvChannel, 4, 44100, 2, 30);
  }
  void TearDown() override { ResetCdAudioGlobals(); }

  TSoundManager& Sound() { return rig_.Manager(); }
  void PlayMusic(std::string_view name, float volume = 1.0f, float fadeIn = 0.0f) {
    music_.PlayMusic(Sound(), settings_, 0, name, volume, 0.0f, fadeIn);
  }
  // Music alone: the environment channels stay silent in these mixes.
  std::vector<int16_t> Mix(uint32_t frames) { return rig_.Play(frames); }
  void Apply() {
    music_.ApplySettings(Sound(), settings_, previous_);
    // Remembering the applied settings makes a second Apply without a change a call with two equal
    // sets.
    previous_.CopyFrom(settings_);
  }
  int32_t BufferVolume(int channel) { return rig_.Channel(channel).Buffer().Volume(); }

  StreamRig rig_;
  TSettings settings_{false};
  TSettings previous_{false};
  TMusicComponent music_;
};

TEST_F(MusicStreams, SetupOpensOneChannelAnObject) {
  for (int channel = kMusicChannel; channel < kFirstEnvChannel + 4; ++channel) {
    EXPECT_TRUE(rig_.Channel(channel).IsCreated()) << channel;
    EXPECT_EQ(rig_.Channel(channel).SegmentCount(), 4) << channel;
    EXPECT_EQ(rig_.Channel(channel).ReadCount(), 8) << channel;
  }
  // Channel 3 + 4 = 7 is the first beyond the four environment objects, so Setup must have left it
  // alone.
  EXPECT_FALSE(rig_.Channel(kFirstEnvChannel + 4).IsCreated());
}

TEST_F(MusicStreams, TheSameNameInOtherCaseAtTheSameVolumeGoesOn) {
  PlayMusic("bgm01");
  ASSERT_TRUE(StartsWith(Mix(kSeconds), Head(1)));
  // The 3 s fade-in asked for here has no effect either: for a track that goes on, the match below
  // is at full level.
  PlayMusic("BGM01", 1.0f, 3.0f);
  // The ramp is 44164 frames long. Its last 128 samples are stereo frames 44100 to 44163, the ones
  // right after the second already mixed.
  const std::vector<int16_t> all = Ramp(kSeconds + 64, 2, 1);
  EXPECT_EQ(Mix(64), std::vector<int16_t>(all.end() - 128, all.end()));
}

TEST_F(MusicStreams, AnotherVolumeStartsTheNameAgain) {
  PlayMusic("bgm01");
  Mix(kSeconds);
  PlayMusic("bgm01", 0.5f);
  EXPECT_EQ(music_.MusicObject(0).Volume(), 0.5f);
  const std::vector<int16_t> mixed = Mix(64);
  EXPECT_EQ(BufferVolume(kMusicChannel), sound::LinearVolumeToHundredths(0.5f));
  // From the beginning, at the buffer's volume.
  const float gain = platform::GainOfHundredths(sound::LinearVolumeToHundredths(0.5f));
  const std::vector<int16_t> head = Head(1);
  for (size_t i : {size_t{0}, size_t{1}, size_t{20}, size_t{127}}) {
    EXPECT_NEAR(mixed[i], head[i] * gain, 2) << i;
  }
}

TEST_F(MusicStreams, APlayAfterAFadeOutStartsAgain) {
  PlayMusic("bgm01");
  Mix(kSeconds);
  music_.FadeOutMusic(Sound(), settings_, 0, 2.0f);
  // The name is cleared at once, while the 2 s fade is still sounding. If it stayed, the next play
  // with the same name and volume would count as already playing and the track would fade away.
  EXPECT_TRUE(music_.MusicObject(0).Name().IsEmpty());
  // Half a second is a quarter of the fade, so the channel is still busy when the play below
  // arrives.
  Sound().Update(0.5f);
  PlayMusic("bgm01");
  EXPECT_TRUE(StartsWith(Mix(64), Head(1)));
}

TEST_F(MusicStreams, ANameWithADotIsTheEntryAndOneWithoutGetsPx) {
  PlayMusic("x.ogg");
  EXPECT_TRUE(StartsWith(Mix(64), Head(3)));
  PlayMusic("x");
  EXPECT_TRUE(StartsWith(Mix(64), Head(4)));
}

TEST_F(MusicStreams, ANameTheArchiveLacksIsRecordedAndWhatPlaysGoesOn) {
  PlayMusic("bgm01");
  Mix(kSeconds);
  // Moves the clock on so that the start time recorded for the failed play differs from that of
  // "bgm01".
  rig_.Clock().Advance(10);
  PlayMusic("nothing", 0.5f, 1.0f);
  const TMusicObject& object = music_.MusicObject(0);
  EXPECT_EQ(object.Name().NarrowView(), "nothing");
  EXPECT_EQ(object.Volume(), 0.5f);
  EXPECT_EQ(object.FadeIn(), 1.0f);
  EXPECT_EQ(object.StartTime(), rig_.Clock().Milliseconds());
  EXPECT_TRUE(Sound().IsStreamActive(kMusicChannel));
  const std::vector<int16_t> all = Ramp(kSeconds + 64, 2, 1);
  // The match is exact at full level, so the 0.5 recorded in the object has not reached the buffer
  // of the track still playing.
  EXPECT_EQ(Mix(64), std::vector<int16_t>(all.end() - 128, all.end()));
}

TEST_F(MusicStreams, NoFadeinPlaysAtFullLevelFromTheStart) {
  settings_.NoFadein = 1;
  PlayMusic("bgm01", 1.0f, 2.0f);
  EXPECT_TRUE(StartsWith(Mix(64), Head(1)));
  EXPECT_EQ(music_.MusicObject(0).FadeIn(), 2.0f);  // what was asked is kept
  settings_.NoFadein = 0;
  PlayMusic("bgm02", 1.0f, 2.0f);
  const std::vector<int16_t> faded = Mix(64);
  // With NoFadein off again, the same 2 s fade-in starts from silence.
  EXPECT_EQ(faded[0], 0);
}

TEST_F(MusicStreams, TheSwitchesPauseAndRestartEachKind) {
  previous_.CopyFrom(settings_);
  PlayMusic("bgm01");
  music_.PlayEnv(Sound(), settings_, 0, "rain", 1.0f, 0.0f);
  // Moves both tracks a second away from their beginnings, so that a restart can later be told
  // from going on.
  Mix(kSeconds);
  struct Case {
    uint8_t TSettings::*key;
    bool music;
    bool env;
  };
  // The flags say which kinds must pause: each kind has its own switch, and SoundEnable rules
  // both.
  for (const Case& c : {Case{&TSettings::MusicEnable, true, false},
                        Case{&TSettings::SoundEffectEnable, false, true},
                        Case{&TSettings::SoundEnable, true, true}}) {
    // The member access binds tighter than `.*`, so this reads as settings_.*(c.key), the switch
    // named by the case.
    settings_.*c.key = 0;
    Apply();
    EXPECT_EQ(rig_.Channel(kMusicChannel).IsPaused(), c.music);
    EXPECT_EQ(rig_.Channel(kFirstEnvChannel).IsPaused(), c.env);
    EXPECT_EQ(music_.MusicObject(0).Name().NarrowView(), "bgm01");  // pausing keeps the name
    Apply();                                                        // nothing changed since
    EXPECT_EQ(rig_.Channel(kMusicChannel).IsPaused(), c.music);
    settings_.*c.key = 1;
    Apply();
    EXPECT_FALSE(rig_.Channel(kMusicChannel).IsPaused());
    EXPECT_FALSE(rig_.Channel(kFirstEnvChannel).IsPaused());
    if (c.music && !c.env) {
      // Music alone restarted: from its beginning (the rain goes on underneath).
      music_.StopEnv(Sound(), settings_, 0);
      EXPECT_TRUE(StartsWith(Mix(64), Head(1)));
      music_.PlayEnv(Sound(), settings_, 0, "rain", 1.0f, 0.0f);
    }
    Mix(4096);
  }
}

TEST_F(MusicStreams, APlayWhileTheKindIsOffWaitsForTheSwitch) {
  settings_.MusicEnable = 0;
  // Records the switch as already off. Otherwise previous_ would still hold 1, and turning it on
  // would look like no change to Apply.
  previous_.CopyFrom(settings_);
  PlayMusic("bgm02");
  EXPECT_FALSE(Sound().IsStreamActive(kMusicChannel));
  // The name is kept although no stream was opened; it is what Apply starts once the switch is on.
  EXPECT_EQ(music_.MusicObject(0).Name().NarrowView(), "bgm02");
  settings_.MusicEnable = 1;
  Apply();
  EXPECT_TRUE(StartsWith(Mix(64), Head(2)));
}

TEST_F(MusicStreams, TheVolumesGiveEachKindItsGainInSinglePrecision) {
  PlayMusic("bgm01", 0.5f);
  music_.PlayEnv(Sound(), settings_, 1, "rain", 1.0f, 0.0f);
  struct Case {
    int32_t sound, music, effect;
    float musicGain, envGain;
  };
  // Each step takes a fifth off, and the master volume multiplies in. In the third case music gets
  // (1 - 3/5) * (1 - 2/5) = 0.24 and the environment 0.8 * 0.6 = 0.48. The object's own 0.5 then
  // brings the music to 0.12. The gains are spelled out in float steps because 1.0f - 4.0f / 5.0f
  // is not exactly 0.2f.
  for (const Case& c : {Case{0, 1, 0, 0.8f, 1.0f}, Case{0, 0, 4, 1.0f, 1.0f - 4.0f / 5.0f},
                        Case{2, 3, 1, (1.0f - 3.0f / 5.0f) * (1.0f - 2.0f / 5.0f),
                             (1.0f - 1.0f / 5.0f) * (1.0f - 2.0f / 5.0f)}}) {
    settings_.SoundVolume = c.sound;
    settings_.MusicVolume = c.music;
    settings_.EffectVolume = c.effect;
    Apply();
    EXPECT_EQ(BufferVolume(kMusicChannel), sound::LinearVolumeToHundredths(c.musicGain * 0.5f))
        << c.music;
    EXPECT_EQ(BufferVolume(kFirstEnvChannel + 1), sound::LinearVolumeToHundredths(c.envGain))
        << c.effect;
  }
}

TEST_F(MusicStreams, SecondsFollowTheStreamThenTheClockAfterTheEnd) {
  // A start time other than 0 keeps the clock's reading and the time since the start apart.
  rig_.Clock().Set(5000);
  PlayMusic("short");
  EXPECT_EQ(music_.MusicObject(0).StartTime(), 5000u);
  // A quarter second is half of the track, so the stream is still running and supplies the seconds
  // itself.
  Mix(kSeconds / 4);
  EXPECT_NEAR(music_.MusicSeconds(Sound(), 0), Sound().GetStreamSeconds(kMusicChannel), 1e-6);
  Mix(kSeconds);
  Sound().Update(0.05f);
  ASSERT_FALSE(Sound().IsStreamActive(kMusicChannel));
  // Once the stream has ended, the time comes from the clock less the object's StartTime, turned
  // from milliseconds into seconds.
  const float expected = static_cast<float>(rig_.Clock().Milliseconds() - 5000) / 1000.0f;
  EXPECT_FLOAT_EQ(music_.MusicSeconds(Sound(), 0), expected);
}

TEST_F(MusicStreams, ARestoreStartsTheNameAgainWithItsFadeInCentred) {
  music_.PlayMusic(Sound(), settings_, 0, "bgm01", 1.0f, -1.0f, 0.0f);  // hard left
  Mix(kSeconds);
  const TMusicObject& object = music_.MusicObject(0);
  std::vector<uint8_t> record(music_.DumpSize());
  music_.Dump(record);
  // The same name with a 2 s fade-in stored.
  record[4 + 5 + 1 + 4] = 0x00;
  // The fade-in follows the kind (4), "bgm01" (5), its zero (1) and the volume (4), so it starts
  // at byte 14. The bytes 00 00 00 40 are 2.0f, low byte first.
  record[4 + 5 + 1 + 5] = 0x00;
  record[4 + 5 + 1 + 6] = 0x00;
  record[4 + 5 + 1 + 7] = 0x40;
  // Name and volume equal what is playing, which for PlayMusic would mean going on. Restore has to
  // start the track again all the same, or the fade-in would not be heard.
  ASSERT_EQ(music_.Restore(nullptr, &Sound(), &settings_, record), record.size());
  EXPECT_EQ(object.FadeIn(), 2.0f);
  // The pan is not part of the dump, so the hard left of the first play is lost and the restored
  // track is centred.
  EXPECT_EQ(rig_.Channel(kMusicChannel).Buffer().Pan(), 0);
  const std::vector<int16_t> start = Mix(4096);
  EXPECT_EQ(start[0], 0);  // silent at the start of the fade
  EXPECT_NEAR(rig_.Channel(kMusicChannel).FadeFactor(), 0.0f, 0.05f);
  // 20 updates of 0.05 s make 1 s, half of the 2 s fade, hence a factor near 0.5.
  for (int i = 0; i < 20; ++i) Sound().Update(0.05f);
  EXPECT_NEAR(rig_.Channel(kMusicChannel).FadeFactor(), 0.5f, 0.05f);
}

}  // namespace
