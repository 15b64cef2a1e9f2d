// The interpreter's own cost: a tick that runs 10,000 instructions without a wait, and a
// pass of the frame loop whose tick is empty and whose frame paints nothing.
#include <benchmark/benchmark.h>

#include "bench/game_stage.h"
#include "foundation/settings.h"
#include "platform/headless/headless_shell.h"
#include "shell/frame_loop.h"
#include "tools/module_writer.h"

namespace {

constexpr int kInstructions = 10000;

// Builds kInstructions copies of one 16-byte instruction and a single 8-byte one to end the run.
// In both arrays the third byte equals the array's own size, so keep the two in step when changing
// either.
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

// Only sets the wait mode, which is what stops the tick after the last assignment.
void EnterTimer(TTick&, const TScriptInstruction&) { gWaitMode = WaitTimer; }

void BM_TickOfTenThousandInstructions(benchmark::State& state) {
  bench::GameStage stage;
  stage.WriteStart(AssignmentsThenWait());
  // Must follow the stage's construction, because GameStage's constructor resets the dispatch
  // tables; its destructor resets them again, so the handler does not leak into other benchmarks.
  SetInstructionHandler(0x10, EnterTimer);
  if (!stage.Start()) return state.SkipWithError("no start module");
  for (auto _ : state) {
    // The previous tick left the program counter past the assignments and gWaitMode at WaitTimer;
    // without the rewind only the first iteration would run them.
    stage.Rewind();
    benchmark::DoNotOptimize(stage.InterpreterTick());
  }
  // Counts the assignments alone; the closing wait is left out.
  state.SetItemsProcessed(state.iterations() * kInstructions);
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
    // HandleEvent answers this event with TWindowOutcome::Quit, which is how each Run call is held
    // to one frame.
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
