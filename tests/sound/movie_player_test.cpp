// TMoviePlayer on the headless movie engine: states, events, volume, picture and sound.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/fake_movie.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/virtual_clock.h"
#include "sound/movie_player.h"

namespace {

using platform::FakeMovieScript;

// The shell and the fake engines read one virtual clock, so movie time moves only when a test
// advances it and boundaries can be checked to the millisecond.
class MoviePlayerTest : public testing::Test {
 protected:
  MoviePlayerTest() {
    // Each script departs from the default in at most one field, so a test's outcome can be put
    // down to that field. The default has both sound and picture.
    library.Add("movie/ok.mpg", FakeMovieScript{});
    library.Add("movie/silent.mpg", FakeMovieScript{.audio = false});
    library.Add("movie/voice.mpg", FakeMovieScript{.video = false});
    library.Add("movie/nothing.mpg", FakeMovieScript{.open = platform::MovieOpen::CannotRender});
    library.Add("movie/broken.mpg", FakeMovieScript{.errorAt = 400});
    player.SetNotifyWindow(&shell);
  }

  // Polls the shell until its queue is empty and drops events of other kinds, so a second call
  // counts only what was posted since the first.
  int Notifications() {
    int count = 0;
    while (const auto event = shell.Poll()) {
      if (event->kind == platform::EventKind::MovieNotify) ++count;
    }
    return count;
  }

  // Declaration order matters here: shell and library are built on the clock, and the player on
  // both. Destruction runs backwards, so the player goes while its shell and engines still exist.
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock, {800, 600}};
  platform::FakeMovieLibrary library{clock};
  TMoviePlayer player{shell, library.Engines()};
};

TEST_F(MoviePlayerTest, RunAndStopOnlyFromTheirStates) {
  EXPECT_EQ(player.State(), TMoviePlayer::NoGraph);
  EXPECT_EQ(player.Run(), TMovieResult::WrongState);
  EXPECT_EQ(player.Stop(), TMovieResult::WrongState);
  ASSERT_EQ(player.Open("movie/ok.mpg"), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
  EXPECT_EQ(player.Stop(), TMovieResult::WrongState);
  EXPECT_EQ(player.Run(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Running);
  EXPECT_EQ(player.Run(), TMovieResult::WrongState);
  // Run was called three times, but the refused calls before Open and while running never reached
  // the engine.
  EXPECT_EQ(library.runs, 1);
  EXPECT_EQ(player.Stop(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
  // The same holds for Stop: of three calls, only the one made while running got through.
  EXPECT_EQ(library.stops, 1);
}

TEST_F(MoviePlayerTest, TheEndStopsThePlayerAndIsPostedOnce) {
  ASSERT_EQ(player.Open("movie/ok.mpg"), TMovieResult::Ok);
  player.Run();
  // The default script lasts 1000 ms, so 999 is the last millisecond at which HandleEvents must
  // still find the movie running.
  clock.Advance(999);
  EXPECT_EQ(player.HandleEvents(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Running);
  EXPECT_EQ(Notifications(), 0);
  clock.Advance(1);
  EXPECT_EQ(player.HandleEvents(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
  EXPECT_EQ(Notifications(), 1);
  // Drained: nothing further, and Stop after the end is in the wrong state.
  EXPECT_EQ(player.HandleEvents(), TMovieResult::Ok);
  EXPECT_EQ(player.Stop(), TMovieResult::WrongState);
  EXPECT_EQ(Notifications(), 0);
}

TEST_F(MoviePlayerTest, ARunAfterTheEndPlaysTheMovieAgainFromItsStart) {
  ASSERT_EQ(player.Open("movie/ok.mpg"), TMovieResult::Ok);
  player.Run();
  clock.Advance(1000);
  player.HandleEvents();
  ASSERT_EQ(player.State(), TMoviePlayer::Stopped);
  EXPECT_EQ(player.Run(), TMovieResult::Ok);
  EXPECT_EQ(player.State(), TMoviePlayer::Running);
  // Pictures are numbered from 1. Had Run carried on from the end, a full second at 25 pictures a
  // second would give a far higher number.
  EXPECT_EQ(player.PictureNumber(), 1u);
  clock.Advance(999);
  player.HandleEvents();
  EXPECT_EQ(player.State(), TMoviePlayer::Running);
  clock.Advance(1);
  player.HandleEvents();
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
  // Nothing drained the queue between the two plays, so this counts one notification for each end
  // reached.
  EXPECT_EQ(Notifications(), 2);
}

TEST_F(MoviePlayerTest, AnErrorStopsThePlayerAsTheEndDoes) {
  ASSERT_EQ(player.Open("movie/broken.mpg"), TMovieResult::Ok);
  player.Run();
  // The script fails at 400 ms, well before the 1000 ms end, so the stop seen below can only come
  // from the error.
  clock.Advance(399);
  player.HandleEvents();
  EXPECT_EQ(player.State(), TMoviePlayer::Running);
  clock.Advance(1);
  player.HandleEvents();
  EXPECT_EQ(player.State(), TMoviePlayer::Stopped);
}

TEST_F(MoviePlayerTest, OpenFailuresLeaveNoGraph) {
  EXPECT_EQ(player.Open("movie/missing.mpg"), TMovieResult::Failed);
  EXPECT_EQ(player.State(), TMoviePlayer::NoGraph);
  EXPECT_EQ(player.Open(""), TMovieResult::Failed);
  EXPECT_EQ(player.Open("movie/nothing.mpg"), TMovieResult::CannotRender);
  EXPECT_EQ(player.State(), TMoviePlayer::NoGraph);
  // The engine tried for the movie that cannot be rendered must be gone as well, not just left
  // unused behind the NoGraph state.
  EXPECT_EQ(library.enginesAlive, 0);
  EXPECT_EQ(player.HandleEvents(), TMovieResult::Unexpected);
  // A player may be built without an engine source. Open then reports Failed, even for a movie
  // that the library has.
  TMoviePlayer noEngines(shell, nullptr);
  EXPECT_EQ(noEngines.Open("movie/ok.mpg"), TMovieResult::Failed);
}

TEST_F(MoviePlayerTest, ReleaseEndsTheEventsAndTheNotifications) {
  ASSERT_EQ(player.Open("movie/ok.mpg"), TMovieResult::Ok);
  player.Run();
  // Release is called while the movie runs, with no Stop first. It has to drop the engine itself
  // and return to NoGraph.
  player.Release();
  EXPECT_EQ(player.State(), TMoviePlayer::NoGraph);
  EXPECT_FALSE(player.AudioConnected());
  EXPECT_EQ(library.enginesAlive, 0);
  EXPECT_EQ(player.HandleEvents(), TMovieResult::Unexpected);
}

TEST_F(MoviePlayerTest, TheVolumeIsKeptClampedAndAppliedOnceTheSoundIsConnected) {
  // With no movie open there is no engine to tell, so the value is only kept. Open hands it on,
  // which is why -1800 is the first entry in the list below.
  EXPECT_EQ(player.SetVolume(-1800), TMovieResult::Ok);
  EXPECT_TRUE(library.volumes.empty());
  ASSERT_EQ(player.Open("movie/ok.mpg"), TMovieResult::Ok);
  EXPECT_TRUE(player.AudioConnected());
  EXPECT_EQ(library.volumes, (std::vector<int32_t>{-1800}));
  // The accepted range is -10000 to 0: -20000 reaches the engine as -10000 and 50 as 0.
  player.SetVolume(-20000);
  player.SetVolume(50);
  EXPECT_EQ(library.volumes, (std::vector<int32_t>{-1800, -10000, 0}));
}

TEST_F(MoviePlayerTest, AMovieWithoutSoundTakesNoVolume) {
  player.SetVolume(-450);
  ASSERT_EQ(player.Open("movie/silent.mpg"), TMovieResult::Ok);
  EXPECT_FALSE(player.AudioConnected());
  EXPECT_TRUE(player.HasVideo());
  player.SetVolume(-900);
  EXPECT_TRUE(library.volumes.empty());
  // The value is still remembered although no engine received it.
  EXPECT_EQ(player.Volume(), -900);
}

TEST_F(MoviePlayerTest, TheNumberedPictureIsPaintedLetterboxedInTheClient) {
  library.Add("movie/wide.mpg", FakeMovieScript{.picture = {640, 360}});
  ASSERT_EQ(player.Open("movie/wide.mpg"), TMovieResult::Ok);
  player.SetVideoPosition(nullptr);
  player.Run();
  clock.Advance(200);  // picture 5 at 25 a second
  // 200 ms at 25 pictures a second is 5 whole pictures. The colour index counts from 0 and gives
  // 5, while PictureNumber counts from 1 and gives 6.
  EXPECT_EQ(player.PictureNumber(), 6u);
  const platform::Rect all = platform::Rect::FromSize(shell.ClientSize());
  EXPECT_EQ(player.Repaint(std::span(&all, 1)), TMovieResult::Ok);
  // 640 x 360 into 800 x 600: rows 75 to 524.
  EXPECT_EQ(shell.Screen().Pixel(400, 74) & 0xFFFFFF, 0u);
  // The width sets the scale: 800 / 640 = 1.25, so the height is 360 * 1.25 = 450 and the bars are
  // (600 - 450) / 2 = 75 rows each. Rows 74 and 525 are the first outside the picture. The mask
  // leaves the top byte of the pixel out of the comparison.
  EXPECT_EQ(shell.Screen().Pixel(400, 75) & 0xFFFFFF, platform::FakeMovieColour(5));
  EXPECT_EQ(shell.Screen().Pixel(0, 524) & 0xFFFFFF, platform::FakeMovieColour(5));
  EXPECT_EQ(shell.Screen().Pixel(799, 525) & 0xFFFFFF, 0u);
}

TEST_F(MoviePlayerTest, AMovieWithoutVideoPaintsNothing) {
  ASSERT_EQ(player.Open("movie/voice.mpg"), TMovieResult::Ok);
  EXPECT_FALSE(player.HasVideo());
  EXPECT_EQ(player.SetVideoPosition(nullptr), TMovieResult::Ok);
  EXPECT_EQ(player.DisplayModeChanged(), TMovieResult::Ok);
  player.Run();
  clock.Advance(200);
  const platform::Rect all = platform::Rect::FromSize(shell.ClientSize());
  EXPECT_EQ(player.Repaint(std::span(&all, 1)), TMovieResult::Ok);
  // Positioning, a mode change and Repaint all answer Ok without a picture, so the caller needs no
  // special case, but the screen stays untouched.
  EXPECT_TRUE(shell.Screen().PaintedRows().empty());
}

}  // namespace
