// The slot effects and wipe steps on a 1280 x 960 capture: the per-tick ones (opacity edits,
// rule mask, mosaic, a band, a dissolve step) and the ones run once at a load (tone, gamma).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/sg_picture.h"
#include "graphics/image_slot.h"
#include "graphics/wipes.h"
#include "tools/sg_writer.h"

namespace {

// The single-slot effects go through RunOnCapture, which loads a capture once, outside the timing,
// and then applies the effect to that same slot on each iteration. The edits therefore pile up:
// each pass starts from what the last one left, not from a fresh picture. RuleMask and WipeStep
// keep loops of their own, because one moves its threshold window between passes and the other
// draws into a separate screen buffer.
constexpr int kWidth = bench::kPictureWidth;
constexpr int kHeight = bench::kPictureHeight;

const TBlitContext& Context() {
  static const TBlitContext context = TBlitContext::ForThisProcessor();
  return context;
}

// A screen capture of the banded picture.
void LoadCapture(TImageSlot& slot) {
  const tools::SgPicture p = bench::BandedAlphaPicture(false);
  std::vector<std::uint8_t> pixels(p.bgra);
  slot.LoadFromPixels(Context(), kWidth, kHeight, pixels, false);
}

template <typename Effect>
void RunOnCapture(benchmark::State& state, Effect effect) {
  TImageSlot slot;
  LoadCapture(slot);
  for (auto _ : state) {
    effect(slot);
    benchmark::DoNotOptimize(slot.GetFrame(0).data.data());
    // Makes the compiler treat the pixels as read here, so it can't drop a pass whose result
    // nothing else uses.
    benchmark::ClobberMemory();
  }
}

void SetOpacityRect(benchmark::State& state) {
  RunOnCapture(state, [](TImageSlot& s) { s.SetOpacityRect(0, 0, kWidth, kHeight, 0.5f); });
}
void FadeHorizontal(benchmark::State& state) {
  RunOnCapture(state, [](TImageSlot& s) {
    s.FadeHorizontal(0, 0, kWidth, kHeight, 0.0f, 1.0f, 2.0f, true, true);
  });
}
void FadeVertical(benchmark::State& state) {
  RunOnCapture(state, [](TImageSlot& s) {
    s.FadeVertical(0, 0, kWidth, kHeight, 0.0f, 1.0f, 0.5f, true, true);
  });
}
void MosaicOneSlot(benchmark::State& state) {
  // The slot is its own source here; MosaicTwoSlots runs the same level from a separate slot.
  RunOnCapture(state, [](TImageSlot& s) { s.Mosaic(s, 0, 1); });
}
void MosaicTwoSlots(benchmark::State& state) {
  TImageSlot source;
  LoadCapture(source);
  RunOnCapture(state, [&](TImageSlot& s) { s.Mosaic(source, 0, 1); });
}
void Gamma(benchmark::State& state) {
  RunOnCapture(state, [](TImageSlot& s) { s.ApplyGamma(0.5f, 1.5f, -1.0f); });
}
void Tone(benchmark::State& state) {
  // Benchmark arguments are whole numbers, so the noise is given in tenths: Arg(3) becomes 0.3.
  const float noise = static_cast<float>(state.range(0)) / 10.0f;
  RunOnCapture(state, [&](TImageSlot& s) { s.ApplyTone(0x102040, 0x808080, 0xfff0e0, noise); });
}

void RuleMask(benchmark::State& state) {
  // A grey mask of 256 levels in diagonal bands, as the transition masks are.
  tools::SgPicture mask_picture{kWidth, kHeight, {}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The top row alone covers every level, since x / 5 runs from 0 to 255. Further down the sum
      // passes 255 and wraps: x = 1279, y = 959 gives 255 + 239 = 494, stored as 238.
      const auto g = static_cast<std::uint8_t>((x / 5 + y / 4) % 256);
      mask_picture.bgra.insert(mask_picture.bgra.end(), {g, g, g, 255});
    }
  }
  TImageSlot mask, destination, source;
  mask.LoadSg(Context(), *tools::WriteSgFile(2, false, mask_picture));
  LoadCapture(destination);
  LoadCapture(source);
  int low = 0;
  for (auto _ : state) {
    mask.ApplyRuleMask(destination, source, low, low + 64);
    // Slides the 64-level window through 24 positions, low = 0, 8, up to 184, then back to 0. Its
    // upper end peaks at 248, so it stays within the mask's levels.
    low = (low + 8) % 192;
    benchmark::DoNotOptimize(destination.GetFrame(0).data.data());
    benchmark::ClobberMemory();
  }
}

void WipeStep(benchmark::State& state, int pattern, int step) {
  TImageSlot slot;
  LoadCapture(slot);
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kWidth) * kHeight * 4, 0x20);
  const BlitTarget target{screen, kWidth, kHeight};
  std::array<int, 64> order{};
  DissolveRandom random;
  // Built once, before the timing, so each iteration draws the same pieces. The lambda holds
  // random by reference, so successive calls advance one generator.
  BuildDissolveOrder(order, [&] { return random.Next(); });
  const platform::Rect whole{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    // Inside the loop on purpose: working out the pieces is part of the measured step, along with
    // drawing them.
    const auto pieces = WipePieces({pattern, step, step}, kWidth, kHeight, order);
    DrawWipePieces(slot, target, pieces, whole);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(SetOpacityRect)->Name("Effects/SetOpacityRect");
BENCHMARK(FadeHorizontal)->Name("Effects/FadeHorizontal");
BENCHMARK(FadeVertical)->Name("Effects/FadeVertical");
BENCHMARK(RuleMask)->Name("Effects/ApplyRuleMask");
BENCHMARK(MosaicOneSlot)->Name("Effects/MosaicLevel/OneSlot");
BENCHMARK(MosaicTwoSlots)->Name("Effects/MosaicLevel/TwoSlots");
BENCHMARK(Gamma)->Name("Effects/ApplyGamma");
BENCHMARK(Tone)->Arg(0)->Name("Effects/ApplyTone/NoNoise");
BENCHMARK(Tone)->Arg(3)->Name("Effects/ApplyTone/Noise");
BENCHMARK_CAPTURE(WipeStep, Band, 1, 20)->Name("Wipe/Band256Lines");
BENCHMARK_CAPTURE(WipeStep, Columns, 3, 20)->Name("Wipe/Band256Columns");
BENCHMARK_CAPTURE(WipeStep, Dissolve, 9, 12)->Name("Wipe/DissolveStep");

}  // namespace
