// The input actions of a tick in which the log is closed: opening the log, showing a hidden
// text window, cancelling skip or auto mode, and the right- and middle-click actions.
#include <cstdint>

#include "foundation/settings.h"
#include "game/backlog_viewer.h"
#include "game/framed_text.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"

namespace {

constexpr int kCancelSound = 2;
constexpr int kActionSound = 3;

enum TRightClickAction : int32_t {
  RightHideWindow = 0,
  RightSkip = 1,
  RightLog = 2,
  RightQuickSave = 3,
  RightQuickLoad = 4,
  RightReplayVoice = 5,
};

void PlaySystemSound(TTick& tick, int id) { tick.sound.PlayBankSound(0, id, 1.0f); }

// The Down key held or the wheel turned toward the user.
bool WheelAdvance(const TInputState& in) { return in.Arrows[KeyDown].Held || in.Wheel < 0; }

bool Clicked(const TInputState& in, TInputButton b) { return in.Buttons[b].Clicked != 0; }

bool OpenLog(TTick& tick) {
  const TInputState& in = tick.input;
  if (gInterpreter.BlockLogMode || gForcedAuto) return false;
  const bool up = in.Arrows[KeyUp].Pressed && gWaitMode != WaitSelect;
  if (in.Wheel > 0 || up || (WheelAdvance(in) && tick.settings.WheelDown == 2)) {
    tick.settings.LogMode = 1;
    tick.input.BeginFrame();
    return true;
  }
  return false;
}

void ShowHiddenWindow(TTick& tick) {
  TSettings& s = tick.settings;
  const TInputState& in = tick.input;
  if (IsForcedAuto() || s.AutoMode) {
    s.TextWindow = 1;
    return;
  }
  if (Clicked(in, ButtonLeft) || Clicked(in, ButtonRight) ||
      (WheelAdvance(in) && s.WheelDown == 1)) {
    s.TextWindow = 1;
    tick.input.BeginFrame();
    PlaySystemSound(tick, kActionSound);
  }
}

// The choice menu, the title screen and movies take the player's input themselves.
bool InputBelongsToWait() {
  return gWaitMode == WaitSelect || (gWaitMode >= WaitTitleSetup && gWaitMode <= WaitMovieEnd);
}

bool AnyButtonOrAdvance(const TTick& tick) {
  const TInputState& in = tick.input;
  for (const TInputButton b : {ButtonLeft, ButtonRight, ButtonMiddle}) {
    if (in.Buttons[b].Clicked || in.Buttons[b].Held) return true;
  }
  return WheelAdvance(in) && tick.settings.WheelDown == 1;
}

void RunRightClick(TTick& tick) {
  TSettings& s = tick.settings;
  switch (s.RightClick) {
    case RightHideWindow:
      if (!s.AutoMode && gAllText.Count() > 0) {
        PlaySystemSound(tick, kActionSound);
        s.ToggleTextWindow();
      }
      break;
    case RightSkip:
      PlaySystemSound(tick, kActionSound);
      // Skipping from now on: the right button still held must not cancel it next tick.
      if (s.ToggleSkip()) tick.input.Buttons[ButtonRight].Held = 0;
      break;
    case RightLog:
      s.ToggleLogMode();
      break;
    case RightQuickSave:
      PlaySystemSound(tick, kActionSound);
      QuickSave(tick.renderer);
      *tick.savesWritten = 1;
      break;
    case RightQuickLoad:
      PlaySystemSound(tick, kActionSound);
      LoadQuickSave(tick.renderer, tick.sound, s, 0);
      *tick.savesWritten = 1;
      break;
    default:  // RightReplayVoice: the message window's input replays the voice
      break;
  }
}

void RunClickActions(TTick& tick) {
  if (gInterpreter.BlockInputActions) return;
  if (Clicked(tick.input, ButtonRight)) {
    RunRightClick(tick);
  } else if (Clicked(tick.input, ButtonMiddle) && tick.settings.MiddleClick == 1) {
    tick.settings.ToggleLogMode();
  }
}

void RunShownWindowActions(TTick& tick) {
  TSettings& s = tick.settings;
  if (IsSkipping(s, nullptr)) {
    if (!InputBelongsToWait()) {
      if (AnyButtonOrAdvance(tick)) {
        PlaySystemSound(tick, kCancelSound);
        s.Skip = 0;
        tick.input.BeginFrame();
      }
      return;
    }
  } else if (s.AutoMode && Clicked(tick.input, ButtonLeft) && s.HasLeftClickOption(0)) {
    PlaySystemSound(tick, kCancelSound);
    s.AutoMode = 0;
    tick.input.BeginFrame();
    return;
  }
  RunClickActions(tick);
}

}  // namespace

void RunInputActions(TTick& tick) {
  tick.settings.LogMode = 0;
  gBacklogViewer.Started = 0;
  if (OpenLog(tick)) return;
  if (!tick.settings.TextWindow) {
    ShowHiddenWindow(tick);
    return;
  }
  RunShownWindowActions(tick);
}
