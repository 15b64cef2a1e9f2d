// Blocking transitions a tick at a time, as the transition wait runs them over a full-frame
// background with an animated sprite: the new scene captured again (the sprite moves), the
// type's drawing, and the frame's composition; and the first tick of a mask animation, which
// loads its 30 frames. Each read against copying one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "game/transitions.h"
#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "platform/headless/sound_sink.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tests/foundation/temp_folder.h"
#include "tools/fsgx_writer.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;

tools::SgPicture Gradient(int width, int height, std::uint8_t shade) {
  tools::SgPicture p{width, height, {}};
  p.bgra.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.bgra.insert(p.bgra.end(), {static_cast<std::uint8_t>(x + shade),
                                   static_cast<std::uint8_t>(y), shade, 255});
    }
  }
  return p;
}

std::vector<std::uint8_t> Picture(int width, int height, std::uint8_t shade) {
  return *tools::WriteSgFile(0, false, Gradient(width, height, shade));
}

// A grey palette mask whose brightness follows the distance from a corner point.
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

// Two frames of one embedded picture, so every tick moves the sprite.
std::vector<std::uint8_t> Animation(const std::vector<std::uint8_t>& picture) {
  tools::FsgxFileWriter w;
  w.AddEmbedded(1, picture);
  w.AddSequence(0, std::nullopt,
                {{tools::FsgxLayerFields{1, 0, 0, 0}}, {tools::FsgxLayerFields{1, 0, 8, 0}}});
  return w.Finish();
}

struct TransitionFixture {
  TempFolder folder;
  TGameObjects objects;
  TOstrel o;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TOstrel::Rect bounding;
  std::vector<TOstrel::Rect> rows;
  int32_t ticks = 0;
  int32_t counter = 0;

  TransitionFixture(int32_t type, int32_t cycle) : ticks(cycle) {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    gGameState.Reset();
    gCaptureState.Reset();
    o.Initialize(kWidth, kHeight, 1024, 1024, 0, {}, 1.0f, false);
    rows.resize(static_cast<std::size_t>(o.GetTileRows()));
    objects.Scene.Resize(1, 1, 0, 0, 0);
    objects.Scene.GetBackground(0).LoadMemory(o, Picture(kWidth, kHeight, 10), nullptr);
    objects.Scene.GetSprite(0).LoadMemory(o, Animation(Picture(400, 600, 90)), nullptr);
    o.CaptureScreen(kRuleResultSlot, false);
    o.LoadSlot(kRuleMaskSlot, Mask(0));
    CaptureScene(o, true);
    RecaptureScene(o);
    gInterpreter.TransitionType = type;
    gTransitionLength = 30;
  }
  ~TransitionFixture() {
    ReleaseMaskFrames(o);
    ResetGraphicObjects();
    gGameState.Reset();
    gInterpreter.Reset();
    ResetFileSystem();
  }

  void WriteMasks() {
    std::vector<tools::PkEntry> entries;
    for (int i = 0; i < kMaskFrameCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "yashichi_%05d.sg", i);
      entries.push_back({name, Mask(i)});
    }
    folder.Write(kMaskArchive, tools::WritePk(entries).bytes);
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
    benchmark::DoNotOptimize(o.Compose(&bounding, rows));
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
