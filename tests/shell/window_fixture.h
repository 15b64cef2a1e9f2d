// A game window for the window-procedure tests: the headless shell, a memory compositor, the
// settings and hooks that record what the window procedure handed on.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/settings.h"
#include "graphics/compositor.h"
#include "platform/headless/headless_shell.h"
#include "shell/window_procedure.h"

namespace window_test {

struct RecordingHooks : TWindowHooks {
  explicit RecordingHooks(TSettings& s) : settings(s) {}
  void RunCommand(std::uint32_t id) override { commands.push_back(id); }
  void ToggleSkipCommand() override {
    settings.ToggleSkip();
    ++skip_toggles;
  }
  void RestoreCursor(bool force) override { cursor_restores.push_back(force); }
  bool IsFullScreenSwitching() const override { return switching; }
  void TrackFullScreenMenu(int x, int y) override { tracked.emplace_back(x, y); }
  void LeaveFullScreenOnDeactivate() override { ++leaves; }
  void ReenterFullScreenOnActivate() override { ++reenters; }
  std::int32_t MenuOffset() const override { return offset; }
  void UpdateSound(float seconds) override { sound_updates.push_back(seconds); }
  void OnCdNotify(std::uint32_t a, std::uint32_t b) override { cd.emplace_back(a, b); }
  void OnMovieNotify(std::uint32_t a, std::uint32_t) override { movie.push_back(a); }

  TSettings& settings;
  std::vector<std::uint32_t> commands;
  int skip_toggles = 0;
  std::vector<bool> cursor_restores;
  bool switching = false;
  std::vector<std::pair<int, int>> tracked;
  int leaves = 0, reenters = 0;
  std::int32_t offset = 0;
  std::vector<float> sound_updates;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cd;
  std::vector<std::uint32_t> movie;
};

struct Window {
  explicit Window(platform::Size client = {1280, 960}, bool surfaces = false);
  // Sends one event through the window procedure.
  TWindowOutcome Send(const platform::ShellEvent& event);
  // Every queued event through the window procedure; the outcome of the last.
  TWindowOutcome DrainQueue();

  platform::VirtualClock clock;
  platform::HeadlessShell shell;
  TOstrel compositor;
  TSettings settings{false};
  RecordingHooks hooks{settings};
  TInputSnapshots snapshots;
  TWindowContext context;
};

}  // namespace window_test
