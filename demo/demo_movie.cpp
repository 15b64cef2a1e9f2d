// The sample's movie: MPEG-1 pictures of the table's colours over a tone, MP2 sound, in an
// MPEG program stream, from the codec library's own encoders.
#include <stdexcept>

#include "demo/demo_game.h"
#include "demo/demo_tables.h"
#include "tools/movie_writer.h"

namespace demo {
namespace {

tools::MovieSpec EndingMovie() {
  return {.width = kMovieWidth,
          .height = kMovieHeight,
          .framesPerSecond = kMovieFramesPerSecond,
          .seconds = kMovieSeconds,
          .toneHertz = kMovieTone,
          .toneAmplitude = kMovieToneAmplitude,
          .colours = {kMovieColours.begin(), kMovieColours.end()},
          .picturesPerColour = kMoviePicturesPerColour};
}

}  // namespace

std::vector<GameFile> Movies() {
  std::string error;
  std::optional<std::vector<std::uint8_t>> movie = tools::WriteMovie(EndingMovie(), &error);
  if (!movie) throw std::runtime_error("the movie " + std::string(kMovieName) + ": " + error);
  return {{"movie/" + std::string(kMovieName), std::move(*movie)}};
}

}  // namespace demo
