// Composing a representative scene: a full redraw, a frame that reveals one more glyph of
// a three-line message, and an unchanged list; each read against copying one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/sg_picture.h"
#include "graphics/compositor.h"
#include "platform/headless/box_fonts.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kBackground = 1, kLeftSprite = 2, kRightSprite = 3;

// A 600 x 900 figure: clear outside an ellipse, opaque inside, a partly covered rim; few
// colours, as the palette form needs.
tools::SgPicture Sprite(int shade) {
  tools::SgPicture p{600, 900, {}};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const double dx = (x - 300) / 290.0, dy = (y - 450) / 440.0;
      const double d = dx * dx + dy * dy;
      const std::uint8_t a = d > 1.0 ? 0 : d > 0.92 ? 143 : 255;
      const int c = (x / 16 + y / 24 + shade) % 60;
      p.bgra.insert(p.bgra.end(),
                    {static_cast<std::uint8_t>(c * 4), static_cast<std::uint8_t>(200 - c),
                     static_cast<std::uint8_t>(c * 3 + 20), a});
    }
  }
  return p;
}

// The message's prefixes of 1 to 78 full-width characters, three lines of 26 (CP932).
std::vector<std::string> MessagePrefixes() {
  std::vector<std::string> prefixes;
  std::string text;
  for (int i = 0; i < 78; ++i) {
    if (i > 0 && i % 26 == 0) text += '\n';
    text += static_cast<char>(0x88);  // the kanji from 0x889F on
    text += static_cast<char>(0x9F + i % 90);
    prefixes.push_back(text);
  }
  return prefixes;
}

struct Scene {
  platform::BoxFontService fonts;
  TOstrel o;
  std::vector<std::string> message = MessagePrefixes();
  Scene() {
    TFontParameter layer;
    layer.width = layer.height = 28;
    o.SetFontService(&fonts);
    o.Initialize(1280, 960, 16, 256, 1, {&layer, 1}, 1.0f, false);
    o.LoadSlot(kBackground, *tools::WriteSgFile(0, false, bench::BandedAlphaPicture(false)));
    o.LoadSlot(kLeftSprite, *tools::WriteSgFile(2, true, Sprite(0)));
    o.LoadSlot(kRightSprite, *tools::WriteSgFile(2, true, Sprite(17)));
    o.PrepareText(0, message.back());
  }
  // glyph < 0: no message; else the message up to its glyph-th character (wrapping).
  void Build(int glyph) {
    o.BeginCues(true);
    o.AddImage(0, 0, kBackground, 1.0f, BlendNormal, 0);
    o.AddImage(60, 40, kLeftSprite, 1.0f, BlendNormal, 0);
    o.AddImage(640, 50, kRightSprite, 1.0f, BlendNormal, 0);
    o.AddFill(40, 680, 1200, 250, 0x101830, 0.5f, BlendNormal);
    if (glyph >= 0) {
      o.AddText(80, 720, 0, message[static_cast<size_t>(glyph) % message.size()], 28, 32, 0xffffff,
                1.0f);
    }
  }
  void Compose() {
    std::vector<platform::Rect> rows(static_cast<std::size_t>(o.GetTileRows()));
    platform::Rect bound;
    o.Compose(&bound, rows);
    benchmark::DoNotOptimize(rows.data());
  }
};

void SetFrames(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1280 * 960 * 4);
}

void FullRedraw(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Build(-1);
    scene.o.ComposeNow();
  }
  SetFrames(state);
}
BENCHMARK(FullRedraw)->Name("Compositor/FullRedraw");

void OneGlyph(benchmark::State& state) {
  Scene scene;
  scene.Build(0);
  scene.Compose();
  int glyph = 1;
  for (auto _ : state) {
    scene.Build(glyph++);
    scene.Compose();
  }
  SetFrames(state);
}
BENCHMARK(OneGlyph)->Name("Compositor/OneGlyph");

void Unchanged(benchmark::State& state) {
  Scene scene;
  scene.Build(0);
  scene.Compose();
  for (auto _ : state) {
    scene.Build(0);
    scene.Compose();
  }
  SetFrames(state);
}
BENCHMARK(Unchanged)->Name("Compositor/Unchanged");

}  // namespace
