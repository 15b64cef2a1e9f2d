// Descrambling a large block (as archive indexes and image frames are read) against
// copying the same block, both in this run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/scrambler.h"

namespace {

constexpr size_t kBlockBytes = size_t{64} << 20;

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBlockBytes));
}

void CopyBlock(benchmark::State& state) {
  std::vector<uint8_t> from(kBlockBytes, 0x5A);
  std::vector<uint8_t> to(kBlockBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBlockBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(CopyBlock)->Name("Scrambler/Copy64MiB");

void DescrambleBlock(benchmark::State& state) {
  std::vector<uint8_t> block(kBlockBytes, 0x5A);
  uint32_t seed = 0x2F6B39C1u;
  for (auto _ : state) {
    DescrambleWords(block, seed++);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(DescrambleBlock)->Name("Scrambler/Descramble64MiB");

}  // namespace
