// Transition steps each tick, listed and composed over a full-frame background with an
// animated sprite: the crossfade, a soft wipe, and the capture of the scene that starts a
// transition; each read against copying one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "platform/headless/sound_sink.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tools/fsgx_writer.h"
#include "tools/sg_writer.h"

namespace {

std::vector<std::uint8_t> Picture(int width, int height, std::uint8_t shade) {
  tools::SgPicture p{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.bgra.insert(p.bgra.end(), {static_cast<std::uint8_t>(x + shade),
                                   static_cast<std::uint8_t>(y), shade, 255});
    }
  }
  return *tools::WriteSgFile(0, false, p);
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
  TGameObjects objects;
  TOstrel o;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TOstrel::Rect bounding;
  std::vector<TOstrel::Rect> rows;

  explicit TransitionFixture(int32_t type) {
    gGameState.Reset();
    gCaptureState.Reset();
    o.Initialize(1280, 960, 1024, 1024, 0, {}, 1.0f, false);
    rows.resize(static_cast<std::size_t>(o.GetTileRows()));
    objects.Scene.Resize(1, 1, 0, 0, 0);
    objects.Scene.GetBackground(0).LoadMemory(o, Picture(1280, 960, 10), nullptr);
    objects.Scene.GetSprite(0).LoadMemory(o, Animation(Picture(400, 600, 90)), nullptr);
    CaptureScene(o, true);
    gInterpreter.TransitionType = type;
  }
  ~TransitionFixture() {
    ResetGraphicObjects();
    gGameState.Reset();
    gInterpreter.Reset();
  }

  // One tick of a 30-tick transition, the step running on and round.
  void Tick(int32_t& step) {
    // The old picture again, as a new capture would leave it for the wipe's opacity edits.
    if (step == 1) CaptureScene(o, true);
    o.BeginCues(true);
    objects.Scene.Tick();
    uint8_t present_now = 0;
    DrawTransitionStep(o, sound, step, 30, &present_now, false);
    benchmark::DoNotOptimize(o.Compose(&bounding, rows));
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
