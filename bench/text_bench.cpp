// Text layers with the installed fonts: filling an empty glyph cache with common kanji,
// and drawing a message from a warm cache; each read against copying one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/text_layer.h"
#include "platform/fonts/freetype_fonts.h"

namespace {

platform::FreetypeFontService& Service() {
  static platform::FreetypeFontService service;
  return service;
}

// The first level of the kanji table holds the commonly used kanji; its first 2,000 stand
// for the 2,000 most common.
std::string CommonKanji(int count) {
  std::string text;
  for (int lead = 0x88; count > 0; ++lead) {
    for (int trail = lead == 0x88 ? 0x9f : 0x40; trail <= 0xfc && count > 0; ++trail) {
      if (trail == 0x7f) continue;
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
      --count;
    }
  }
  return text;
}

TTextLayer MakeLayer(int cell) {
  TTextLayer layer;
  layer.SetFontService(&Service());
  layer.Create(cell, cell, 0, DecorationShadow, 2048, "", kUserGlyphCapacity);
  return layer;
}

void BM_RasteriseCommonKanji(benchmark::State& state) {
  const std::string kanji = CommonKanji(2000);
  for (auto _ : state) {
    state.PauseTiming();
    TTextLayer layer = MakeLayer(32);
    state.ResumeTiming();
    layer.Prepare(kanji);
    benchmark::DoNotOptimize(layer.CacheFill());
  }
}
BENCHMARK(BM_RasteriseCommonKanji)->Unit(benchmark::kMillisecond);

// Three lines of 26 full-width characters in a 28-pixel layer, on a 1280 x 960 screen.
void BM_DrawMessageFromWarmCache(benchmark::State& state) {
  const std::string kanji = CommonKanji(78);
  std::string message;
  for (int line = 0; line < 3; ++line) {
    if (line > 0) message += '\n';
    message += kanji.substr(static_cast<std::size_t>(line) * 52, 52);
  }
  TTextLayer layer = MakeLayer(28);
  layer.Prepare(message);
  const TBlitContext context = TBlitContext::Create(0);
  std::vector<std::uint8_t> screen(1280u * 960u * 4u, 0x20);
  for (auto _ : state) {
    layer.DrawString(context, screen.data(), 1280, 960, 100, 700, 0, 0, 0, 0, message, 0xffffff,
                     1.0f, 28, 34, false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawMessageFromWarmCache)->Unit(benchmark::kMicrosecond);

}  // namespace
