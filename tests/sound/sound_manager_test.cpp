/*
 * Drives the sound manager through its states: not started, started with or without a device,
 * started again, and shut down. Start sizes a table of streams and a table of banks, and later
 * calls address both by index. A call with a bad index, or on a manager without a device, must
 * change nothing and return false, zero or null, which ExpectInert checks in one sweep. The
 * remaining tests load constant-valued tracks into banks, so volumes and mixing can be read
 * directly from the voices and from the frames the headless sink renders.
 */
#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "foundation/errors.h"
#include "platform/headless/sound_sink.h"
#include "sound/bank_fixture.h"

namespace {

using sound_test::ConstantContainer;
using sound_test::ConstantTrackSpec;

// The two tables differ in size on purpose of the checks below: 9 and 10 are past the last bank
// but still name streams.
constexpr int kStreams = 11;
constexpr int kBanks = 9;
const platform::SoundFormat kCdFormat{2, 44100, 16};

// Builds a container with a single track under id 1, the id the tests pass to PlayBankSound. The
// default length is one second at 44100 Hz, far longer than the tests render, so a default track
// is still playing when they look at it.
std::vector<uint8_t> OneTrack(int16_t value, uint32_t frames = 44100) {
  return ConstantContainer(std::vector<ConstantTrackSpec>{{1, value}}, frames);
}

class Manager : public testing::Test {
 protected:
  void StartWithDevice(int soundBuffer = 2) {
    manager_.Start(&sink_.Device(), kStreams, kBanks, true, kCdFormat, soundBuffer, true);
  }
  // Renders a little more, then checks everything the sink has gathered from the given frame on,
  // including frames of earlier renders. The ASSERT leaves only this helper, so a failing caller
  // still runs on.
  void ExpectSilentFrom(size_t frame) {
    sink_.Render(64);
    for (size_t f = frame; f < sink_.Frames(); ++f) {
      ASSERT_EQ(sink_.Left(f), 0) << "frame " << f;
    }
  }

  platform::HeadlessSoundSink sink_;
  // Declared after sink_ so that it is destroyed first, while the device it was started on still
  // exists.
  TSoundManager manager_;
};

// Runs every stream and bank operation on one index and checks that each does nothing.
void ExpectInert(TSoundManager& manager, int index) {
  SCOPED_TRACE(testing::Message() << "index " << index);
  manager.OpenChannel(index, 44100, 2, 30, 4, 8);
  EXPECT_FALSE(manager.OpenStream(index, "sound/music.pk", 0, 1.0f, 0.0f, 0.0f, 0, -2, -2));
  manager.StopStream(index);
  manager.FadeOutStream(index, 1.0f);
  manager.PauseOrResumeStream(index, true);
  manager.SetStreamVolume(index, 0.5f);
  manager.SetStreamPan(index, 0.5f);
  EXPECT_FALSE(manager.IsStreamActive(index));
  EXPECT_EQ(manager.GetStreamLevel(index, -1), 0.0f);
  EXPECT_EQ(manager.GetStreamSeconds(index), 0.0f);
  // With a bad index or no device the load must leave no bank behind, which is why Bank() is still
  // null at the end, even where BankCount() covers the index.
  manager.LoadBank(index, OneTrack(1000));
  EXPECT_FALSE(manager.PlayBankSound(index, 1, 1.0f));
  manager.SetBankVolume(index, 0.25f);
  EXPECT_FALSE(manager.IsBankPlaying(index));
  manager.StopBank(index);
  EXPECT_EQ(manager.Bank(index), nullptr);
}

// The operations on whole tables, for a manager whose tables are empty or without a device.
void ExpectTablesInert(TSoundManager& manager) {
  manager.StopAllBanks();
  manager.Update(0.05f);
}

TEST_F(Manager, DoesNothingBeforeStartAndAfterShutdown) {
  EXPECT_EQ(manager_.StreamCount(), 0);
  EXPECT_EQ(manager_.BankCount(), 0);
  EXPECT_EQ(manager_.BufferMultiplier(), 1);
  for (int index : {-1, 0, 1, 8}) {
    ExpectInert(manager_, index);
  }
  ExpectTablesInert(manager_);
  StartWithDevice();
  manager_.Shutdown();
  EXPECT_FALSE(manager_.HasDevice());
  EXPECT_EQ(manager_.StreamCount(), 0);
  EXPECT_EQ(manager_.BankCount(), 0);
  EXPECT_EQ(manager_.BufferMultiplier(), 1);
  EXPECT_FALSE(manager_.NoOverlappedReads());
  for (int index : {-1, 0, 1, 8}) {
    ExpectInert(manager_, index);
  }
  ExpectTablesInert(manager_);
  ExpectSilentFrom(0);
}

TEST_F(Manager, WithoutADeviceTheTablesExistButNothingSounds) {
  manager_.Start(nullptr, kStreams, kBanks, true, kCdFormat, 2, true);
  EXPECT_FALSE(manager_.HasDevice());
  EXPECT_EQ(manager_.StreamCount(), kStreams);
  EXPECT_EQ(manager_.BankCount(), kBanks);
  // The settings are taken over even without a device: sound buffer setting 2 gives the multiplier
  // 4, as it does with one.
  EXPECT_EQ(manager_.BufferMultiplier(), 4);
  for (int index : {-1, 0, 2, kBanks - 1, kStreams - 1, kStreams}) {
    ExpectInert(manager_, index);
  }
  ExpectTablesInert(manager_);
}

TEST_F(Manager, IndicesOutsideTheTablesDoNothing) {
  StartWithDevice();
  manager_.LoadBank(0, OneTrack(1000));
  ASSERT_TRUE(manager_.PlayBankSound(0, 1, 1.0f));
  for (int index : {-1, kBanks, kBanks + 5, kStreams, kStreams + 5}) {
    ExpectInert(manager_, index);
  }
  // Bank 0 neither stopped nor changed its factor.
  EXPECT_TRUE(manager_.IsBankPlaying(0));
  // Voice 0 is still busy because nothing has been rendered, so this play takes voice 1. Its
  // volume of 0 shows that the 0.25 set through the bad indices never reached bank 0.
  ASSERT_TRUE(manager_.PlayBankSound(0, 1, 1.0f));
  EXPECT_EQ(manager_.Bank(0)->Voices()[1].Buffer.Volume(), 0);
}

TEST_F(Manager, StartKeepsTheSettingsAndAsksThePrimaryFormat) {
  struct Case {
    int soundBuffer;
    bool useOverlappedRead;
    int multiplier;
  };
  // The multiplier is 1 shifted left by the setting: 0, 1 and 2 give 1, 2 and 4. No format is
  // passed here, so the primary format stays unset although the last argument allows it.
  for (const Case& c : {Case{0, true, 1}, Case{1, false, 2}, Case{2, true, 4}}) {
    manager_.Start(&sink_.Device(), kStreams, kBanks, c.useOverlappedRead, std::nullopt,
                   c.soundBuffer, true);
    EXPECT_EQ(manager_.BufferMultiplier(), c.multiplier);
    EXPECT_EQ(manager_.NoOverlappedReads(), !c.useOverlappedRead);
  }
  EXPECT_FALSE(sink_.Device().PrimaryFormat().has_value());
  // The reverse case: a format is given but the last argument is false. Both are needed before the
  // device is asked.
  manager_.Start(&sink_.Device(), kStreams, kBanks, true, kCdFormat, 2, false);
  EXPECT_FALSE(sink_.Device().PrimaryFormat().has_value());
  StartWithDevice();
  EXPECT_EQ(sink_.Device().PrimaryFormat(), kCdFormat);
}

TEST_F(Manager, ARefusedPrimaryFormatIsTheCriticalError) {
  EXPECT_THROW(manager_.Start(&sink_.Device(), kStreams, kBanks, true,
                              platform::SoundFormat{3, 44100, 16}, 2, true),
               TBrantisError::TBrantisCriticalError);
}

TEST_F(Manager, ASecondStartReleasesTheFirst) {
  StartWithDevice();
  manager_.LoadBank(3, OneTrack(1000));
  ASSERT_TRUE(manager_.PlayBankSound(3, 1, 1.0f));
  // A bank's factor touches later plays only, so the running voice keeps full volume. If the
  // second Start failed to release it, the silence check would hear it.
  manager_.SetBankVolume(3, 0.0f);
  StartWithDevice();
  EXPECT_TRUE(manager_.Bank(3)->Tracks().empty());
  ExpectSilentFrom(0);
  manager_.LoadBank(3, OneTrack(1000));
  ASSERT_TRUE(manager_.PlayBankSound(3, 1, 1.0f));
  EXPECT_EQ(manager_.Bank(3)->Voices()[0].Buffer.Volume(), 0);  // the factor is 1.0 again
}

TEST_F(Manager, BankPlaysAreScaledByTheBankVolumeAndCentred) {
  StartWithDevice();
  manager_.LoadBank(2, OneTrack(8000));
  ASSERT_TRUE(manager_.PlayBankSound(2, 1, 1.0f));
  manager_.SetBankVolume(2, 0.5f);
  ASSERT_TRUE(manager_.PlayBankSound(2, 1, 0.5f));
  const TSoundBank& bank = *manager_.Bank(2);
  EXPECT_EQ(bank.Voices().size(), static_cast<size_t>(TSoundManager::kBankVoices));
  // The factor applies to later plays only.
  EXPECT_EQ(bank.Voices()[0].Buffer.Volume(), 0);
  // Sound gain 0.5 times bank factor 0.5 is 0.25, and 4000 * log10(0.25) is -2408.2.
  EXPECT_EQ(bank.Voices()[1].Buffer.Volume(), -2408);  // gain 0.25
  EXPECT_EQ(bank.Voices()[1].Buffer.Pan(), 0);
  sink_.Render(4);
  // Minus 24.08 dB is one sixteenth of the amplitude, so the second voice adds 500 to the first
  // one's 8000. The tolerance of 2 leaves room for rounding in the mix.
  EXPECT_NEAR(sink_.Left(3), 8000 + 8000 / 16, 2);
  EXPECT_EQ(sink_.Left(3), sink_.Right(3));
}

TEST_F(Manager, UpdateReclaimsFinishedVoicesOfEveryBank) {
  StartWithDevice();
  // 441 frames last 10 ms and 44100 last a second, so after the 50 ms rendered below only bank 0
  // has run out. Banks 0 and 8 are the two ends of the table.
  manager_.LoadBank(0, OneTrack(1000, 441));
  manager_.LoadBank(8, OneTrack(1000, 44100));
  ASSERT_TRUE(manager_.PlayBankSound(0, 1, 1.0f));
  ASSERT_TRUE(manager_.PlayBankSound(8, 1, 1.0f));
  sink_.Render(2205);  // the 50 ms between two timer steps
  // The voice's Playing flag is cleared by this step and not by the rendering, so Update has to
  // come after Render.
  manager_.Update(0.05f);
  EXPECT_FALSE(manager_.Bank(0)->Voices()[0].Playing);
  EXPECT_TRUE(manager_.Bank(8)->Voices()[0].Playing);
  EXPECT_FALSE(manager_.IsBankPlaying(0));
  EXPECT_TRUE(manager_.IsBankPlaying(8));
  manager_.StopAllBanks();
  EXPECT_FALSE(manager_.IsBankPlaying(8));
}

TEST_F(Manager, OpeningAMissingFileLeavesEveryChannelSilent) {
  StartWithDevice();
  for (int channel = 0; channel < kStreams; ++channel) {
    // Channels 0 and 1 are mono and the others stereo, so the refusal is checked for both layouts.
    manager_.OpenChannel(channel, 44100, channel < 2 ? 1 : 2, 30, 4, 8);
    EXPECT_FALSE(manager_.OpenStream(channel, "voice/voice.pk", 0, 1.0f, 0.0f, 0.0f, 0, -2, -2));
    EXPECT_FALSE(manager_.IsStreamActive(channel));
    EXPECT_EQ(manager_.GetStreamLevel(channel, 0), 0.0f);
    EXPECT_EQ(manager_.GetStreamSeconds(channel), 0.0f);
  }
}

}  // namespace
