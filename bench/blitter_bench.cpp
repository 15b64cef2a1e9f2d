// Blitting a full 1280 x 960 frame at opacity 0.5 on each processor path and in each kept
// form; the plain path is the reference for the SIMD ones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/sg_picture.h"
#include "graphics/blitter.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kWidth = bench::kPictureWidth;
constexpr int kHeight = bench::kPictureHeight;

tools::SgPicture Picture(bool alpha) { return bench::RampAlphaPicture(alpha); }

void BlitFrame(benchmark::State& state, int type, bool alpha, std::uint16_t flags, float opacity) {
  const TBlitContext context = TBlitContext::Create(flags);
  TImageSlot slot;
  slot.LoadSg(context, *tools::WriteSgFile(type, alpha, Picture(alpha)));
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kWidth) * kHeight * 4, 0x40);
  for (auto _ : state) {
    Blit(slot, {screen, kWidth, kHeight}, 0, 0, 0, 0, 0, 0, opacity, BlendNormal);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

// The crossfade of a captured screen, on the three paths.
BENCHMARK_CAPTURE(BlitFrame, CrossfadePlain, 0, false, 0, 0.5f)->Name("Blit/CrossfadeHalf/Plain");
BENCHMARK_CAPTURE(BlitFrame, CrossfadeMmx, 0, false, CpuMmx, 0.5f)
    ->Name("Blit/CrossfadeHalf/MmxFormula");
BENCHMARK_CAPTURE(BlitFrame, CrossfadeSse2, 0, false, CpuMmx | CpuSse | CpuSse2, 0.5f)
    ->Name("Blit/CrossfadeHalf/Sse2Formula");
// Alpha blend of a plain frame: at 0.5 (one path) and at full opacity on both paths.
BENCHMARK_CAPTURE(BlitFrame, AlphaHalf, 0, true, 0, 0.5f)->Name("Blit/AlphaHalf/Plain");
BENCHMARK_CAPTURE(BlitFrame, AlphaFullPlain, 0, true, 0, 1.0f)->Name("Blit/AlphaFull/Plain");
BENCHMARK_CAPTURE(BlitFrame, AlphaFullMmx, 0, true, CpuMmx, 1.0f)
    ->Name("Blit/AlphaFull/MmxFormula");
// Kept forms at 0.5.
BENCHMARK_CAPTURE(BlitFrame, PaletteRle, 2, true, 0, 0.5f)->Name("Blit/PaletteRleAlphaHalf");
BENCHMARK_CAPTURE(BlitFrame, PixelRle, 3, true, 0, 0.5f)->Name("Blit/PixelRleAlphaHalf");
BENCHMARK_CAPTURE(BlitFrame, Huffman, 4, false, 0, 0.5f)->Name("Blit/HuffmanHalf");

}  // namespace
