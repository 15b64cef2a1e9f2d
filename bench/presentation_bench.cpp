// Bringing a frame to the window: downscaling a full frame at each ratio into the window-size
// buffer, and presenting a full frame through the memory path and the surface path on 32-,
// 24- and 16-bit displays; each read against copying one frame. The memory path paints into
// the headless shell, the test double that keeps every painted row for the tests to read: its
// figure is the double's, not a window's (bench/qt_paint_bench.cpp measures the Qt window).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/window_scaling.h"
#include "platform/headless/headless_shell.h"

namespace {

constexpr platform::Size kLogical{1280, 960};

std::vector<std::uint8_t> PatternFrame() {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kLogical.width) * kLogical.height * 4);
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
  return frame;
}

void Downscale(benchmark::State& state, platform::Size window) {
  const std::vector<std::uint8_t> frame = PatternFrame();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(window.width) * window.height * 4);
  for (auto _ : state) {
    Downsample(platform::Rect::FromSize(window), frame, kLogical, out, window);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.size()));
}

void Present(benchmark::State& state, bool surfaces, platform::PixelFormat format) {
  platform::VirtualClock clock;
  platform::HeadlessShell shell(clock, kLogical);
  shell.SetDisplayFormat(format);
  TOstrel o;
  o.Initialize(kLogical.width, kLogical.height, 4, 16, 0, {}, 1.0f, surfaces, &shell);
  const std::vector<std::uint8_t> frame = PatternFrame();
  std::copy(frame.begin(), frame.end(), o.LockBackBuffer().begin());
  const platform::Rect whole = platform::Rect::FromSize(kLogical);
  const platform::PixelView32 picture{o.GetGdiBits(), kLogical,
                                      static_cast<std::size_t>(kLogical.width) * 4};
  if (surfaces != o.UsesDirectDraw()) state.SkipWithError("surface path unavailable");
  for (auto _ : state) {
    if (surfaces) {
      o.Present(&whole, &whole, false);
    } else {
      shell.PaintFromBuffer({&whole, 1}, picture, 0);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.size()));
}

BENCHMARK_CAPTURE(Downscale, Half_640x480, platform::Size{640, 480});
BENCHMARK_CAPTURE(Downscale, FiveEighths_800x600, platform::Size{800, 600});
BENCHMARK_CAPTURE(Downscale, FourFifths_1024x768, platform::Size{1024, 768});
BENCHMARK_CAPTURE(Present, Memory_32, false, platform::kFormatXrgb32)
    ->Name("Present/HeadlessShellDouble/Memory_32");
BENCHMARK_CAPTURE(Present, Surface_32, true, platform::kFormatXrgb32);
BENCHMARK_CAPTURE(Present, Surface_24, true, platform::kFormatBgr24);
BENCHMARK_CAPTURE(Present, Surface_565, true, platform::kFormatRgb565);

}  // namespace
