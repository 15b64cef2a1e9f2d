// The movie engine's work per picture: decoding one picture of a 640 x 480 MPEG-1 clip and
// letterboxing it into a 1280 x 960 client, read against the frame copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include <unistd.h>

#include "platform/av/av_movie.h"
#include "platform/headless/virtual_clock.h"
#include "tools/movie_writer.h"

namespace {

constexpr int kPictures = 50;

// The clip, written once as a temporary file and removed at exit.
struct Clip {
  Clip() {
    const auto movie = tools::WriteMovie(
        {.width = 640, .height = 480, .seconds = kPictures / 25.0, .audio = false});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(movie->data()),
              static_cast<std::streamsize>(movie->size()));
  }
  ~Clip() { std::remove(path.c_str()); }
  std::string path = "/tmp/yomite-movie-bench-" + std::to_string(::getpid()) + ".mpg";
};

const std::string& ClipPath() {
  static const Clip clip;
  return clip.path;
}

// Every picture is due at once (the clock stands far past the end): the engine's thread
// decodes and scales them back to back, and the time per picture is what it spent.
void BM_MovieDecodeAndLetterbox(benchmark::State& state) {
  const std::string& path = ClipPath();
  platform::VirtualClock clock;
  for (auto _ : state) {
    platform::AvMovieEngine engine(clock, nullptr);
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    engine.SetNotify([&] {
      std::lock_guard lock(mutex);
      ended = true;
      changed.notify_all();
    });
    if (engine.Open(path) != platform::MovieOpen::Ok) {
      state.SkipWithError("the clip does not open");
      break;
    }
    engine.SetVideoPosition({1280, 960}, platform::Rect{0, 0, 1280, 960});
    const auto start = std::chrono::steady_clock::now();
    engine.Run();
    clock.Advance(100000);
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return ended; });
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    engine.Stop();
    if (engine.PictureNumber() < kPictures) {
      state.SkipWithError("pictures were skipped");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count() / kPictures);
  }
}
BENCHMARK(BM_MovieDecodeAndLetterbox)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
