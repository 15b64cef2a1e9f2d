// A full frame reaching the Qt window on the offscreen platform: the shell's paint from the
// shown buffer until the picture widget has painted it into its backing store, with the
// client at the logical size (1:1) and at half of it (the 2:1 window scaling first brings the
// frame into the window-size buffer); each read against copying one frame.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/compositor.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_shell.h"

namespace {

constexpr platform::Size kLogical{1280, 960};

void FillPattern(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
}

void PaintFullFrame(benchmark::State& state, platform::Size client) {
  // The offscreen platform unless whoever runs the benchmark chose another.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::VirtualClock clock;
  platform::qt::QtShell shell(clock, client);
  shell.Show();
  while (shell.Poll()) {
  }
  TOstrel o;
  o.Initialize(kLogical.width, kLogical.height, 4, 16, 0, {}, 1.0f, false, &shell);
  o.SetWindowSize(client.width, client.height);
  FillPattern(o.LockBackBuffer());
  const platform::Rect window = platform::Rect::FromSize(client);
  const bool scaled = client != kLogical;
  for (auto _ : state) {
    if (scaled) o.ScaleToWindow(nullptr, {});
    const platform::PixelView32 picture{o.GetGdiBits(),
                                        {o.GetOutputWidth(), o.GetOutputHeight()},
                                        static_cast<std::size_t>(o.GetOutputWidth()) * 4};
    shell.PaintFromBuffer({&window, 1}, picture, 0);
    benchmark::ClobberMemory();
  }
  if (!shell.WindowWidget()->isVisible()) state.SkipWithError("the window is not shown");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLogical.width *
                          kLogical.height * 4);
}

BENCHMARK_CAPTURE(PaintFullFrame, OneToOne, kLogical)->Name("QtPaint/FullFrame/OneToOne");
BENCHMARK_CAPTURE(PaintFullFrame, HalfScaled, platform::Size{640, 480})
    ->Name("QtPaint/FullFrame/HalfScaled");

}  // namespace
