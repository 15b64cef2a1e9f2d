// The CD track list: its text, the lookup names, loading it from the medium, and CD mode's
// routing of the music objects.
#include "sound/cd_track_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "platform/headless/cd_recorder.h"
#include "platform/headless/virtual_clock.h"
#include "sound/cd_commands.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

namespace {

using sound_test::Commands;
using sound_test::kOpenDrive3;
using sound_test::Then;

struct Expected {
  std::string name;
  int track;
  int loop;
};

// Passes the bytes with their length, so the parser gets no terminator to rely on and has to stop
// at the end of the span.
std::vector<TCdTrackEntry> Parse(const std::string& text) {
  return ParseCdTrackList(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void ExpectEntries(const std::string& text, const std::vector<Expected>& expected) {
  SCOPED_TRACE(testing::Message() << "list \"" << text << "\"");
  const std::vector<TCdTrackEntry> entries = Parse(text);
  // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
  // helper, not the calling test, so the remaining cases still run and the trace above tells which
  // list failed.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Name.NarrowView(), expected[i].name) << "entry " << i;
    EXPECT_EQ(entries[i].Track, expected[i].track) << "entry " << i;
    EXPECT_EQ(entries[i].Loop, expected[i].loop) << "entry " << i;
  }
}

TEST(CdTrackListText, LinesAndSeparators) {
  struct Case {
    std::string text;
    std::vector<Expected> entries;
  };
  // Names are stored in upper case. A missing or unreadable number becomes 0, 0x10 is read as
  // hexadecimal 16, and words after the third field are ignored. A line end closes an entry and
  // does not open another, so "a 1 1\n" is one entry, while a last line without a line end still
  // counts.
  const std::vector<Case> cases = {
      {"bgm01 2 1\n", {{"BGM01", 2, 1}}},
      {"bgm01 2 1\rbgm02 3 0\r", {{"BGM01", 2, 1}, {"BGM02", 3, 0}}},
      {"bgm01 2 1\r\nbgm02 3 0\r\n", {{"BGM01", 2, 1}, {"BGM02", 3, 0}}},
      {"a 1 1\nb 2 0\r\nc 3 1\rd 4 0", {{"A", 1, 1}, {"B", 2, 0}, {"C", 3, 1}, {"D", 4, 0}}},
      {"\t bgm01\t\t2  \t1 \t\n", {{"BGM01", 2, 1}}},
      // An empty line is an entry; LF CR is two line ends.
      {"a 1 1\n\nb 2 0\n\r", {{"A", 1, 1}, {"", 0, 0}, {"B", 2, 0}, {"", 0, 0}}},
      {"\n", {{"", 0, 0}}},
      {"", {}},
      {"last 7 1", {{"LAST", 7, 1}}},
      {"bgm01\nbgm02 5\n", {{"BGM01", 0, 0}, {"BGM02", 5, 0}}},
      {"hex 0x10 0X1 extra words\n", {{"HEX", 16, 1}}},
      {"neg -3 abc\n", {{"NEG", -3, 0}}},
      {"MiXeD 1 1\n", {{"MIXED", 1, 1}}},
  };
  for (const Case& c : cases) {
    ExpectEntries(c.text, c.entries);
  }
}

TEST(CdTrackListText, AtMost256EntriesAreKept) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += "n" + std::to_string(i) + " " + std::to_string(i % 99 + 1) + " 1\n";
  }
  const std::vector<TCdTrackEntry> entries = Parse(text);
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(entries[255].Name.NarrowView(), "N255");
  EXPECT_EQ(entries[255].Track, 255 % 99 + 1);
}

TEST(CdTrackListText, ALongNameIsCutAndItsRestDropped) {
  // Of the 300 letters 255 are kept. The other 45 must be skipped up to the separator; read as the
  // next field they would give track 0 and push the 4 into the loop field.
  const std::vector<TCdTrackEntry> entries = Parse(std::string(300, 'a') + " 4 1\nb 5 0\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name.NarrowView(), std::string(255, 'A'));
  EXPECT_EQ(entries[0].Track, 4);
  EXPECT_EQ(entries[0].Loop, 1);
  EXPECT_EQ(entries[1].Name.NarrowView(), "B");
}

TEST(CdTrackListText, LookupNames) {
  struct Case {
    const char* name;
    const char* lookup;
  };
  // The folder is cut at the first slash, so x/y/z keeps Y/Z. A backslash separates too, but d\e/f
  // gives F and not E/F. The rest ends at its first dot, which turns b.c.d into B.
  for (const Case& c :
       {Case{"bgm/bgm01.px", "BGM01"}, Case{"BGM01", "BGM01"}, Case{"bgm01.ogg", "BGM01"},
        Case{"a\\b.c.d", "B"}, Case{"x/y/z", "Y/Z"}, Case{"d\\e/f", "F"}, Case{"", ""}}) {
    EXPECT_EQ(CdLookupName(c.name).NarrowView(), c.lookup) << c.name;
  }
}

// Drives the music component in CD mode with a real list file in a temporary folder and the
// recorder as the disc. The CD state and the file system settings are global, so they are reset
// both before and after each test; otherwise a list loaded by one test would be found by the next.
class CdMode : public testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    ResetCdAudioGlobals();
    SetProgramFolder(folder_.Native());
    // The handler captures this fixture and so must not be called once the fixture is gone. It
    // records the name asked for and answers false.
    SetFileErrorHandler([this](std::string_view name, TFileErrorKind) {
      prompts_.emplace_back(name);
      return false;
    });
    cd_.SetReply("status VOZIR number of tracks", "12");
    sound_.Start(nullptr, &cd_, 11, 9, false, std::nullopt, 0, false, &clock_);
    settings_.SoundEnable = 1;
    settings_.MusicEnable = 1;
    settings_.SoundEffectEnable = 1;
    music_.Setup(sound_, 2, 1, 44100, 2, 3, 4, 44100, 2, 30);
    // With false as the second argument the list and the disc come from medium 3; the tests that
    // pass true search the drives for a disc.
    SetCdAudioMode(true, false);
  }
  void TearDown() override {
    // The manager is shut down while the recorder and the clock it was given still exist.
    sound_.Shutdown();
    ResetCdAudioGlobals();
    ResetFileSystem();
  }

  Commands Take() { return sound_test::TakeCommands(cd_); }
  // Plays once so that the device is open, and forgets the commands.
  void PlayFirst(std::string_view name) {
    music_.PlayMusic(sound_, settings_, 0, name, 1.0f, 0.0f, 0.0f);
    Take();
  }

  TempFolder folder_;
  std::vector<std::string> prompts_;
  platform::HeadlessCdAudio cd_;
  platform::VirtualClock clock_{1000};
  TSoundManager sound_;
  TSettings settings_{false};
  TMusicComponent music_;
};

TEST_F(CdMode, TheListOnMedium3PlaysItsTrackOnDrive3) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\nbgm02 12 0\n");
  music_.PlayMusic(sound_, settings_, 0, "bgm/bgm01.px", 0.5f, 0.0f, 2.0f);
  // The leading stop belongs to loading the list, which happens on the first play. Only then is
  // the drive opened and the entry's track sent, with notify because its loop field is 1.
  EXPECT_EQ(Take(), Then({"stop VOZIR"}, Then(kOpenDrive3, {"play VOZIR from 5 to 6 notify"})));
  EXPECT_EQ(gCdAudio.Drive, "3");
  // Counts the entries of the list, not the 12 tracks of the disc; CurrentTrack is likewise an
  // index into the list and not a track number.
  EXPECT_EQ(gCdAudio.TrackCount, 2);
  EXPECT_EQ(gCdAudio.CurrentTrack, 0);
  music_.PlayMusic(sound_, settings_, 0, "BGM02", 1.0f, 0.0f, 0.0f);
  // The list is loaded and the drive open, so the play goes out alone. Track 12 is the disc's last
  // and has no end, and loop 0 leaves out notify.
  EXPECT_EQ(Take(), (Commands{"play VOZIR from 12"}));
  EXPECT_EQ(gCdAudio.CurrentTrack, 1);
}

TEST_F(CdMode, WithoutACd3FolderTheListLiesInTheProgramFolder) {
  folder_.Write("CDDALIST", "bgm01 5 1\n");
  PlayFirst("bgm01");
  EXPECT_EQ(gCdAudio.CurrentTrack, 0);
  EXPECT_EQ(gCdAudio.Drive, "3");
}

TEST_F(CdMode, AMissingListGoesToThePromptAndPlaysNothing) {
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  EXPECT_FALSE(prompts_.empty());
  EXPECT_EQ(prompts_.front(), "3:/CDDALIST");
  // The stop is sent before the list is known to be missing, and no drive is opened because there
  // is no entry to play. A current entry of -1 means none.
  EXPECT_EQ(Take(), (Commands{"stop VOZIR"}));
  EXPECT_EQ(gCdAudio.TrackCount, 0);
  EXPECT_EQ(gCdAudio.CurrentTrack, -1);
}

TEST_F(CdMode, AnEmptyListPlaysNothing) {
  folder_.Write("cd3/CDDALIST", "");
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  // An empty file is a valid list without entries, so unlike a missing one it raises no prompt.
  EXPECT_TRUE(prompts_.empty());
  EXPECT_EQ(Take(), (Commands{"stop VOZIR"}));
}

TEST_F(CdMode, ANameTheListLacksKeepsTheCurrentEntry) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\n");
  PlayFirst("bgm01");
  music_.PlayMusic(sound_, settings_, 0, "other", 1.0f, 0.0f, 0.0f);
  // An unknown name is not a failed play: the list is not loaded again and the disc is not
  // stopped, so the earlier track goes on.
  EXPECT_EQ(Take(), Commands{});
  EXPECT_EQ(gCdAudio.CurrentTrack, 0);
}

TEST_F(CdMode, AFailedPlayWithAnOldListReloadsItOnce) {
  for (const bool secondFails : {false, true}) {
    SCOPED_TRACE(secondFails ? "the reloaded list fails too" : "the reloaded list plays");
    // Setting the mode again makes the next play load the list afresh. Without it the second round
    // would still hold the one-entry list of the first and would not find bgm01.
    SetCdAudioMode(true, false);
    folder_.Write("cd3/CDDALIST", "bgm01 5 1\nbgm02 6 1\n");
    PlayFirst(secondFails ? "bgm01" : "bgm/bgm01");
    cd_.FailCommand("play VOZIR from 6 to 7 notify");
    if (secondFails) {
      cd_.FailCommand("play VOZIR from 8 to 9 notify");
    }
    folder_.Write("cd3/CDDALIST", "bgm02 8 1\n");  // another disc's list
    music_.PlayMusic(sound_, settings_, 0, "bgm02", 1.0f, 0.0f, 0.0f);
    // The old list sends bgm02 to track 6. When that fails, the list is loaded again, which sends
    // the stop, and the same name is looked up anew and found at track 8. A second failure ends
    // the attempt, so both rounds send the same three commands.
    EXPECT_EQ(Take(), (Commands{"play VOZIR from 6 to 7 notify", "stop VOZIR",
                                "play VOZIR from 8 to 9 notify"}));
    EXPECT_EQ(gCdAudio.TrackCount, 1);
    EXPECT_EQ(gCdAudio.CurrentTrack, 0);
  }
}

TEST_F(CdMode, AFreshListIsNeverLoadedTwiceForOnePlay) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\n");
  cd_.FailCommand("play VOZIR from 5 to 6 notify");
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  // This play loaded the list itself, so loading it again could not help: there is one stop and
  // one attempt. The entry becomes current even though its play failed.
  EXPECT_EQ(Take(), Then({"stop VOZIR"}, Then(kOpenDrive3, {"play VOZIR from 5 to 6 notify"})));
  EXPECT_EQ(gCdAudio.TrackCount, 1);
  EXPECT_EQ(gCdAudio.CurrentTrack, 0);
}

TEST_F(CdMode, TheMusicSwitchStopsTheDiscAndRestartsTheCurrentEntry) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\n");
  PlayFirst("bgm01");
  TSettings previous(false);
  // ApplySettings acts on the difference between the two settings, so the copy must be taken
  // before the switch is changed and renewed after each step.
  previous.CopyFrom(settings_);
  settings_.MusicEnable = 0;
  music_.ApplySettings(sound_, settings_, previous);
  EXPECT_EQ(Take(), (Commands{"stop VOZIR"}));
  previous.CopyFrom(settings_);
  music_.ApplySettings(sound_, settings_, previous);  // no change: nothing is sent
  EXPECT_EQ(Take(), Commands{});
  settings_.MusicEnable = 1;
  // Switching off kept the current entry, which is how the music can return without a new
  // PlayMusic; its track starts from the beginning.
  music_.ApplySettings(sound_, settings_, previous);
  EXPECT_EQ(Take(), (Commands{"play VOZIR from 5 to 6 notify"}));
}

TEST_F(CdMode, AFailedRestartReloadsTheListAndPlaysTheSameEntryOnce) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\n");
  PlayFirst("bgm01");
  cd_.FailCommand("play VOZIR from 5 to 6 notify");
  folder_.Write("cd3/CDDALIST", "bgm09 9 0\n");
  // A restart goes by the entry's index and not its name. After the reload entry 0 is bgm09, so
  // track 9 plays although bgm01 was current, and without notify because its loop field is 0.
  RestartCdMusic(sound_, true);
  EXPECT_EQ(Take(),
            (Commands{"play VOZIR from 5 to 6 notify", "stop VOZIR", "play VOZIR from 9 to 10"}));
}

TEST_F(CdMode, APlayWhileMusicIsOffOnlyRemembersTheEntry) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\nbgm02 6 0\n");
  settings_.MusicEnable = 0;
  music_.PlayMusic(sound_, settings_, 0, "bgm02", 1.0f, 0.0f, 0.0f);
  // The stop comes from loading the list. The drive stays unopened, but entry 1 is now current.
  EXPECT_EQ(Take(), (Commands{"stop VOZIR"}));
  EXPECT_EQ(gCdAudio.CurrentTrack, 1);
}

TEST_F(CdMode, FadeOutAndStopStopTheDiscAtOnce) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\n");
  PlayFirst("bgm01");
  // The disc is not faded: the three seconds are ignored and one stop goes out immediately.
  music_.FadeOutMusic(sound_, settings_, 0, 3.0f);
  EXPECT_EQ(Take(), (Commands{"stop VOZIR"}));
  EXPECT_EQ(gCdAudio.CurrentTrack, -1);
  EXPECT_TRUE(music_.MusicObject(0).Name().IsEmpty());
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  music_.StopMusic(sound_, settings_, 0);
  // Fading out cleared the current entry but kept the list and the open drive, so the next play
  // needs neither a reload nor an opening.
  EXPECT_EQ(Take(), (Commands{"play VOZIR from 5 to 6 notify", "stop VOZIR"}));
}

TEST_F(CdMode, EnvironmentLoopsLeaveTheDiscAlone) {
  // The list holds rain as well, so an environment loop sent to the disc by mistake would find a
  // track and show up in the commands.
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\nrain 7 1\n");
  PlayFirst("bgm01");
  music_.PlayEnv(sound_, settings_, 0, "rain", 1.0f, 0.0f);
  music_.FadeOutEnv(sound_, settings_, 0, 1.0f);
  music_.PlayEnv(sound_, settings_, 1, "rain", 1.0f, 0.0f);
  music_.StopEnv(sound_, settings_, 1);
  TSettings previous(false);
  previous.CopyFrom(settings_);
  settings_.SoundEffectEnable = 0;
  music_.ApplySettings(sound_, settings_, previous);
  EXPECT_EQ(Take(), Commands{});
  EXPECT_EQ(gCdAudio.CurrentTrack, 0);
}

TEST_F(CdMode, SecondsCountFromThePlayOnTheManagersClock) {
  folder_.Write("cd3/CDDALIST", "bgm01 5 1\n");
  PlayFirst("bgm01");
  clock_.Advance(2500);
  // The clock starts at 1000, so 2.5 shows that the time runs from the play and not from the
  // clock's zero, which would give 3.5. An object that plays nothing and an index below zero both
  // give 0.
  EXPECT_FLOAT_EQ(music_.MusicSeconds(sound_, 0), 2.5f);
  EXPECT_EQ(music_.MusicSeconds(sound_, 1), 0.0f);
  EXPECT_EQ(music_.MusicSeconds(sound_, -1), 0.0f);
}

TEST_F(CdMode, AnyDriveTakesTheFirstMediumWithADiscAndTheProgramFoldersList) {
  folder_.Write("CDDALIST", "bgm01 5 1\n");
  folder_.Write("cd3/CDDALIST", "bgm01 9 1\n");
  // Discs lie in drives 7 and 5, and drive 5 is taken although 7 is written first. The two lists
  // give bgm01 different tracks, so the play from 5 proves that the program folder's list was used
  // and not the one in cd3.
  cd_.SetAudioDiscs("75");
  SetCdAudioMode(true, true);
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(gCdAudio.Drive, "5");
  EXPECT_EQ(Take(), (Commands{"stop VOZIR", "close VOZIR", "open 5: type cdaudio alias VOZIR",
                              "status VOZIR number of tracks", "set VOZIR time format tmsf",
                              "play VOZIR from 5 to 6 notify"}));
}

TEST_F(CdMode, AnyDriveWithoutADiscOpensNothingThatPlays) {
  folder_.Write("CDDALIST", "bgm01 5 1\n");
  cd_.FailCommand("open : type cdaudio alias VOZIR");
  // Without a track count no track is in range, so the opening sequence is sent to its end and no
  // play follows it.
  cd_.FailCommand("status VOZIR number of tracks");
  SetCdAudioMode(true, true);
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(gCdAudio.Drive, "");
  EXPECT_EQ(Take(), (Commands{"stop VOZIR", "close VOZIR", "open : type cdaudio alias VOZIR",
                              "status VOZIR number of tracks", "set VOZIR time format tmsf"}));
}

}  // namespace
