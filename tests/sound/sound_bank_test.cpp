#include "sound/sound_bank.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/sound_sink.h"
#include "sound/bank_fixture.h"
#include "tools/px_writer.h"

namespace {

using sound_test::ConstantContainer;
using sound_test::ConstantTrack;
using sound_test::ConstantTrackSpec;

constexpr uint32_t kLongFrames = 44100;  // one second: outlasts every render below

class Bank : public testing::Test {
 protected:
  void LoadConstants(std::initializer_list<ConstantTrackSpec> tracks,
                     uint32_t frames = kLongFrames) {
    const std::vector<uint8_t> file =
        ConstantContainer(std::span(tracks.begin(), tracks.size()), frames);
    bank_.Load(device_, file, 4);
  }
  std::vector<int> PlayingIds() const {
    std::vector<int> ids;
    for (const TBankVoice& voice : bank_.Voices()) {
      ids.push_back(voice.Playing ? voice.Id : -1);
    }
    return ids;
  }
  std::vector<uint32_t> Positions() const {
    std::vector<uint32_t> positions;
    for (const TBankVoice& voice : bank_.Voices()) {
      positions.push_back(voice.Buffer.Position());
    }
    return positions;
  }

  platform::HeadlessSoundSink sink_;
  TDirectSoundDevice device_{&sink_.Device()};
  TSoundBank bank_;
};

TEST_F(Bank, LoadKeepsEveryAcceptedTrackInFileOrder) {
  tools::PxTrackSpec tooShortHead = ConstantTrack(20, 1, 4);
  tooShortHead.declaredChunkSize = 30;
  tools::PxTrackSpec framesBeyondData = ConstantTrack(21, 1, 4);
  framesBeyondData.frames = 5;
  tools::PxTrackSpec eightBit = ConstantTrack(22, 0, 0);
  eightBit.bitsPerSample = 8;
  eightBit.sampleRate = 11025;
  eightBit.frames = 3;
  eightBit.data = {0x80, 0xFF, 0x00};
  const std::vector<uint8_t> file = tools::PxWriter()
                                        .AddTrack(ConstantTrack(7, 100, 8))
                                        .AddLoop(2)
                                        .AddTrack(framesBeyondData)
                                        .AddTrack(ConstantTrack(3, 200, 0))
                                        .AddTrack(eightBit)
                                        .AddTrack(tooShortHead)
                                        .Finish();
  bank_.Load(device_, file, 4);

  ASSERT_EQ(bank_.Tracks().size(), 4u);
  EXPECT_EQ(bank_.Tracks()[0].Id, 7);
  EXPECT_EQ(bank_.Tracks()[0].Buffer.Bytes(), 16u);
  // Five frames claimed, four held: the fifth is silence.
  EXPECT_EQ(bank_.Tracks()[1].Id, 21);
  EXPECT_EQ(bank_.Tracks()[1].Buffer.Bytes(), 10u);
  // No frames: the device makes no buffer, but the track keeps its place.
  EXPECT_EQ(bank_.Tracks()[2].Id, 3);
  EXPECT_TRUE(bank_.Tracks()[2].Buffer.IsEmpty());
  EXPECT_EQ(bank_.Tracks()[3].Id, 22);
  EXPECT_EQ(bank_.Tracks()[3].SampleRate, 11025u);
  EXPECT_EQ(bank_.Tracks()[3].Buffer.Get()->Format(), (platform::SoundFormat{1, 11025, 8}));
  EXPECT_EQ(bank_.Voices().size(), 4u);
  EXPECT_FALSE(bank_.Play(device_, 3, 1.0f, 0.0f, 0));
  EXPECT_TRUE(bank_.Play(device_, 21, 1.0f, 0.0f, 0));
}

TEST_F(Bank, TracksPastTheBanksBytesTakeNoPlaceAndAShorterOneAfterThemStillFits) {
  // Mono 16-bit tracks of 100 frames (200 bytes each) and one of 20 (40 bytes) in a bank
  // of 450 bytes: the third does not fit in what the first two left, the fourth does.
  const std::vector<uint8_t> file = tools::PxWriter()
                                        .AddTrack(ConstantTrack(1, 100, 100))
                                        .AddTrack(ConstantTrack(2, 100, 100))
                                        .AddTrack(ConstantTrack(3, 100, 100))
                                        .AddTrack(ConstantTrack(4, 100, 20))
                                        .Finish();
  bank_.Load(device_, file, 4, 450);
  std::vector<int> ids;
  for (const TBankTrack& track : bank_.Tracks()) ids.push_back(track.Id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 4}));
  bank_.Load(device_, file, 4);
  EXPECT_EQ(bank_.Tracks().size(), 4u);
}

TEST_F(Bank, WrongMagicLeavesNothingToPlayAndTruncatedTracksArePadded) {
  LoadConstants({{7, 100}});
  std::vector<uint8_t> file = ConstantContainer(std::vector<ConstantTrackSpec>{{7, 100}}, 100);
  std::vector<uint8_t> wrongMagic = file;
  wrongMagic[0] = 'g';
  bank_.Load(device_, wrongMagic, 4);
  EXPECT_TRUE(bank_.Tracks().empty());
  EXPECT_TRUE(bank_.Voices().empty());
  EXPECT_FALSE(bank_.Play(device_, 7, 1.0f, 0.0f, 0));

  // The declared total says 100 frames follow; the bytes given end halfway through them:
  // the track is kept at its length, the missing half silent.
  bank_.Load(device_, std::span(file).first(file.size() - 100), 4);
  ASSERT_EQ(bank_.Tracks().size(), 1u);
  EXPECT_EQ(bank_.Tracks()[0].Buffer.Bytes(), 200u);
  EXPECT_EQ(bank_.Voices().size(), 4u);
  // Cut inside the track's head: nothing to play.
  bank_.Load(device_, std::span(file).first(20), 4);
  EXPECT_TRUE(bank_.Tracks().empty());
}

TEST_F(Bank, PlayDuplicatesTheFirstTrackOfTheIdAtItsVolumeAndPan) {
  LoadConstants({{5, 8000}, {5, 16000}});
  ASSERT_TRUE(bank_.Play(device_, 5, 0.5f, 0.5f, 0));
  const TBankVoice& voice = bank_.Voices()[0];
  EXPECT_TRUE(voice.Playing);
  EXPECT_EQ(voice.Id, 5);
  EXPECT_EQ(voice.Buffer.Volume(), -1204);
  EXPECT_EQ(voice.Buffer.Pan(), 5000);
  EXPECT_FALSE(voice.Buffer.GetStatus().looping);
  EXPECT_NE(voice.Buffer.Get(), bank_.Tracks()[0].Buffer.Get());

  sink_.Render(16);
  // -1204 is a quarter of the amplitude; pan 5000 leaves the right side whole.
  EXPECT_NEAR(sink_.Right(8), 2000, 2);
  EXPECT_LT(sink_.Left(8), 2000 / 10);
  // The track itself is never played, only its duplicates.
  EXPECT_FALSE(bank_.Tracks()[0].Buffer.GetStatus().playing);
}

struct VoiceTableCase {
  const char* name;
  std::vector<int> before;  // ids started, each with the voice count as limit
  int id;
  int limit;
  bool started;
  std::vector<int> after;   // id per voice, -1 idle
  std::vector<bool> moved;  // voice keeps playing from where it was
};

void PrintTo(const VoiceTableCase& c, std::ostream* os) { *os << c.name; }

class BankVoiceTable : public Bank, public testing::WithParamInterface<VoiceTableCase> {};

TEST_P(BankVoiceTable, InstanceLimitAndIdleVoices) {
  const VoiceTableCase& c = GetParam();
  LoadConstants({{1, 100}, {2, 100}, {3, 100}, {4, 100}, {5, 100}, {7, 100}});
  for (int id : c.before) {
    ASSERT_TRUE(bank_.Play(device_, id, 1.0f, 0.0f, 0));
  }
  sink_.Render(100);
  const std::vector<uint32_t> positions = Positions();

  EXPECT_EQ(bank_.Play(device_, c.id, 1.0f, 0.0f, c.limit), c.started);
  EXPECT_EQ(PlayingIds(), c.after);
  const std::vector<uint32_t> now = Positions();
  for (size_t i = 0; i < c.moved.size(); ++i) {
    if (c.after[i] == -1) continue;
    EXPECT_EQ(now[i] == positions[i], c.moved[i]) << "voice " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankVoiceTable,
    testing::Values(
        // The fourth voice of id 7 is stopped and starts the new sound from its beginning.
        VoiceTableCase{
            "FifthOfFour", {7, 7, 7, 7}, 7, 0, true, {7, 7, 7, 7}, {true, true, true, false}},
        // No idle voice, nothing of id 5 to stop: id 5 is not heard.
        VoiceTableCase{
            "NoIdleVoice", {1, 2, 3, 4}, 5, 0, false, {1, 2, 3, 4}, {true, true, true, true}},
        // Limit 1 stops every voice of the id; the first idle voice takes the new sound.
        VoiceTableCase{"LimitOne", {7, 1, 7}, 7, 1, true, {7, 1, -1, -1}, {false, true}},
        // An id the bank does not hold stops nothing, even with limit 1.
        VoiceTableCase{"UnknownId", {7, 1}, 9, 1, false, {7, 1, -1, -1}, {true, true}},
        // Limit 2 keeps one earlier voice of the id.
        VoiceTableCase{"LimitTwo", {7, 7, 7}, 7, 2, true, {7, 7, -1, -1}, {true, false}}),
    [](const testing::TestParamInfo<VoiceTableCase>& info) { return info.param.name; });

TEST_F(Bank, FinishedOneShotsAreReclaimedSilenced) {
  LoadConstants({{1, 1000}}, 441);
  ASSERT_TRUE(bank_.Play(device_, 1, 1.0f, 0.0f, 0));
  ASSERT_TRUE(bank_.Play(device_, 1, 1.0f, 0.0f, 0));
  EXPECT_TRUE(bank_.IsPlaying());
  sink_.Render(400);
  bank_.ReclaimFinishedVoices();
  EXPECT_EQ(PlayingIds(), (std::vector<int>{1, 1, -1, -1}));

  sink_.Render(100);
  // Played out but not yet reclaimed: marked playing, yet no longer heard.
  EXPECT_FALSE(bank_.IsPlaying());
  EXPECT_EQ(PlayingIds(), (std::vector<int>{1, 1, -1, -1}));
  bank_.ReclaimFinishedVoices();
  EXPECT_EQ(PlayingIds(), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(bank_.Voices()[0].Buffer.Volume(), platform::kVolumeSilent);
  // The duplicate stays with the idle voice until its next start.
  EXPECT_FALSE(bank_.Voices()[0].Buffer.IsEmpty());
}

TEST_F(Bank, AVoiceWhoseDuplicateFailedIsReclaimedAtTheNextStep) {
  LoadConstants({{1, 1000}});
  TDirectSoundDevice gone;  // duplicates cannot be made
  EXPECT_TRUE(bank_.Play(gone, 1, 1.0f, 0.0f, 0));
  EXPECT_TRUE(bank_.Voices()[0].Playing);
  EXPECT_TRUE(bank_.Voices()[0].Buffer.IsEmpty());
  EXPECT_FALSE(bank_.IsPlaying());
  bank_.ReclaimFinishedVoices();
  EXPECT_FALSE(bank_.Voices()[0].Playing);
}

TEST_F(Bank, StopVoiceAndStopAllReportWhatWasPlaying) {
  LoadConstants({{1, 1000}, {2, 1000}});
  ASSERT_TRUE(bank_.Play(device_, 1, 1.0f, 0.0f, 0));
  ASSERT_TRUE(bank_.Play(device_, 2, 1.0f, 0.0f, 0));
  for (int index : {-1, 4, 9}) {
    EXPECT_FALSE(bank_.StopVoice(index)) << index;
  }
  EXPECT_FALSE(bank_.StopVoice(3));
  EXPECT_TRUE(bank_.StopVoice(1));
  EXPECT_FALSE(bank_.StopVoice(1));
  EXPECT_FALSE(bank_.Voices()[1].Buffer.GetStatus().playing);
  EXPECT_EQ(bank_.Voices()[1].Buffer.Volume(), platform::kVolumeSilent);
  ASSERT_TRUE(bank_.Play(device_, 2, 1.0f, 0.0f, 0));
  ASSERT_TRUE(bank_.Play(device_, 2, 1.0f, 0.0f, 0));
  EXPECT_EQ(bank_.StopAll(), 3);
  EXPECT_FALSE(bank_.IsPlaying());
  sink_.Render(8);
  EXPECT_EQ(sink_.Left(7), 0);
}

TEST_F(Bank, LoadingAgainSilencesThePlayingVoices) {
  LoadConstants({{1, 1000}});
  ASSERT_TRUE(bank_.Play(device_, 1, 1.0f, 0.0f, 0));
  sink_.Render(4);
  EXPECT_EQ(sink_.Left(3), 1000);
  LoadConstants({{2, 500}});
  EXPECT_FALSE(bank_.IsPlaying());
  sink_.Render(4);
  EXPECT_EQ(sink_.Left(7), 0);
  bank_.Clear();
  EXPECT_TRUE(bank_.Tracks().empty());
  EXPECT_TRUE(bank_.Voices().empty());
}

TEST_F(Bank, AdpcmTracksAreDecodedAndOggTracksKeepTheDecodersRate) {
  tools::PxTrackSpec adpcm;
  adpcm.id = 1;
  adpcm.codec = 2;
  adpcm.bitsPerSample = 4;
  adpcm.frames = 2;
  adpcm.data.assign(16, 0);
  adpcm.data[0] = 0x10, adpcm.data[1] = 0x01, adpcm.data[2] = 0x1F;  // 65, 64
  std::vector<int16_t> tone(2205);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i % 50 < 25) ? 6000 : -6000;
  auto ogg = tools::TrackFromSamples(2, 3, 1, 22050, tone);
  ASSERT_TRUE(ogg.has_value());
  // The head may say otherwise; the stream's own rate and channels win.
  ogg->sampleRate = 44100;
  ogg->channels = 2;
  bank_.Load(device_, tools::PxWriter().AddTrack(adpcm).AddTrack(*ogg).Finish(), 4);

  ASSERT_EQ(bank_.Tracks().size(), 2u);
  EXPECT_EQ(bank_.Tracks()[1].SampleRate, 22050u);
  EXPECT_EQ(bank_.Tracks()[1].Buffer.Get()->Format(), (platform::SoundFormat{1, 22050, 16}));
  EXPECT_EQ(bank_.Tracks()[1].Buffer.Bytes(), tone.size() * 2);
  ASSERT_TRUE(bank_.Play(device_, 1, 1.0f, 0.0f, 0));
  sink_.Render(2);
  EXPECT_EQ(sink_.Left(0), 65);
  EXPECT_EQ(sink_.Right(1), 64);
}

}  // namespace
