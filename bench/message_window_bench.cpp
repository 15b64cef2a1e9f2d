// Message windows: laying out and fully revealing a 36 x 24 text, and one tick's cues for
// three windows with names and links plus the frame buttons from a warm glyph cache (no
// composition); each read against copying one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "game/framed_text.h"
#include "game/message_window.h"
#include "graphics/compositor.h"
#include "platform/fonts/freetype_fonts.h"
#include "platform/headless/sound_sink.h"
#include "sound/sound_manager.h"
#include "tests/window_compositor.h"

namespace {

// Kana cells with punctuation every few characters, so the breaking rules run.
std::vector<uint16_t> MessageCells(int count) {
  std::vector<uint16_t> cells;
  for (int i = 0; i < count; ++i) {
    const uint16_t kana = static_cast<uint16_t>(0x82 | ((0xA0 + i % 80) << 8));
    cells.push_back(i % 7 == 6 ? static_cast<uint16_t>(0x4281) : kana);  // 。
  }
  return cells;
}

void BM_LayoutAndRevealText(benchmark::State& state) {
  TSettings settings(false);
  TFormattedText text(36, 24);
  const std::vector<uint16_t> cells = MessageCells(36 * 24);
  for (auto _ : state) {
    text.SetCells(cells);
    text.Layout(settings);
    benchmark::DoNotOptimize(text.Reveal(36 * 25));
  }
}
BENCHMARK(BM_LayoutAndRevealText);

void BM_WindowCuesOfOneTick(benchmark::State& state) {
  static platform::FreetypeFontService fonts;
  TOstrel o;
  test_support::InitializeWithLayers(o, fonts, test_support::CellLayers(1));
  test_support::LoadGreyPictures(o, test_support::kWindowFrameSlots);
  TSettings settings(false);
  settings.FontDecoration = 1;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  sound.Start(&sink.Device(), 2, 1, false, std::nullopt, 0, false);
  gAllText.DeleteAll();
  for (int w = 0; w < 3; ++w) {
    auto window = std::make_unique<TFramedText>();
    window->Setup(26, 3, 0, 0, w, 0, w == 1, 0);
    window->SetCells(MessageCells(70));
    window->Layout(settings);
    window->NameLine.SetCells(MessageCells(3));
    window->NameLine.Layout(settings);
    window->AddLink(5, 4, 1);
    window->AddLink(40, 6, 2);
    window->PrerenderGlyphs(o);
    window->Reveal(1000);
    gAllText.InsertNewest(std::move(window));
  }
  TInputState input;
  input.X = 600;
  input.Y = 870;
  for (auto _ : state) {
    o.BeginCues(true);
    DrawMessageWindows(o, settings, input, true, true, nullptr);
    GetFrameButtons().ResetIfStale();
    HandleMessageWindowInput(o, sound, settings, input, nullptr);
    benchmark::DoNotOptimize(o.BuildingCues().size());
  }
  gAllText.DeleteAll();
}
BENCHMARK(BM_WindowCuesOfOneTick);

}  // namespace
