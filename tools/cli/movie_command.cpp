// `yomite-data movie`: makes test movies and tells what the movie engine sees in a file.
#include <charconv>
#include <cstdio>
#include <string>

#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"
#include "tools/movie_writer.h"

namespace tools::cli {
namespace {

// Turns the words after "movie" into a test movie on disk, or hands a path to MovieInfo. Make
// fills a MovieSpec whose defaults stand for options not given, has WriteMovie build the movie in
// memory, and only then writes it to the path in its first word. Wrong words return 2; a failed
// build or write returns 1.
int MovieUsage() {
  std::fputs(
      "usage: yomite-data movie make OUT [--size WxH] [--seconds S] [--no-audio|--no-video]\n"
      "       yomite-data movie info FILE\n",
      stderr);
  return 2;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "yomite-data movie: %s\n", message.c_str());
  return 1;
}

// The number must reach the last character: "64a" stops at the "a" and is refused, and so is an
// empty text.
bool ParseInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSize(std::string_view text, MovieSpec& spec) {
  // The split is at the first "x": "640x480" gives 640 and 480, while "640x480x2" leaves "480x2"
  // for the height, which ParseInt refuses.
  const size_t x = text.find('x');
  return x != std::string_view::npos && ParseInt(text.substr(0, x), spec.width) &&
         ParseInt(text.substr(x + 1), spec.height);
}

bool ParseSeconds(std::string_view text, double& seconds) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return ec == std::errc() && end == text.data() + text.size();
}

int Make(Args args) {
  MovieSpec spec;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view word = args[i];
    // An option that needs a value but is the last word matches no branch below and ends in the
    // usage text.
    const bool hasValue = i + 1 < args.size();
    if (word == "--size" && hasValue) {
      if (!ParseSize(args[++i], spec)) return MovieUsage();
    } else if (word == "--seconds" && hasValue) {
      if (!ParseSeconds(args[++i], spec.seconds)) return MovieUsage();
    } else if (word == "--no-audio") {
      spec.audio = false;
    } else if (word == "--no-video") {
      spec.video = false;
    } else {
      return MovieUsage();
    }
  }
  std::string error;
  const auto movie = WriteMovie(spec, &error);
  if (!movie) {
    return Refuse(error);
  }
  if (!WriteWhole(args[0], *movie)) {
    return Refuse("cannot write " + std::string(args[0]));
  }
  return 0;
}

}  // namespace

int MovieCommand(Args args) {
  if (args.size() >= 2 && args[0] == "make") {
    return Make(args.subspan(1));
  }
  if (args.size() == 2 && args[0] == "info") {
    return MovieInfo(args[1]);
  }
  return MovieUsage();
}

}  // namespace tools::cli
