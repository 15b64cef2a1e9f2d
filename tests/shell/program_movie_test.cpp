// A script's movies through the whole program on the headless engine: the game waits for a
// movie's end or a click and goes on; a movie that cannot open is passed over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "foundation/program_paths.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/fake_movie.h"
#include "platform/headless/headless_shell.h"
#include "shell/program_fixture.h"

namespace {

using platform::ShellEvent;
using program_test::Global;
using program_test::HeadlessProgram;
using program_test::ResetForProgramStart;
using program_test::WriteStartScript;

constexpr const char* kMovieGame = R"(
start:
  Movie movie="op.mpg"
  SetConst variable=GLO[1] op== value=1
  Movie movie="missing.mpg"
  SetConst variable=GLO[2] op== value=1
  Movie movie="long.mpg"
  SetConst variable=GLO[3] op== value=1
loop:
  Wait seconds=1
  Jump target=loop
)";

// No sound device: the sound layer's silent mode.
class ProgramMovieTest : public ::testing::Test, protected HeadlessProgram {
 protected:
  ProgramMovieTest() : HeadlessProgram("yomite-movie-") {
    ResetForProgramStart(folder.Native());
    services.soundDevice = nullptr;
    WriteStartScript(folder, kMovieGame);
    folder.Write("movie/op.mpg", "");
    folder.Write("movie/long.mpg", "");
    movies.Add(folder.Native() + "/movie/op.mpg", {.milliseconds = 300});
    movies.Add(folder.Native() + "/movie/long.mpg", {.milliseconds = 60000});
    services.movies = movies.Engines();
  }
  using HeadlessProgram::Run;

  TempFolder folder;
  platform::FakeMovieLibrary movies{clock};
};

TEST_F(ProgramMovieTest, TheGameWaitsForTheEndOrAClickAndGoesOn) {
  int frames = 0;
  uint32_t firstEndedAt = 0;
  int clickFrame = -1;
  int thirdEnded = -1;
  services.afterFrame = [&](TProgram& program) {
    ++frames;
    if (firstEndedAt == 0 && Global(program, 1) == 1.0f) firstEndedAt = clock.Milliseconds();
    if (clickFrame < 0 && Global(program, 2) == 1.0f) {
      // The long movie runs; it waits for the click.
      clickFrame = frames + 3;
    }
    if (frames == clickFrame) {
      EXPECT_EQ(Global(program, 3), 0.0f);
      EXPECT_EQ(movies.enginesAlive, 1);
      shell.Post(ShellEvent::ButtonDown(platform::MouseButton::Left, {10, 10},
                                        platform::ButtonBit(platform::MouseButton::Left)));
      shell.Post(ShellEvent::ButtonUp(platform::MouseButton::Left, {10, 10}, 0));
    }
    if (thirdEnded < 0 && Global(program, 3) == 1.0f) thirdEnded = frames;
    return thirdEnded < 0 ? frames < 400 : frames < thirdEnded + 2;
  };
  EXPECT_EQ(Run(), ExitDone) << errors.str();
  // The first movie ran its 300 ms of movie time and the game went on by itself.
  ASSERT_GT(firstEndedAt, 0u);
  EXPECT_GE(firstEndedAt - 5000, 300u);
  EXPECT_LT(firstEndedAt - 5000, 500u);
  EXPECT_EQ(movies.opened, (std::vector<std::string>{folder.Native() + "/movie/op.mpg",
                                                     folder.Native() + "/movie/missing.mpg",
                                                     folder.Native() + "/movie/long.mpg"}));
  ASSERT_GT(clickFrame, 0);
  // The next frame's tick takes the click.
  EXPECT_EQ(thirdEnded, clickFrame + 1);
  EXPECT_EQ(movies.enginesAlive, 0);
}

}  // namespace
