// The whole program on the Qt window with the real movie engine: a script's movies play
// with sound, letterboxed, end by themselves and on a click, and the game goes on; the
// capture command writes the window's picture at its size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/program_paths.h"
#include "platform/av/av_movie.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/sound_sink.h"
#include "shell/menu_commands.h"
#include "shell/program_fixture.h"
#include "tools/movie_writer.h"

// Qt last: its keyword macros would change the game's headers.
#include <QImage>

#include "platform/qt/qt_shell.h"

namespace {

using platform::ShellEvent;
using program_test::GiveUpMissingFiles;
using program_test::Global;
using program_test::ResetForProgramStart;
using program_test::WriteStartScript;

constexpr const char* kMovieGame = R"(
start:
  Movie movie="op.mpg"
  SetConst variable=GLO[1] op== value=1
  Movie movie="long.mpg"
  SetConst variable=GLO[2] op== value=1
loop:
  Wait seconds=1
  Jump target=loop
)";

std::string OutputPath(const char* name) { return std::string(YOMITE_TEST_OUTPUT) + "/" + name; }

class ProgramMovieQtTest : public ::testing::Test {
 protected:
  ProgramMovieQtTest() {
    ResetForProgramStart(folder.Native());
    WriteStartScript(folder, kMovieGame);
    const auto op = tools::WriteMovie({.width = 640, .height = 360, .seconds = 1.0});
    const auto long_ = tools::WriteMovie({.width = 320, .height = 180, .seconds = 8.0});
    EXPECT_TRUE(op && long_);
    folder.Write("movie/op.mpg", *op);
    folder.Write("movie/long.mpg", *long_);
    services.instanceName = "yomite-movie-test-" + std::to_string(getpid());
    services.movies = platform::AvMovieEngines(clock, &sink.Device());
    services.stepDone = GiveUpMissingFiles();
  }
  ~ProgramMovieQtTest() override { ResetFileSystem(); }

  // One segment of the movie's sound buffer a frame, then a moment for its thread to refill
  // it: the sound, and so the movie, moves on at most that far in a frame however slowly
  // the frames come.
  void MixSound() {
    sink.Render(platform::AvMovieEngine::kSoundSegmentFrames);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  TempFolder folder;
  platform::SystemClock clock;
  platform::qt::QtShell shell{clock, {1280, 960}};
  platform::BoxFontService fonts;
  platform::HeadlessSoundSink sink;
  std::ostringstream errors;
  TProgramServices services{clock, shell, fonts, &sink.Device(), errors, {}, {}};
};

TEST_F(ProgramMovieQtTest, MoviesPlayLetterboxedWithSoundEndAndTheGameGoesOn) {
  int frames = 0;
  int firstEnded = -1;
  int clickAt = -1;
  int secondEnded = -1;
  int capturedAt = -1;
  bool letterboxSeen = false;
  bool gameFrameShown = false;
  int loudest = 0;
  services.afterFrame = [&](TProgram& program) {
    ++frames;
    MixSound();
    if (firstEnded < 0) {
      for (const int16_t s : sink.Output()) loudest = std::max(loudest, std::abs(int{s}));
      sink.ClearOutput();
      const QImage& picture = shell.Picture();
      // 640 x 360 into 800 x 600: picture rows 75 to 524, black above and below.
      if (!letterboxSeen && picture.width() == 800 && picture.height() == 600 &&
          qRed(picture.pixel(400, 300)) + qGreen(picture.pixel(400, 300)) +
                  qBlue(picture.pixel(400, 300)) >
              150 &&
          qRed(picture.pixel(400, 40)) + qGreen(picture.pixel(400, 40)) +
                  qBlue(picture.pixel(400, 40)) <
              10 &&
          qRed(picture.pixel(400, 560)) < 4) {
        letterboxSeen = true;
        picture.save(QString::fromStdString(OutputPath("movie_letterboxed.png")));
      }
      if (Global(program, 1) == 1.0f) firstEnded = frames;
      return frames < 300;
    }
    if (clickAt < 0 && frames >= firstEnded + 15) {
      EXPECT_EQ(Global(program, 2), 0.0f) << "the long movie ended before the click";
      clickAt = frames;
      const platform::Point p{400, 300};
      shell.Post(ShellEvent::ButtonDown(platform::MouseButton::Left, p,
                                        platform::ButtonBit(platform::MouseButton::Left)));
      shell.Post(ShellEvent::ButtonUp(platform::MouseButton::Left, p, 0));
    }
    if (secondEnded < 0 && Global(program, 2) == 1.0f) {
      secondEnded = frames;
      shell.Post(ShellEvent::Command(kCommandCapture));
      capturedAt = frames;
    }
    // The game's frame (black: this game draws nothing) replaced the movie's last picture.
    if (capturedAt > 0 && frames == capturedAt + 2) {
      gameFrameShown = shell.Picture().pixel(400, 300) == qRgb(0, 0, 0) &&
                       shell.Picture().pixel(10, 590) == qRgb(0, 0, 0);
    }
    return capturedAt < 0 || frames < capturedAt + 3;
  };
  EXPECT_EQ(RunProgram(services, {"-W"}), ExitDone) << errors.str();
  EXPECT_EQ(shell.ClientSize(), (platform::Size{800, 600}));
  EXPECT_TRUE(letterboxSeen);
  EXPECT_GT(loudest, 8000) << "the movie's tone";
  ASSERT_GT(firstEnded, 0) << "the first movie did not end by itself";
  // One second of sound at 2048 frames a frame, and a little for the start.
  EXPECT_GE(firstEnded, 20);
  EXPECT_LT(firstEnded, 60);
  ASSERT_GT(secondEnded, 0) << "the click did not end the long movie";
  EXPECT_LE(secondEnded, clickAt + 3);
  const QImage captured(QString::fromStdString(folder.Native() + "/savedata/capt0000.png"));
  EXPECT_EQ(captured.width(), 800);
  EXPECT_EQ(captured.height(), 600);
  EXPECT_TRUE(gameFrameShown);
  EXPECT_EQ(captured.pixel(400, 300), qRgb(0, 0, 0));
  captured.save(QString::fromStdString(OutputPath("window_capture.png")));
}

}  // namespace
