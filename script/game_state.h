// The run-wide values of a game run that the interpreter, the message windows, the menus and
// the system screens share: one record, reset at start-up and by every test.
#pragma once

#include <cstdint>

// Main thread only. Each field is also reachable by its game-run name below (gTickCount is
// gGameState.TickCount, and so on).
struct TGameState {
  // 0 after a game starts; the first tick copies the settings and sets 1.
  int32_t TickState = 0;
  // Ticks run since the game data was loaded; the click-wait icon animates from it.
  int32_t TickCount = 0;
  // Trace flag of the game run, given to the script system when it starts.
  uint8_t ScriptTrace = 0;
  // Set by script instructions: non-interactive play, and no save points.
  uint8_t ForcedAuto = 0;
  uint8_t NoSave = 0;
  // Bits set by a script instruction: 0 every message counts as read, 1 no read marks and
  // no backlog, 2 no CG marks, 3 no music marks.
  int32_t ScriptFlags = 0;
  // The interpreter's wait mode: 0 none, 1 resume.
  int32_t WaitMode = 0;
  // Which of the two transition captures is current (0 or 1).
  int32_t CaptureToggle = 0;
  // Ticks run and length in ticks of the running scene transition.
  int32_t TransitionStep = 0;
  int32_t TransitionLength = 0;
  // A scene capture for the next transition is held.
  uint8_t SceneCaptured = 0;
  // Message instructions still to pass before the choice instruction may auto-save.
  int32_t AutoSaveCountdown = 0;
  // The link clicked in a message window: its call target and its index in the window,
  // -1 for none. The interpreter calls the target on its next tick.
  int32_t PendingLinkTarget = -1;
  int32_t PendingLinkIndex = -1;
  // Largest line count of any message-window layout; a message is laid out in one line
  // more than this when its layout is chosen.
  int32_t LayoutMaxLines = 0;

  // Everything back to the values of a process that has not loaded its game yet.
  void Reset() { *this = TGameState{}; }
};

// The one record of the program.
extern TGameState gGameState;

// The game run's names for the fields.
inline int32_t& gTickState = gGameState.TickState;
inline int32_t& gTickCount = gGameState.TickCount;
inline uint8_t& gScriptTrace = gGameState.ScriptTrace;
inline uint8_t& gForcedAuto = gGameState.ForcedAuto;
inline uint8_t& gNoSave = gGameState.NoSave;
inline int32_t& gScriptFlags = gGameState.ScriptFlags;
inline int32_t& gWaitMode = gGameState.WaitMode;
inline int32_t& gCaptureToggle = gGameState.CaptureToggle;
inline int32_t& gTransitionStep = gGameState.TransitionStep;
inline int32_t& gTransitionLength = gGameState.TransitionLength;
inline uint8_t& gSceneCaptured = gGameState.SceneCaptured;
inline int32_t& gAutoSaveCountdown = gGameState.AutoSaveCountdown;
inline int32_t& gPendingLinkTarget = gGameState.PendingLinkTarget;
inline int32_t& gPendingLinkIndex = gGameState.PendingLinkIndex;
inline int32_t& gLayoutMaxLines = gGameState.LayoutMaxLines;

// Play runs without the player: the frame buttons are disabled and the click-wait icon,
// the new-text mark and the window frame are not drawn.
inline bool IsForcedAuto() { return gGameState.ForcedAuto != 0; }
