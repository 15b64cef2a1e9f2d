// The frame loop of a game run. One pass either handles one event or makes one frame, so
// every queued event is handled before the next frame; ticks run only with the queue empty.
#include "shell/frame_loop.h"

#include <algorithm>
#include <limits>

#include "foundation/errors.h"
#include "platform/clock.h"
#include "platform/shell.h"

namespace {

// How long a pass that makes no frame waits for the next event.
constexpr std::uint32_t kIdleWaitMilliseconds = 100;

// The catch-up thresholds: k ticks of 1000/30 ms, truncated (0, 33, 66, 100, 133 ...).
std::int64_t CatchUpMilliseconds(int k) { return std::int64_t{k} * 1000 / 30; }

}  // namespace

TFrameLoop::TFrameLoop(platform::Clock& clock, platform::Shell& shell, TSettings& settings)
    : clock_(clock), shell_(shell), settings_(settings) {}

std::uint32_t TFrameLoop::ReadFrameClock() {
  frameClock_ = clock_.Milliseconds();
  return frameClock_;
}

void TFrameLoop::RestartClock() {
  frameStart_ = ReadFrameClock();
  lag_ = 0;
}

bool TFrameLoop::Handle(TFrameWork& work, const platform::ShellEvent& event) {
  const std::uint64_t dialogs = shell_.DialogsRun();
  const bool gone = work.HandleEvent(event) == TWindowOutcome::Quit;
  if (shell_.DialogsRun() != dialogs) RestartClock();
  return !gone;
}

TFrameLoopEnd TFrameLoop::Run(TFrameWork& work) {
  running_ = true;
  ticking_ = true;
  lag_ = 0;
  inputResetRequest_ = false;
  menuHeld_ = false;
  while (running_ && !work.RestartRequested()) {
    ReadFrameClock();
    work.BeforePass();
    if (const auto event = shell_.Poll()) {
      running_ = Handle(work, *event);
      continue;
    }
    // While a menu popup is open no tick runs, as the menu's own loop held the frames.
    if (!ticking_ || shell_.IsMenuOpen()) {
      menuHeld_ = menuHeld_ || shell_.IsMenuOpen();
      if (const auto event = shell_.Wait(kIdleWaitMilliseconds)) running_ = Handle(work, *event);
      continue;
    }
    if (menuHeld_) {
      menuHeld_ = false;
      RestartClock();
    }
    MakeFrame(work);
  }
  return running_ ? TFrameLoopEnd::Restart : TFrameLoopEnd::Quit;
}

void TFrameLoop::MakeFrame(TFrameWork& work) {
  if (inputResetRequest_) {
    work.ResetInputEvents();
    inputResetRequest_ = false;
  }
  snapshot_.CopyFrom(settings_);
  bool savesWritten = false;
  bool noWait = false;
  const int k = RunTicks(work, savesWritten, noWait);
  lag_ -= CatchUpMilliseconds(k);
  work.ComposeFrame();
  Pace(work, noWait);
  ++framesMade_;
  work.AfterFrame(snapshot_, savesWritten);
}

int TFrameLoop::RunTicks(TFrameWork& work, bool& savesWritten, bool& noWait) {
  stopCatchUp_ = false;
  int k = 0;
  int ticks = 0;
  bool another = true;
  while (another) {
    another = false;
    TTickFlags flags;
    ++ticks;
    try {
      // A movie stopped inside the tick has asked for the same already.
      stopCatchUp_ = work.RunTick(flags) || stopCatchUp_;
    } catch (const Error& error) {
      ticking_ = false;
      work.TickFailed(error.GetMessage());
      break;
    } catch (const TFileError&) {
      ticking_ = false;
      break;
    }
    savesWritten = savesWritten || flags.SavesWritten != 0;
    noWait = noWait || flags.NoWait != 0;
    if (!work.MoviePlaying() && lag_ - CatchUpMilliseconds(k) > 0) {
      ++k;
      another = k < kMaxTicksPerFrame && !stopCatchUp_;
    }
    work.EndTick();
  }
  lastFrameTicks_ = ticks;
  return k;
}

void TFrameLoop::Pace(TFrameWork& work, bool noWait) {
  std::uint32_t elapsed = platform::ElapsedMilliseconds(frameStart_, ReadFrameClock());
  if (!stopCatchUp_ && elapsed >= kFrameMilliseconds) {
    // 34, one more than the threshold: a frame of exactly 33 ms wins back a millisecond.
    lag_ = std::min<std::int64_t>(lag_ + std::int64_t{elapsed} - 34,
                                  std::numeric_limits<std::int32_t>::max());
  } else {
    lag_ = 0;
  }
  if (!(noWait && !work.MoviePlaying())) {
    // One wait to the frame's deadline: a program at rest wakes once a frame, not once a
    // millisecond.
    const std::uint32_t deadline = frameStart_ + kFrameMilliseconds;
    while (elapsed < kFrameMilliseconds) {
      clock_.SleepUntil(deadline);
      elapsed = platform::ElapsedMilliseconds(frameStart_, ReadFrameClock());
    }
  }
  frameStart_ = ReadFrameClock();
  work.PaintFrame();
}
