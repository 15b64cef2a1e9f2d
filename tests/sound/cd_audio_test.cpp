// The sound manager's CD commands on the recording CD device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/cd_recorder.h"
#include "platform/shell_events.h"
#include "sound/cd_commands.h"
#include "sound/sound_manager.h"

namespace {

using sound_test::Commands;
using sound_test::kOpenDrive3;
using sound_test::Then;

// Runs the manager against a recorder and compares the exact command strings. Start sends nothing
// by itself; the drive is opened by the first play. cd_ is declared before manager_ because the
// manager is given its address and members are destroyed in reverse order.
class CdCommands : public testing::Test {
 protected:
  void SetUp() override {
    // Makes 12 the disc's last track. The manager asks for the count while it opens a drive, so a
    // changed reply has no effect until the next opening.
    cd_.SetReply("status VOZIR number of tracks", "12");
    manager_.Start(nullptr, &cd_, 11, 9, false, std::nullopt, 0, false);
  }

  Commands Take() { return sound_test::TakeCommands(cd_); }

  platform::HeadlessCdAudio cd_;
  TSoundManager manager_;
};

TEST_F(CdCommands, FirstPlayOpensTheDriveThenPlaysOneTrackWithNotify) {
  EXPECT_TRUE(manager_.PlayCdTrack("3", 5, true));
  // A play ends where the next track starts, so track 5 is sent as from 5 to 6.
  EXPECT_EQ(Take(), Then(kOpenDrive3, {"play VOZIR from 5 to 6 notify"}));
  EXPECT_EQ(manager_.CdTrackCount(), 12);
}

TEST_F(CdCommands, ASecondPlayOnTheSameDriveOnlyPlays) {
  manager_.PlayCdTrack("3", 5, true);
  Take();
  EXPECT_TRUE(manager_.PlayCdTrack("3", 2, false));
  EXPECT_EQ(Take(), (Commands{"play VOZIR from 2 to 3"}));
}

TEST_F(CdCommands, AnotherDriveReopens) {
  manager_.PlayCdTrack("3", 5, true);
  Take();
  // The new count has to replace the old 12: on a disc of 4 tracks, track 4 is the last and gets
  // no end, where the old count would send "to 5".
  cd_.SetReply("status VOZIR number of tracks", "4");
  EXPECT_TRUE(manager_.PlayCdTrack("5", 4, false));
  EXPECT_EQ(Take(), (Commands{"close VOZIR", "open 5: type cdaudio alias VOZIR",
                              "status VOZIR number of tracks", "set VOZIR time format tmsf",
                              "play VOZIR from 4"}));
}

TEST_F(CdCommands, TheLastTrackPlaysToTheEndOfTheDisc) {
  EXPECT_TRUE(manager_.PlayCdTrack("3", 12, false));
  EXPECT_EQ(Take(), Then(kOpenDrive3, {"play VOZIR from 12"}));
}

TEST_F(CdCommands, TracksOutsideTheDiscAreRefusedUnsent) {
  // Opens the drive first, so that the refusals below come from a known count of 12 and not from a
  // drive that was never asked.
  manager_.PlayCdTrack("3", 1, false);
  Take();
  for (int track : {13, 0, -1}) {
    EXPECT_FALSE(manager_.PlayCdTrack("3", track, true)) << track;
  }
  EXPECT_EQ(Take(), Commands{});
}

TEST_F(CdCommands, AFailedOpenIsNotRetriedOnThatDrive) {
  cd_.FailCommand("open 3: type cdaudio alias VOZIR");
  cd_.FailCommand("status VOZIR number of tracks");
  EXPECT_FALSE(manager_.PlayCdTrack("3", 5, true));
  // The opening sequence runs to its end even though two of its commands fail. The drive is
  // remembered all the same, which is why the second play sends nothing.
  EXPECT_EQ(Take(), kOpenDrive3);
  EXPECT_FALSE(manager_.PlayCdTrack("3", 5, true));
  EXPECT_EQ(Take(), Commands{});
}

TEST_F(CdCommands, AnEmptyDriveOpensAgainOnEveryPlay) {
  cd_.SetReply("status VOZIR number of tracks", "");
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(manager_.PlayCdTrack("", 1, false));
    EXPECT_EQ(Take(), (Commands{"close VOZIR", "open : type cdaudio alias VOZIR",
                                "status VOZIR number of tracks", "set VOZIR time format tmsf"}));
  }
}

TEST_F(CdCommands, TheTrackCountReadsTheLeadingDigitsUpTo99) {
  struct Case {
    const char* reply;
    int count;
  };
  // Reading stops at the first character that is not a digit, and a reply without leading digits
  // counts as 0. The twelve-digit reply is larger than an int can hold and must still end at 99.
  for (const Case& c : {Case{"12abc", 12}, Case{"x", 0}, Case{"", 0}, Case{"7", 7},
                        Case{"123456789012", 99}, Case{"05 tracks", 5}}) {
    cd_.SetReply("status VOZIR number of tracks", c.reply);
    manager_.PlayCdTrack("4", 1, false);  // another drive each time: the device reopens
    manager_.PlayCdTrack("3", 1, false);
    EXPECT_EQ(manager_.CdTrackCount(), c.count) << c.reply;
  }
}

TEST_F(CdCommands, ASuccessfulEndOfALoopingTrackPlaysItAgain) {
  manager_.PlayCdTrack("3", 5, true);
  Take();
  // Each successful end sends the whole play again, including notify; without that flag the next
  // end would not be reported and the loop would stop after one round.
  manager_.OnMciNotify(platform::kCdNotifySuccessful, 1);
  manager_.OnMciNotify(platform::kCdNotifySuccessful, 1);
  EXPECT_EQ(Take(), (Commands{"play VOZIR from 5 to 6 notify", "play VOZIR from 5 to 6 notify"}));
}

TEST_F(CdCommands, OnlyASuccessfulEndOfALoopingTrackPlaysAgain) {
  manager_.PlayCdTrack("3", 5, false);
  Take();
  // This track was started without looping, so even a successful end must not restart it.
  manager_.OnMciNotify(platform::kCdNotifySuccessful, 1);
  manager_.PlayCdTrack("3", 5, true);
  Take();
  for (uint32_t code :
       {platform::kCdNotifySuperseded, platform::kCdNotifyAborted, platform::kCdNotifyFailure}) {
    manager_.OnMciNotify(code, 1);
  }
  EXPECT_EQ(Take(), Commands{});
}

TEST_F(CdCommands, TheAbortAfterAStopIsIgnored) {
  manager_.PlayCdTrack("3", 5, true);
  // Stopping also ends the looping. Otherwise the late successful end below would start the music
  // again after the stop.
  EXPECT_TRUE(manager_.StopCdAudio());
  Take();
  manager_.OnMciNotify(platform::kCdNotifyAborted, 1);
  manager_.OnMciNotify(platform::kCdNotifySuccessful, 1);  // a late end of the stopped play
  EXPECT_EQ(Take(), Commands{});
}

TEST_F(CdCommands, AnEndQueuedDuringADialogLoopsOnceItCloses) {
  manager_.PlayCdTrack("3", 5, true);
  Take();
  platform::EventQueue queue;
  // A CD notification posted while the dialog is open has to be kept, since a lost one would end
  // the loop; the menu command posted beside it is discarded.
  queue.BeginModal();
  queue.Post(platform::CdNotifyEvent(platform::kCdNotifySuccessful, 1));
  queue.Post(platform::ShellEvent::Command(40001));  // dropped by the dialog
  queue.EndModal(0);
  const auto event = queue.Take(0);
  ASSERT_TRUE(event);
  ASSERT_EQ(event->kind, platform::EventKind::CdNotify);
  manager_.OnMciNotify(event->param1, event->param2);
  EXPECT_FALSE(queue.Take(0));
  EXPECT_EQ(Take(), (Commands{"play VOZIR from 5 to 6 notify"}));
}

TEST_F(CdCommands, ShutdownStopsAndClosesFirstAndSendsNothingAfter) {
  // The stop and close go out even though no track was ever played.
  manager_.Shutdown();
  EXPECT_EQ(Take(), (Commands{"stop VOZIR", "close VOZIR"}));
  manager_.Shutdown();
  EXPECT_FALSE(manager_.PlayCdTrack("3", 5, true));
  EXPECT_EQ(Take(), Commands{});
}

TEST_F(CdCommands, StartingAgainClosesTheOldDeviceAndForgetsItsDrive) {
  manager_.PlayCdTrack("3", 5, true);
  platform::HeadlessCdAudio other;
  other.SetReply("status VOZIR number of tracks", "12");
  manager_.Start(nullptr, &other, 11, 9, false, std::nullopt, 0, false);
  // The old device gets the stop and close. The new one must then get the full opening sequence:
  // if drive 3 were still remembered, only the play would be sent.
  EXPECT_EQ(Take(), Then(Then(kOpenDrive3, {"play VOZIR from 5 to 6 notify"}),
                         {"stop VOZIR", "close VOZIR"}));
  EXPECT_TRUE(manager_.PlayCdTrack("3", 5, true));
  EXPECT_EQ(other.Commands(), Then(kOpenDrive3, {"play VOZIR from 5 to 6 notify"}));
  // The local recorder is destroyed before the fixture's manager, so the manager has to let go of
  // it here.
  manager_.Shutdown();
}

TEST(CdWithoutDevice, EverySendFailsAndPlaysFindNoTracks) {
  TSoundManager manager;
  manager.Start(nullptr, 11, 9, false, std::nullopt, 0, false);
  EXPECT_FALSE(manager.SendMciCommand("stop VOZIR"));
  EXPECT_FALSE(manager.PlayCdTrack("3", 1, false));
  // Stopping reports success although the same command sent directly fails, so its result does not
  // prove that a command went out.
  EXPECT_TRUE(manager.StopCdAudio());
  EXPECT_FALSE(manager.IsCdAudioDisc('3'));
}

TEST(CdWithoutSoundDevice, TheCommandsStillGoOut) {
  platform::HeadlessCdAudio cd;
  cd.SetReply("status VOZIR number of tracks", "3");
  TSoundManager manager;
  manager.Start(nullptr, &cd, 11, 9, false, std::nullopt, 0, false);
  // The null first argument leaves the manager without a sound device, yet the CD commands take
  // their own path and still work.
  EXPECT_FALSE(manager.HasDevice());
  EXPECT_TRUE(manager.PlayCdTrack("3", 2, true));
  EXPECT_EQ(cd.Commands().back(), "play VOZIR from 2 to 3 notify");
}

}  // namespace
