// Frame cost of the sample game: the whole program on the headless services plays a minute
// of the sample in auto mode (events, ticks, composition, scaling and painting of each
// frame), and the mean and the worst frame are reported. The worst frame's target is one
// 33 ms frame. Then the program at rest: a minute on the real clock, the Qt window
// (offscreen unless a platform is chosen) and the SDL2 output (the dummy driver unless one
// is chosen), waiting on the first voiced message while her sprite blinks; the processor
// time of all its threads against the wall clock's is the idle figure (target: under 1.5%
// of one core).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "bench/offscreen_platform.h"
#include "foundation/file_access.h"
#include "foundation/program_paths.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "platform/clock.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/headless_shell.h"
#include "platform/qt/qt_shell.h"
#include "platform/sdl/sdl_sound_output.h"
#include "script/game_state.h"
#include "shell/program.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 30 * 60;

// A fresh copy of the sample's folder with the given settings, made the program folder of a
// start in this process.
std::filesystem::path PrepareSampleFolder(const std::string& settings) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("yomite-bench-sample-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::copy(YOMITE_DEMO_GAME, folder, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(folder / "savedata");
  std::filesystem::create_directories(folder / "savedata");
  { std::ofstream(folder / "savedata/menu.inf") << settings; }
  ResetFileSystem();
  gGameState.Reset();
  gGameData.Reset();
  gInterpreter.Reset();
  SetProgramFolder(folder.string());
  return folder;
}

void RemoveSampleFolder(const std::filesystem::path& folder) {
  ResetFileSystem();
  std::filesystem::remove_all(folder);
}

// The title's first button (the story starts) and a menu's first choice.
constexpr platform::Point kStartButton{636, 376};
constexpr platform::Point kFirstChoice{640, 456};

// A slow click at `press`: the pointer moves there, then the button goes down and up.
void ClickAt(platform::Shell& shell, int frame, platform::Point press) {
  if (frame % 10 == 0) {
    shell.Post(platform::ShellEvent::MouseMove(press, 0));
  } else if (frame % 10 == 5) {
    shell.Post(platform::ShellEvent::ButtonDown(platform::MouseButton::Left, press, 1));
    shell.Post(platform::ShellEvent::ButtonUp(platform::MouseButton::Left, press, 0));
  }
}

// The seconds each frame took, between the program's return from one after-frame call and
// its next one (the observer's own work left out).
std::vector<double> PlayAMinute() {
  const auto folder = PrepareSampleFolder("AutoMode=1\n");
  platform::VirtualClock clock{5000};
  platform::HeadlessShell shell{clock};
  platform::BoxFontService fonts;
  std::ostringstream errors;
  TProgramServices services{clock, shell, fonts, nullptr, errors, {}, {}};
  services.instanceName = "yomite-bench-" + std::to_string(getpid());
  std::vector<double> frames;
  Clock::time_point resumed{};
  services.afterFrame = [&](TProgram& program) {
    const Clock::time_point now = Clock::now();
    if (resumed != Clock::time_point{})
      frames.push_back(std::chrono::duration<double>(now - resumed).count());
    // What auto mode leaves to the player: the title's first button, a menu's first choice.
    const int frame = static_cast<int>(frames.size());
    if (gWaitMode == WaitTitle) ClickAt(shell, frame, kStartButton);
    if (gWaitMode == WaitSelect) ClickAt(shell, frame, kFirstChoice);
    if (program.Settings.AutoMode == 0) program.Settings.ToggleAutoMode();
    resumed = Clock::now();
    return frames.size() < kFrames;
  };
  RunProgram(services, {"-W"});
  RemoveSampleFolder(folder);
  return frames;
}

double ProcessorSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct IdleFigure {
  double processorSeconds = 0;
  double wallSeconds = 0;
};

constexpr double kIdleSeconds = 60;
// From the second message on, once her voice has ended and the text stands whole.
constexpr double kSettleSeconds = 3;

// The program waiting on the sample's first voiced message (its second message) for a
// minute of wall time; the story is begun and the first message passed by clicks.
IdleFigure WaitAMinute() {
  // A screen larger than the window, as a desktop is: the window keeps its size.
  bench::ChooseOffscreenPlatform({1920, 1080});
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto folder = PrepareSampleFolder("");
  IdleFigure figure;
  {
    platform::SystemClock clock;
    platform::qt::QtShell shell(clock, {1280, 960});
    platform::BoxFontService fonts;
    const std::unique_ptr<platform::SdlSoundOutput> output = platform::SdlSoundOutput::Open();
    std::ostringstream errors;
    TProgramServices services{clock,  shell, fonts, output ? &output->Device() : nullptr,
                              errors, {},    {}};
    services.instanceName = "yomite-bench-idle-" + std::to_string(getpid());
    int frame = 0;
    int messages = 0;
    bool onMessage = false;
    Clock::time_point reached{};
    Clock::time_point idleStart{};
    double processorAtStart = -1;
    services.afterFrame = [&](TProgram&) {
      ++frame;
      if (gWaitMode == WaitTitle) ClickAt(shell, frame, kStartButton);
      const bool showing = gWaitMode == WaitTextComplete;
      if (showing && !onMessage) {
        ++messages;
        reached = Clock::now();
      }
      onMessage = showing;
      if (!showing) return frame < 30 * 120;
      const double waited = std::chrono::duration<double>(Clock::now() - reached).count();
      if (messages == 1 && waited > 1) {
        const platform::Point press{640, 400};
        shell.Post(platform::ShellEvent::ButtonDown(platform::MouseButton::Left, press, 1));
        shell.Post(platform::ShellEvent::ButtonUp(platform::MouseButton::Left, press, 0));
      }
      if (messages != 2 || waited < kSettleSeconds) return frame < 30 * 120;
      if (processorAtStart < 0) {
        processorAtStart = ProcessorSeconds();
        idleStart = Clock::now();
      }
      const double idle = std::chrono::duration<double>(Clock::now() - idleStart).count();
      if (idle < kIdleSeconds) return true;
      figure = {ProcessorSeconds() - processorAtStart, idle};
      return false;
    };
    RunProgram(services, {"-W"});
  }
  RemoveSampleFolder(folder);
  return figure;
}

const std::vector<double>& Frames() {
  static const std::vector<double> frames = PlayAMinute();
  return frames;
}

void BM_SampleFrameMean(benchmark::State& state) {
  const std::vector<double>& frames = Frames();
  if (frames.empty()) {
    state.SkipWithError("the sample did not play");
    return;
  }
  const double mean =
      std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size());
  for (auto _ : state) state.SetIterationTime(mean);
  state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_SampleFrameMean)->UseManualTime()->Iterations(1);

void BM_SampleFrameWorst(benchmark::State& state) {
  const std::vector<double>& frames = Frames();
  if (frames.empty()) {
    state.SkipWithError("the sample did not play");
    return;
  }
  const double worst = *std::max_element(frames.begin(), frames.end());
  for (auto _ : state) state.SetIterationTime(worst);
  state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_SampleFrameWorst)->UseManualTime()->Iterations(1);

// The processor time a frame costs at rest (a 33 ms frame's share of the minute), against
// the frame copy; the counter holds the share of one core.
void BM_SampleIdleMinute(benchmark::State& state) {
  const IdleFigure figure = WaitAMinute();
  if (figure.wallSeconds <= 0) {
    state.SkipWithError("the sample did not come to rest on its first voiced message");
    return;
  }
  const double perFrame = figure.processorSeconds / (figure.wallSeconds * 30);
  for (auto _ : state) state.SetIterationTime(perFrame);
  state.counters["idle_cpu_percent"] = 100 * figure.processorSeconds / figure.wallSeconds;
  state.counters["wall_seconds"] = figure.wallSeconds;
}
BENCHMARK(BM_SampleIdleMinute)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
