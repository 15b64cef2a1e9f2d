// Transition steps each tick, listed and composed over a full-frame background with an
// animated sprite: the crossfade, a soft wipe, and the capture of the scene that starts a
// transition; each read against copying one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/scene_pictures.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "graphics/compositor.h"
#include "script/game_state.h"

namespace {

struct TransitionFixture : bench::MovingScene {
  explicit TransitionFixture(int32_t type) {
    CaptureScene(o, true);
    gInterpreter.TransitionType = type;
  }

  // One tick of a 30-tick transition, the step running on and round.
  void Tick(int32_t& step) {
    // The old picture again, as a new capture would leave it for the wipe's opacity edits.
    if (step == 1) CaptureScene(o, true);
    o.BeginCues(true);
    objects.Scene.Tick();
    uint8_t present_now = 0;
    DrawTransitionStep(o, sound, step, 30, &present_now, false);
    Compose();
    step = step % 29 + 1;
  }
};

void RunTransition(benchmark::State& state, int32_t type) {
  TransitionFixture f(type);
  int32_t step = 1;
  for (auto _ : state) f.Tick(step);
}

void BM_CrossfadeTickComposed(benchmark::State& state) { RunTransition(state, 2); }
BENCHMARK(BM_CrossfadeTickComposed)->Unit(benchmark::kMillisecond);

void BM_SoftWipeTickComposed(benchmark::State& state) { RunTransition(state, kSoftWipeDown); }
BENCHMARK(BM_SoftWipeTickComposed)->Unit(benchmark::kMillisecond);

void BM_CaptureScene(benchmark::State& state) {
  TransitionFixture f(2);
  for (auto _ : state) {
    CaptureScene(f.o, true);
    benchmark::DoNotOptimize(f.o.BuildingCues().data());
  }
}
BENCHMARK(BM_CaptureScene)->Unit(benchmark::kMillisecond);

}  // namespace
