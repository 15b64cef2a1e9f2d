// Blocking transitions a tick at a time, as the transition wait runs them over a full-frame
// background with an animated sprite: the new scene captured again (the sprite moves), the
// type's drawing, and the frame's composition; and the first tick of a mask animation, which
// loads its 30 frames. Each read against copying one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "bench/scene_pictures.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "game/transitions.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;

// A grey palette mask whose brightness rises along the diagonal, shifted by the seed.
std::vector<std::uint8_t> Mask(int seed) {
  tools::SgPicture p{kWidth, kHeight, {}};
  p.bgra.reserve(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto g = static_cast<std::uint8_t>((x + y + seed * 8) / 9);
      p.bgra.insert(p.bgra.end(), {g, g, g, 255});
    }
  }
  return *tools::WriteSgFile(2, false, p);
}

// The program folder (for the mask frames) set before the scene is loaded, and kept until
// it is reset.
struct TransitionFixture : bench::ProgramFolder, bench::MovingScene {
  int32_t ticks = 0;
  int32_t counter = 0;

  TransitionFixture(int32_t type, int32_t cycle) : ticks(cycle) {
    o.CaptureScreen(kRuleResultSlot, false);
    o.LoadSlot(kRuleMaskSlot, Mask(0));
    CaptureScene(o, true);
    RecaptureScene(o);
    gInterpreter.TransitionType = type;
    gTransitionLength = 30;
  }
  ~TransitionFixture() { ReleaseMaskFrames(o); }

  void WriteMasks() {
    std::vector<tools::PkEntry> entries;
    for (int i = 0; i < kMaskFrameCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "yashichi_%05d.sg", i);
      entries.push_back({name, Mask(i)});
    }
    Write(kMaskArchive, tools::WritePk(entries).bytes);
  }

  // One tick of the transition wait, the counter running round from `first`.
  void Tick(int32_t first) {
    if (counter < first || counter >= ticks) {
      counter = first;
      // The old picture again, as a new capture would leave it for the in-place effects.
      CaptureScene(o, true);
    }
    o.BeginCues(true);
    objects.Scene.Tick();
    if (!objects.Scene.AllStill()) RecaptureScene(o);
    uint8_t present_now = 0;
    DrawTransitionTick(o, sound, counter, present_now);
    Compose();
  }
};

void RunTransition(benchmark::State& state, int32_t type, int32_t ticks, int32_t first = 0) {
  TransitionFixture f(type, ticks);
  if (type == 21) {
    f.WriteMasks();
    uint8_t present_now = 0;
    int32_t c = 0;
    DrawTransitionTick(f.o, f.sound, c, present_now);
  }
  for (auto _ : state) f.Tick(first);
}

void BM_CrossfadeTickWithMovingSprite(benchmark::State& state) { RunTransition(state, 2, 30); }
BENCHMARK(BM_CrossfadeTickWithMovingSprite)->Unit(benchmark::kMillisecond);

void BM_SoftWipeTickWithMovingSprite(benchmark::State& state) {
  RunTransition(state, kSoftWipeDown, 30);
}
BENCHMARK(BM_SoftWipeTickWithMovingSprite)->Unit(benchmark::kMillisecond);

void BM_RuleMaskTickWithMovingSprite(benchmark::State& state) {
  RunTransition(state, kRuleMaskTransition, 30);
}
BENCHMARK(BM_RuleMaskTickWithMovingSprite)->Unit(benchmark::kMillisecond);

void BM_MosaicTickWithMovingSprite(benchmark::State& state) { RunTransition(state, 18, 22); }
BENCHMARK(BM_MosaicTickWithMovingSprite)->Unit(benchmark::kMillisecond);

// Frames 1 to 29, the frames loaded once beforehand.
void BM_MaskAnimationTickWithMovingSprite(benchmark::State& state) {
  RunTransition(state, 21, 30, 1);
}
BENCHMARK(BM_MaskAnimationTickWithMovingSprite)->Unit(benchmark::kMillisecond);

void BM_MaskAnimationLoadTick(benchmark::State& state) {
  TransitionFixture f(21, 30);
  f.WriteMasks();
  for (auto _ : state) {
    int32_t c = 0;
    uint8_t present_now = 0;
    f.o.BeginCues(true);
    DrawTransitionTick(f.o, f.sound, c, present_now);
    benchmark::DoNotOptimize(f.o.Compose(&f.bounding, f.rows));
  }
}
BENCHMARK(BM_MaskAnimationLoadTick)->Unit(benchmark::kMillisecond);

}  // namespace
