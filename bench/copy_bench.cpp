// Frame copies by other means than memcpy, to see the spread around the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/reference.h"

namespace {

void CopyFrameByPixel(benchmark::State& state) {
  const size_t pixels = bench::kFrameBytes / 4;
  std::vector<uint32_t> from(pixels, 0xFF102030u);
  std::vector<uint32_t> to(pixels);
  for (auto _ : state) {
    std::copy(from.begin(), from.end(), to.begin());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bench::kFrameBytes));
}
BENCHMARK(CopyFrameByPixel);

}  // namespace
