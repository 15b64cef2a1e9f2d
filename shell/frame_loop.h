// The frame loop: every queued event first, then the logic ticks of one frame, its
// composition and painting, paced to 33 ms on the program's clock with catch-up ticks.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/settings.h"
#include "shell/window_procedure.h"

namespace platform {
class Clock;
class Shell;
}  // namespace platform

// A tick's requests to the frame: the four out-flags of the game run's tick.
struct TTickFlags {
  std::uint8_t SavesWritten = 0;
  std::uint8_t Quit = 0;
  std::uint8_t MoviePlaying = 0;
  std::uint8_t NoWait = 0;
};

// What the loop drives. The program supplies the real one; tests record.
class TFrameWork {
 public:
  virtual ~TFrameWork() = default;
  // Start of every pass: the menu items that follow the game state, the cursor glide.
  virtual void BeforePass() {}
  virtual TWindowOutcome HandleEvent(const platform::ShellEvent& event) = 0;
  // The frame asked to clear the input's events before its ticks (the busy-cursor rule).
  virtual void ResetInputEvents() {}
  // One logic tick (the display list emptied, then the game run's tick); true when the
  // tick asks for its frame to be shown at once. May throw Error or TFileError.
  virtual bool RunTick(TTickFlags& flags) = 0;
  // After every tick that returned: every press is seen by exactly one tick.
  virtual void EndTick() {}
  // A tick threw an Error: the message, for the player or a trace.
  virtual void TickFailed(std::string_view /*message*/) {}
  virtual bool MoviePlaying() const { return false; }
  // Composes the frame and invalidates its changed rows (with the movie's duties).
  virtual void ComposeFrame() = 0;
  // Paints what the frame invalidated.
  virtual void PaintFrame() = 0;
  // After a frame: full screen and check marks when the settings changed, slot captions
  // when a save was written. `before` holds the settings as the frame began.
  virtual void AfterFrame(const TSettings& /*before*/, bool /*savesWritten*/) {}
  // A restart of the game run was requested: the loop ends after this pass.
  virtual bool RestartRequested() const { return false; }
};

enum class TFrameLoopEnd : std::uint8_t { Quit, Restart };

class TFrameLoop {
 public:
  static constexpr std::uint32_t kFrameMilliseconds = 33;
  static constexpr int kMaxTicksPerFrame = 90;

  TFrameLoop(platform::Clock& clock, platform::Shell& shell, TSettings& settings);

  // gFrameClock = the clock now; returns it.
  std::uint32_t ReadFrameClock();
  // The start of the first frame (start-up takes it once; game runs keep it).
  void MarkFrameStart() { frameStart_ = ReadFrameClock(); }

  // One game run's loop: until the window is gone (Quit) or a restart is requested.
  TFrameLoopEnd Run(TFrameWork& work);

  // Set by the busy-cursor rule; the next frame clears the input's events first.
  void RequestInputReset() { inputResetRequest_ = true; }
  // Set by the movie's stop: no further tick in this frame, and the lag is dropped.
  void StopCatchUp() { stopCatchUp_ = true; }

  std::int64_t Lag() const { return lag_; }
  void SetLag(std::int64_t lag) { lag_ = lag; }
  bool Ticking() const { return ticking_; }
  std::uint32_t FrameClock() const { return frameClock_; }
  std::uint32_t FrameStart() const { return frameStart_; }
  // Ticks of the last frame made, and frames made since the loop object was built.
  int LastFrameTicks() const { return lastFrameTicks_; }
  std::uint64_t FramesMade() const { return framesMade_; }

 private:
  // Handles one event; false once the window is gone.
  bool Handle(TFrameWork& work, const platform::ShellEvent& event);
  // The game stood still (a modal dialog, a menu popup): no catch-up for that time.
  void RestartClock();
  void MakeFrame(TFrameWork& work);
  // Runs the frame's ticks; the number of extra ticks granted (k).
  int RunTicks(TFrameWork& work, bool& savesWritten, bool& noWait);
  void Pace(TFrameWork& work, bool noWait);

  platform::Clock& clock_;
  platform::Shell& shell_;
  TSettings& settings_;
  TSettings snapshot_{false};
  std::uint32_t frameClock_ = 0;
  std::uint32_t frameStart_ = 0;
  std::int64_t lag_ = 0;
  bool ticking_ = true;
  bool running_ = true;
  bool stopCatchUp_ = false;
  bool inputResetRequest_ = false;
  bool menuHeld_ = false;
  int lastFrameTicks_ = 0;
  std::uint64_t framesMade_ = 0;
};
