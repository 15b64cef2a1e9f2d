// `yomite-data movie info`: opens a file with the movie engine, as a script's movie would.
#include <cstdio>
#include <string>

#include "platform/av/av_movie.h"
#include "tools/cli/commands.h"

namespace tools::cli {

// Opens the path with the platform's movie engine and prints one tab-separated line each for
// picture, sound and length. The result of Open decides everything: a file that cannot be read and
// one with nothing playable each get their own message and status 1.
int MovieInfo(std::string_view path) {
  platform::SystemClock clock;
  platform::AvMovieEngine engine(clock, nullptr);
  // The "%s" formats need a terminating zero, which a string_view does not promise, hence the
  // copy.
  const std::string shown(path);
  switch (engine.Open(path)) {
    case platform::MovieOpen::Failed:
      std::fprintf(stderr, "yomite-data movie: %s: cannot be read as a movie\n", shown.c_str());
      return 1;
    case platform::MovieOpen::CannotRender:
      std::fprintf(stderr, "yomite-data movie: %s: no picture or sound the engine can play\n",
                   shown.c_str());
      return 1;
    case platform::MovieOpen::Ok:
      break;
  }
  // Reached only after Ok, as both other results have returned by now.
  const platform::MovieStreams& streams = engine.Streams();
  if (streams.video) {
    std::printf("video\t%dx%d\taspect %lld:%lld\n", streams.picture.width, streams.picture.height,
                static_cast<long long>(streams.displayAspect.num),
                static_cast<long long>(streams.displayAspect.den));
  } else {
    std::printf("video\tnone\n");
  }
  std::printf("sound\t%s\n", streams.audio ? "44100 Hz stereo" : "none");
  std::printf("length\t%lld ms\n", static_cast<long long>(streams.milliseconds));
  return 0;
}

}  // namespace tools::cli
