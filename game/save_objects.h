// The objects of a game run that the read-message set, the save points and the save files
// work on: the game's own objects, or those a test installs.
#pragma once

#include <cstddef>
#include <span>

class TScriptSystem;
class TGraphicComponent;
class TMusicComponent;
class TAllText;

// Main thread only. Pointers are not owned; an empty span or a null object stands for a
// part that is not there (its records hold nothing, its restores are refused).
struct TSaveObjects {
  TScriptSystem* ScriptSystem = nullptr;
  // Floats 0-255 of the variable area ("GMFL") and the persistent banks 256-1535 ("STVA").
  std::span<float> GameVariables;
  std::span<float> SystemVariables;
  TAllText* Windows = nullptr;
  TMusicComponent* Music = nullptr;
  TGraphicComponent* Scene = nullptr;
};

// The floats each variable record holds.
inline constexpr size_t kGameVariableFloats = 256;
inline constexpr size_t kSystemVariableFloats = 1280;

// What the records' objects are made to hold: the modules of the stack and the locals of
// each, and the music and environment objects. A record of another shape is refused.
struct TSaveShape {
  int ModuleCapacity = 0;
  int ModuleLocalsBytes = 0;
  size_t MusicObjects = 0;
};
// The shape of the installed objects; without them (a tool reading saves) the game run's.
TSaveShape SaveShape();

// Installed objects take the place of the game run's own (tests).
void InstallSaveObjects(TSaveObjects objects);
// The installed objects, else those of the game's objects while they are built, else none.
const TSaveObjects& SaveObjects();
// Back to the game run's objects.
void ResetSaveObjects();
