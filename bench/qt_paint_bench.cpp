// A full frame reaching the Qt window on the offscreen platform: the shell's paint from the
// shown buffer until the picture widget has painted it into its backing store, with the
// client at the logical size (1:1), at half of it (the 2:1 window scaling first brings the
// frame into the window-size buffer), and in full screen on a 1920 x 1080 screen (scaled to
// 1440 x 1080 between black bars); each read against copying one frame.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <cstdint>
#include <vector>

#include "bench/offscreen_platform.h"
#include "graphics/compositor.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_shell.h"

namespace {

constexpr platform::Size kLogical{1280, 960};
constexpr platform::Size kScreen{1920, 1080};

void FillPattern(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
}

void PaintFullFrame(benchmark::State& state, platform::Size client, bool fullScreen) {
  bench::ChooseOffscreenPlatform(kScreen);
  platform::VirtualClock clock;
  platform::qt::QtShell shell(clock, client);
  shell.Show();
  if (fullScreen) shell.SetFullScreen(true);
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
    // The shell asks for an update, which the toolkit paints when its queue is next read;
    // the paint itself is what is measured.
    shell.PictureWidget()->repaint();
    benchmark::ClobberMemory();
  }
  if (!shell.WindowWidget()->isVisible()) state.SkipWithError("the window is not shown");
  const QSize shown = shell.PictureWidget()->size();
  if (fullScreen && (shown.width() != kScreen.width || shown.height() != kScreen.height)) {
    state.SkipWithError("the picture does not cover a 1920 x 1080 screen");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLogical.width *
                          kLogical.height * 4);
}

BENCHMARK_CAPTURE(PaintFullFrame, OneToOne, kLogical, false)->Name("QtPaint/FullFrame/OneToOne");
BENCHMARK_CAPTURE(PaintFullFrame, HalfScaled, platform::Size{640, 480}, false)
    ->Name("QtPaint/FullFrame/HalfScaled");
BENCHMARK_CAPTURE(PaintFullFrame, Letterboxed, kLogical, true)
    ->Name("QtPaint/FullFrame/Letterboxed1920x1080");

}  // namespace
