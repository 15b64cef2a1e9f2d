// Copy bandwidth of one frame, "Reference/MemcpyFrame"; linked into every benchmark
// program, and scripts/bench divides every other figure by it.
#include "bench/reference.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void MemcpyFrame(benchmark::State& state) {
  std::vector<unsigned char> from(bench::kFrameBytes, 0x5A);
  std::vector<unsigned char> to(bench::kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bench::kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bench::kFrameBytes));
}
BENCHMARK(MemcpyFrame)->Name("Reference/MemcpyFrame");

}  // namespace
