// The scene each tick: ticking and listing a full scene (one background, 32 sprites, four
// effects, eight overlays) without composing, and a background under a full-screen overlay
// at half opacity (a choice preview), listed and composed; each read against copying one
// frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/graphic_component.h"
#include "graphics/graphic_object.h"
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

// A two-frame animation of one embedded picture, so every tick moves the frame on.
std::vector<std::uint8_t> Animation(const std::vector<std::uint8_t>& picture) {
  tools::FsgxFileWriter w;
  w.AddEmbedded(1, picture);
  w.AddSequence(0, std::nullopt,
                {{tools::FsgxLayerFields{1, 0, 0, 0}}, {tools::FsgxLayerFields{1, 0, 4, 0}}});
  return w.Finish();
}

struct SceneFixture {
  TOstrel o;
  TGraphicComponent scene;

  SceneFixture() {
    o.Initialize(1280, 960, 1024, 256, 0, {}, 1.0f, false);
    scene.Resize(1, 32, 0, 4, 8);
  }
  ~SceneFixture() { ResetGraphicObjects(); }
};

void BM_SceneTickAndList(benchmark::State& state) {
  SceneFixture f;
  const auto small = Animation(Picture(64, 64, 40));
  f.scene.GetBackground(0).LoadMemory(f.o, Animation(Picture(1280, 960, 10)), nullptr);
  for (int i = 0; i < 32; ++i) {
    f.scene.GetSprite(i).LoadMemory(f.o, small, nullptr);
    f.scene.GetSprite(i).SetZOrder(31 - i);
  }
  for (int i = 0; i < 4; ++i) f.scene.GetEffect(i).LoadMemory(f.o, small, nullptr);
  for (int i = 0; i < 8; ++i) f.scene.GetOverlay(i).LoadMemory(f.o, small, nullptr);
  bool present_now = false;
  for (auto _ : state) {
    f.o.BeginCues(true);
    f.scene.Tick();
    f.scene.Draw(f.o, 0, 0, &present_now, false);
    benchmark::DoNotOptimize(f.o.BuildingCues().data());
  }
}
BENCHMARK(BM_SceneTickAndList);

void BM_ChoicePreviewComposed(benchmark::State& state) {
  SceneFixture f;
  f.scene.Resize(1, 0, 0, 0, 1);
  f.scene.GetBackground(0).LoadMemory(f.o, Picture(1280, 960, 10), nullptr);
  f.scene.GetOverlay(0).LoadMemory(f.o, Picture(1280, 960, 200), nullptr);
  f.scene.GetOverlay(0).SetAlpha(0.5f);
  TOstrel::Rect bounding;
  std::vector<TOstrel::Rect> rows(static_cast<std::size_t>(f.o.GetTileRows()));
  for (auto _ : state) {
    f.o.BeginCues(true);
    f.scene.Draw(f.o, 0, 0, nullptr, false);
    benchmark::DoNotOptimize(f.o.Compose(&bounding, rows));
  }
}
BENCHMARK(BM_ChoicePreviewComposed)->Unit(benchmark::kMillisecond);

}  // namespace
