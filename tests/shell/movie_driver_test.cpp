// The movie driver on the headless movie engine: placeholders, players, volume, the end.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/settings.h"
#include "platform/headless/fake_movie.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/virtual_clock.h"
#include "shell/movie_driver.h"

namespace {

using platform::FakeMovieScript;

// Plays scripted movies through a TMovieDriver built on a headless shell, a virtual clock and a
// library of fake engines. A test starts a movie with Play, moves the clock, then lets FrameStep
// or MovieNotify act on the time reached. The hooks given to the driver record their calls in
// hides, restores and catchUpStops. Tests compare these with the driver's state and with what the
// library logged: names opened, engines alive, volumes set.
class MovieDriverTest : public testing::Test {
 protected:
  MovieDriverTest() {
    library.Add("movie/op.mpg", FakeMovieScript{.milliseconds = 500});
    library.Add(".mj", FakeMovieScript{});
    // Both switches must be on for the volume test to see -450; with either one off the driver
    // sets -10000.
    settings.SoundEnable = 1;
    settings.MovieSoundEnable = 1;
  }

  TMovieDriverHooks Hooks() {
    return {[this](bool now) { hides.push_back(now); },
            [this](bool force) { restores.push_back(force); }, [this] { ++catchUpStops; }};
  }

  void Play(const char* name) { driver.PlayMovie(-1, -1, name, 0, -1, -1); }

  // Rows of the client the shell was asked to repaint.
  int InvalidatedRows() {
    // A row counts only if a single rectangle spans the whole client width, so two half-width ones
    // side by side do not count. Marking rows in a vector keeps overlapping rectangles from
    // counting a row twice.
    std::vector<bool> rows(static_cast<size_t>(shell.ClientSize().height), false);
    for (const platform::Rect& r : shell.TakeInvalidated()) {
      // Clipping to the client keeps the row index inside the vector when a rectangle reaches past
      // the top or bottom.
      for (int y = std::max(r.top, 0); y < std::min(r.bottom, shell.ClientSize().height); ++y) {
        if (r.left <= 0 && r.right >= shell.ClientSize().width) rows[static_cast<size_t>(y)] = true;
      }
    }
    return static_cast<int>(std::count(rows.begin(), rows.end(), true));
  }

  // Declaration order matters: the driver is built last from the members above it, and is
  // destroyed first, while the shell, the library and the vectors its hooks write to still exist.
  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock, {800, 600}};
  platform::FakeMovieLibrary library{clock};
  TSettings settings{false};
  std::vector<bool> hides;
  std::vector<bool> restores;
  int catchUpStops = 0;
  TMovieDriver driver{shell, settings, library.Engines(), Hooks()};
};

TEST_F(MovieDriverTest, APlaceholderNameRunsWithoutAPlayerUntilStopped) {
  Play("movie/a.mj");
  EXPECT_TRUE(driver.IsMoviePlaying());
  EXPECT_EQ(driver.State().DirectShowMovie, 0);
  EXPECT_EQ(driver.State().MovieName, "movie/a.mj");
  EXPECT_TRUE(library.opened.empty());
  EXPECT_EQ(hides, std::vector<bool>{true});
  // A placeholder has no length of its own, so even ten seconds later it still counts as playing.
  clock.Advance(10000);
  driver.FrameStep();
  EXPECT_TRUE(driver.IsMoviePlaying());
  EXPECT_EQ(hides, (std::vector<bool>{true, false}));
  EXPECT_FALSE(driver.PaintMovie(std::vector<platform::Rect>{{0, 0, 800, 600}}));
  driver.StopMovie();
  EXPECT_FALSE(driver.IsMoviePlaying());
  // ".mj" alone is no longer than 3 characters: a player is tried.
  Play(".mj");
  EXPECT_EQ(library.opened, std::vector<std::string>{".mj"});
  EXPECT_EQ(driver.State().DirectShowMovie, 1);
}

TEST_F(MovieDriverTest, AFileThatDoesNotOpenPlaysNothingButHidesTheCursor) {
  Play("movie/missing.mpg");
  EXPECT_FALSE(driver.IsMoviePlaying());
  EXPECT_EQ(driver.State().MoviePlayer, nullptr);
  EXPECT_EQ(library.enginesAlive, 0);
  EXPECT_EQ(hides, std::vector<bool>{true});
  Play("");
  EXPECT_FALSE(driver.IsMoviePlaying());
}

TEST_F(MovieDriverTest, AMovieRunsPlacedAndEndsTheFrameAfterItsEnd) {
  Play("movie/op.mpg");
  ASSERT_TRUE(driver.IsMoviePlaying());
  EXPECT_EQ(driver.State().DirectShowMovie, 1);
  ASSERT_NE(driver.State().MoviePlayer, nullptr);
  EXPECT_EQ(driver.State().MoviePlayer->State(), TMoviePlayer::Running);
  EXPECT_EQ(library.runs, 1);
  clock.Advance(100);
  driver.FrameStep();
  EXPECT_TRUE(driver.PaintMovie(std::vector<platform::Rect>{{0, 0, 800, 600}}));
  // The mask drops the top byte so that only the colour is compared. The fake picture's number
  // follows movie time: 2 here at 100 ms, 1 at 40 ms in the wide movie's test.
  EXPECT_EQ(shell.Screen().Pixel(400, 300) & 0xFFFFFF, platform::FakeMovieColour(2));
  // Discards the repaint requests made so far, so the row count below covers only those from the
  // movie's end.
  shell.TakeInvalidated();
  // 100 + 400 ms is exactly the scripted 500, so reaching the length already counts as the end.
  clock.Advance(400);
  // No notification is read: the frame takes the events itself.
  driver.FrameStep();
  EXPECT_FALSE(driver.IsMoviePlaying());
  EXPECT_EQ(driver.State().MoviePlayer, nullptr);
  EXPECT_EQ(library.enginesAlive, 0);
  EXPECT_EQ(catchUpStops, 1);
  EXPECT_EQ(restores, std::vector<bool>{true});
  // Every row is painted again from the game's frame.
  EXPECT_EQ(InvalidatedRows(), 600);
}

TEST_F(MovieDriverTest, AnEndNotifiedDuringADialogStopsTheMovieAfterIt) {
  Play("movie/op.mpg");
  clock.Advance(500);
  // The notification waits out the dialog in the queue; then the window procedure runs it.
  EXPECT_TRUE(platform::SurvivesModalDialog(platform::EventKind::MovieNotify));
  // The notification only stops the player; the driver keeps it, which is why its state can still
  // be read on the next line. The following FrameStep is what ends the movie.
  driver.MovieNotify();
  EXPECT_EQ(driver.State().MoviePlayer->State(), TMoviePlayer::Stopped);
  EXPECT_TRUE(driver.IsMoviePlaying());
  driver.FrameStep();
  EXPECT_FALSE(driver.IsMoviePlaying());
}

TEST_F(MovieDriverTest, ASecondMovieReplacesTheFirstPlayer) {
  library.Add("movie/ed.mpg", FakeMovieScript{});
  Play("movie/op.mpg");
  Play("movie/ed.mpg");
  EXPECT_EQ(library.enginesAlive, 1);
  EXPECT_EQ(library.opened, (std::vector<std::string>{"movie/op.mpg", "movie/ed.mpg"}));
  EXPECT_TRUE(driver.IsMoviePlaying());
  // A placeholder opens no engine, yet starting one must still delete the player before it.
  Play("movie/b.mj");
  EXPECT_EQ(library.enginesAlive, 0);
  EXPECT_TRUE(driver.IsMoviePlaying());
}

TEST_F(MovieDriverTest, TheVolumeFollowsTheSettingsEveryFrame) {
  struct Case {
    int32_t sound, movie;
    int32_t volume;
  };
  // The larger of the two settings decides, at -450 a step: 2 and 3 give 3 x -450 = -1350, not the
  // -2250 their sum would give.
  for (const Case c :
       {Case{0, 0, 0}, Case{0, 1, -450}, Case{1, 0, -450}, Case{4, 4, -1800}, Case{2, 3, -1350}}) {
    settings.SoundVolume = c.sound;
    settings.MovieVolume = c.movie;
    EXPECT_EQ(MovieVolumeOf(settings), c.volume) << c.sound << " " << c.movie;
  }
  settings.SoundVolume = 0;
  settings.MovieVolume = 1;
  Play("movie/op.mpg");
  EXPECT_EQ(library.volumes.back(), -450);
  settings.MovieSoundEnable = 0;
  driver.FrameStep();
  EXPECT_EQ(library.volumes.back(), -10000);
  settings.MovieSoundEnable = 1;
  // The other switch is already back on, so this frame shows that SoundEnable alone is enough to
  // bring -10000.
  settings.SoundEnable = 0;
  driver.FrameStep();
  EXPECT_EQ(library.volumes.back(), -10000);
  settings.SoundEnable = 1;
  driver.FrameStep();
  EXPECT_EQ(library.volumes.back(), -450);
}

TEST_F(MovieDriverTest, StoppingWithNothingRunningStillRestoresTheCursorAndEndsTheTicks) {
  driver.StopMovie();
  EXPECT_EQ(restores, std::vector<bool>{true});
  EXPECT_EQ(catchUpStops, 1);
  EXPECT_FALSE(driver.IsMoviePlaying());
}

TEST_F(MovieDriverTest, ThePictureFollowsTheClientSizeAndActivation) {
  library.Add("movie/wide.mpg", FakeMovieScript{.picture = {640, 360}});
  Play("movie/wide.mpg");
  clock.Advance(40);
  // 640x360 doubled fills the 1280 width and is 720 high, leaving (960 - 720) / 2 = 120 black rows
  // above and below. The picture therefore covers rows 120 to 839, and the pixels checked lie on
  // either side of both edges.
  shell.SetClientSize({1280, 960});
  driver.FrameStep();
  const std::vector<platform::Rect> all{{0, 0, 1280, 960}};
  driver.PaintMovie(all);
  EXPECT_EQ(shell.Screen().Pixel(640, 119) & 0xFFFFFF, 0u);
  EXPECT_EQ(shell.Screen().Pixel(640, 120) & 0xFFFFFF, platform::FakeMovieColour(1));
  EXPECT_EQ(shell.Screen().Pixel(640, 839) & 0xFFFFFF, platform::FakeMovieColour(1));
  EXPECT_EQ(shell.Screen().Pixel(640, 840) & 0xFFFFFF, 0u);
  shell.TakeInvalidated();
  driver.MovieActivated();
  EXPECT_EQ(InvalidatedRows(), 960);
}

TEST_F(MovieDriverTest, ResetDeletesARemainingPlayer) {
  Play("movie/op.mpg");
  // Reset is called with the movie still running, so it has to delete the player itself, without a
  // StopMovie first.
  driver.Reset();
  EXPECT_EQ(library.enginesAlive, 0);
  EXPECT_FALSE(driver.IsMoviePlaying());
  EXPECT_TRUE(driver.State().MovieName.empty());
}

}  // namespace
