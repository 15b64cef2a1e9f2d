// Composing a representative scene: a full redraw, a frame that reveals one more glyph of
// a three-line message, and an unchanged list; each read against copying one frame. Beside
// them, the same full redraw composed by pixman: the background copied, the sprites and the
// fill laid over it, from premultiplied a8r8g8b8 images.
#include <benchmark/benchmark.h>
#include <pixman.h>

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

// A premultiplied a8r8g8b8 image of a straight-alpha picture (B, G, R, A in memory).
struct PixmanPicture {
  std::vector<std::uint32_t> pixels;
  pixman_image_t* image = nullptr;

  PixmanPicture(int width, int height, const std::vector<std::uint8_t>& bgra)
      : pixels(static_cast<std::size_t>(width) * height) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint8_t* p = &bgra[i * 4];
      auto pre = [&](int c) { return static_cast<std::uint32_t>((p[c] * p[3] + 127) / 255); };
      pixels[i] = std::uint32_t{p[3]} << 24 | pre(2) << 16 | pre(1) << 8 | pre(0);
    }
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
  }
  explicit PixmanPicture(const tools::SgPicture& p) : PixmanPicture(p.width, p.height, p.bgra) {}
  PixmanPicture(const PixmanPicture&) = delete;
  PixmanPicture& operator=(const PixmanPicture&) = delete;
  ~PixmanPicture() { pixman_image_unref(image); }
};

void PixmanFullRedraw(benchmark::State& state) {
  PixmanPicture background(bench::BandedAlphaPicture(false));
  PixmanPicture left(Sprite(0)), right(Sprite(17));
  PixmanPicture screen(1280, 960, std::vector<std::uint8_t>(1280 * 960 * 4, 0));
  // 0x101830 at half opacity, premultiplied, in 16 bits a channel.
  const auto half = [](int c) { return static_cast<std::uint16_t>((c * 128 / 255) * 257); };
  const pixman_color_t colour{half(0x10), half(0x18), half(0x30), 128 * 257};
  pixman_image_t* fill = pixman_image_create_solid_fill(&colour);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, background.image, nullptr, screen.image, 0, 0, 0, 0, 0,
                             0, 1280, 960);
    pixman_image_composite32(PIXMAN_OP_OVER, left.image, nullptr, screen.image, 0, 0, 0, 0, 60, 40,
                             600, 900);
    pixman_image_composite32(PIXMAN_OP_OVER, right.image, nullptr, screen.image, 0, 0, 0, 0, 640,
                             50, 600, 900);
    pixman_image_composite32(PIXMAN_OP_OVER, fill, nullptr, screen.image, 0, 0, 0, 0, 40, 680, 1200,
                             250);
    benchmark::DoNotOptimize(screen.pixels.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(fill);
  SetFrames(state);
}
BENCHMARK(PixmanFullRedraw)->Name("Pixman/FullRedraw");

}  // namespace
