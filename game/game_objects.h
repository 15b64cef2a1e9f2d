// TGameObjects: the long-lived objects of the game that every game run works on, built
// once by the program (or a test) and reached by the game code through Game().
#pragma once

#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "graphics/graphic_component.h"
#include "script/script_system.h"
#include "script/variables.h"

// Built in this order, destroyed in reverse. The newest live one is the game's; building
// it installs it, destroying it uninstalls it. Main thread only.
class TGameObjects {
 public:
  TGameObjects();
  ~TGameObjects();
  TGameObjects(const TGameObjects&) = delete;
  TGameObjects& operator=(const TGameObjects&) = delete;

  TScriptSystem ScriptSystem;
  // The variable area lives for the process; each game start zeroes it.
  TVariableArea Variables{ScriptSystem};
  // The input as the previous tick left it.
  TInputState PreviousInput;
  // The interpreter's copy of the settings as the previous tick ended its sound duties.
  TSettings PreviousSettings{false};
  // The scene: four layers of graphic objects.
  TGraphicComponent Scene;

 private:
  TGameObjects* outer_;
};

// The installed objects; there must be some.
TGameObjects& Game();
bool HasGameObjects();
