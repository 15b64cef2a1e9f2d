// yomite-data movie make and info: test movies from the encoders, read back by the engine.
#include <gtest/gtest.h>

#include <string>

#include "foundation/temp_folder.h"
#include "tools/movie_writer.h"
#include "tools/run_tool.h"

namespace {

// A width of 65 is refused with a message. The later refusals pass no error string, so that
// argument is optional.
TEST(MovieWriter, WritesAProgramStreamAndRefusesWhatTheEncodersCannot) {
  const auto movie = tools::WriteMovie({.width = 64, .height = 48, .seconds = 0.2});
  ASSERT_TRUE(movie.has_value());
  // An MPEG program stream starts with a pack head: 00 00 01 BA.
  ASSERT_GE(movie->size(), 4u);
  EXPECT_EQ((*movie)[0], 0x00);
  EXPECT_EQ((*movie)[1], 0x00);
  EXPECT_EQ((*movie)[2], 0x01);
  EXPECT_EQ((*movie)[3], 0xBA);
  std::string error;
  EXPECT_FALSE(tools::WriteMovie({.width = 65, .height = 48}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(tools::WriteMovie({.video = false, .audio = false}));
  EXPECT_FALSE(tools::WriteMovie({.seconds = 0}));
  EXPECT_FALSE(tools::WriteMovie({.framesPerSecond = 7}));
}

// Colours repeat every eight frames, so frame 8 looks like frame 0. The default rate is 25 frames
// a second: a frame lasts 0.04 s, and 0.039 s still falls in frame 0 because the index rounds
// down.
TEST(MovieWriter, ColoursCycleThroughEightAndFollowTheRate) {
  EXPECT_EQ(tools::MovieFrameColour(0), 0xC03030u);
  EXPECT_EQ(tools::MovieFrameColour(8), 0xC03030u);
  EXPECT_EQ(tools::MovieFrameColour(3), 0xC0C030u);
  EXPECT_EQ(tools::MovieFrameAt({}, 0.0), 0);
  EXPECT_EQ(tools::MovieFrameAt({}, 1.0), 25);
  EXPECT_EQ(tools::MovieFrameAt({}, 0.039), 0);
  const auto cut = tools::CutShort(std::vector<uint8_t>(10, 7), 4);
  EXPECT_EQ(cut.size(), 4u);
  // A limit beyond the end leaves the data at its own size.
  EXPECT_EQ(tools::CutShort(std::vector<uint8_t>(3, 7), 4).size(), 3u);
}

// Makes one movie with both streams and one with each stream alone, then reads them back with
// info.
TEST(MovieCommand, MakesMoviesThatInfoReads) {
  TempFolder folder;
  const std::string both = folder.Native() + "/both.mpg";
  ASSERT_EQ(RunTool("movie make '" + both + "' --size 640x360 --seconds 1").status, 0);
  const ToolResult info = RunTool("movie info '" + both + "'");
  // Only the text before "length" is compared, so the running time is left out of the test.
  // 640x360 reduces to 16:9.
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out.substr(0, info.out.find("length")),
            "video\t640x360\taspect 16:9\nsound\t44100 Hz stereo\n");

  // 320x240 reduces to 4:3, the other aspect the command has to name.
  const std::string silent = folder.Native() + "/silent.mpg";
  ASSERT_EQ(RunTool("movie make '" + silent + "' --no-audio --size 320x240 --seconds 0.5").status,
            0);
  const ToolResult silentInfo = RunTool("movie info '" + silent + "'");
  EXPECT_EQ(silentInfo.out.substr(0, silentInfo.out.find("length")),
            "video\t320x240\taspect 4:3\nsound\tnone\n");

  const std::string sound = folder.Native() + "/sound.mpg";
  // Without video the info line holds neither size nor aspect.
  ASSERT_EQ(RunTool("movie make '" + sound + "' --no-video --seconds 0.5").status, 0);
  const ToolResult soundInfo = RunTool("movie info '" + sound + "'");
  EXPECT_EQ(soundInfo.out.substr(0, soundInfo.out.find("length")),
            "video\tnone\nsound\t44100 Hz stereo\n");
}

// A size without a height is a usage error, 2. Turning off both streams is made of valid words, so
// it gets as far as the movie writer, which refuses it with 1, the code unreadable and missing
// input files also give.
TEST(MovieCommand, RefusesBadWordsAndFilesThatAreNoMovies) {
  TempFolder folder;
  folder.Write("text.mpg", "not a movie at all");
  EXPECT_EQ(RunTool("movie info '" + folder.Native() + "/text.mpg'").status, 1);
  EXPECT_EQ(RunTool("movie info '" + folder.Native() + "/missing.mpg'").status, 1);
  EXPECT_EQ(RunTool("movie make '" + folder.Native() + "/x.mpg' --size 64").status, 2);
  EXPECT_EQ(RunTool("movie make '" + folder.Native() + "/x.mpg' --no-audio --no-video").status, 1);
  EXPECT_EQ(RunTool("movie play x").status, 2);
}

}  // namespace
