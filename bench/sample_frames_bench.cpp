// Frame cost of the sample game: the whole program on the headless services plays a minute
// of the sample in auto mode (events, ticks, composition, scaling and painting of each
// frame), and the mean and the worst frame are reported. The worst frame's target is one
// 33 ms frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <vector>

#include "foundation/file_access.h"
#include "foundation/program_paths.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/headless_shell.h"
#include "script/game_state.h"
#include "shell/program.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 30 * 60;

// The seconds each frame took, between the program's return from one after-frame call and
// its next one (the observer's own work left out).
std::vector<double> PlayAMinute() {
  const auto folder =
      std::filesystem::temp_directory_path() / ("yomite-bench-sample-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::copy(YOMITE_DEMO_GAME, folder, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(folder / "savedata");
  std::filesystem::create_directories(folder / "savedata");
  { std::ofstream(folder / "savedata/menu.inf") << "AutoMode=1\n"; }
  ResetFileSystem();
  gGameState.Reset();
  gGameData.Reset();
  gInterpreter.Reset();
  SetProgramFolder(folder.string());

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
    const bool waiting = gWaitMode == WaitTitle || gWaitMode == WaitSelect;
    const platform::Point press =
        gWaitMode == WaitTitle ? platform::Point{636, 376} : platform::Point{640, 456};
    if (waiting && frames.size() % 10 == 0) {
      shell.Post(platform::ShellEvent::MouseMove(press, 0));
    } else if (waiting && frames.size() % 10 == 5) {
      shell.Post(platform::ShellEvent::ButtonDown(platform::MouseButton::Left, press, 1));
      shell.Post(platform::ShellEvent::ButtonUp(platform::MouseButton::Left, press, 0));
    }
    if (program.Settings.AutoMode == 0) program.Settings.ToggleAutoMode();
    resumed = Clock::now();
    return frames.size() < kFrames;
  };
  RunProgram(services, {"-W"});
  ResetFileSystem();
  std::filesystem::remove_all(folder);
  return frames;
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

}  // namespace
