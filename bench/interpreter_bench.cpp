// The interpreter's own cost: a tick that runs 10,000 instructions without a wait, and a
// pass of the frame loop whose tick is empty and whose frame paints nothing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "graphics/compositor.h"
#include "platform/headless/headless_shell.h"
#include "script/game_state.h"
#include "shell/frame_loop.h"
#include "sound/sound_manager.h"
#include "tools/module_writer.h"

namespace {

constexpr int kInstructions = 10000;

std::vector<uint8_t> AssignmentsThenWait() {
  tools::ModuleParts parts;
  const uint8_t assignment[] = {0x14, 0, 16, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0x80, 0x3F};
  for (int i = 0; i < kInstructions; ++i) {
    parts.code.insert(parts.code.end(), std::begin(assignment), std::end(assignment));
  }
  const uint8_t wait[] = {0x10, 0, 8, 0, 0, 0, 0x80, 0x3F};
  parts.code.insert(parts.code.end(), std::begin(wait), std::end(wait));
  return tools::WriteModule(parts).bytes;
}

void EnterTimer(TTick&, const TScriptInstruction&) { gWaitMode = WaitTimer; }

void BM_TickOfTenThousandInstructions(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "yomite-bench-interpreter";
  std::filesystem::create_directories(folder / "misc/script");
  const std::vector<uint8_t> module = AssignmentsThenWait();
  std::ofstream(folder / "misc/script/start.ocb", std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()),
             static_cast<std::streamsize>(module.size()));
  ResetFileSystem();
  SetProgramFolder(folder.string());
  TGameObjects objects;
  TOstrel renderer;
  TSoundManager sound;
  TSettings settings(false);
  TInputState input;
  sound.Start(nullptr, 11, 9, true, std::nullopt, 0, false);
  gGameState.Reset();
  ResetDispatchTables();
  SetInstructionHandler(0x10, EnterTimer);
  if (!StartGameSession(renderer, sound, settings, false)) {
    state.SkipWithError("no start module");
    return;
  }
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  for (auto _ : state) {
    objects.ScriptSystem.Top()->SetPc(0);
    gWaitMode = WaitNone;
    benchmark::DoNotOptimize(RunInterpreterTick(objects.PreviousInput, input, renderer, sound,
                                                settings, &saves, &quit, &movie, &noWait));
  }
  state.SetItemsProcessed(state.iterations() * kInstructions);
  ResetDispatchTables();
  EndGameSession(renderer, sound, settings);
  ResetFileSystem();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TickOfTenThousandInstructions);

// A frame whose tick and composition do nothing; the loop ends after it.
struct EmptyWork : TFrameWork {
  explicit EmptyWork(platform::Shell& s) : shell(s) {}
  TWindowOutcome HandleEvent(const platform::ShellEvent& event) override {
    return event.kind == platform::EventKind::Quit ? TWindowOutcome::Quit
                                                   : TWindowOutcome::Continue;
  }
  bool RunTick(TTickFlags& flags) override {
    flags.NoWait = 1;
    return false;
  }
  void ComposeFrame() override {}
  void PaintFrame() override {}
  void AfterFrame(const TSettings&, bool) override {
    shell.Post(platform::ShellEvent::Simple(platform::EventKind::Quit));
  }
  platform::Shell& shell;
};

void BM_EmptyFramePass(benchmark::State& state) {
  platform::VirtualClock clock;
  platform::HeadlessShell shell(clock);
  TSettings settings(false);
  TFrameLoop loop(clock, shell, settings);
  EmptyWork work(shell);
  loop.MarkFrameStart();
  for (auto _ : state) benchmark::DoNotOptimize(loop.Run(work));
}
BENCHMARK(BM_EmptyFramePass);

}  // namespace
