/*
 * Supplies the save code with the objects it works on and the sizes their records must match. An
 * installed set takes precedence until reset; otherwise the set comes from the running game, or is
 * empty. The shape follows whichever set is current, falling back to constants for absent parts.
 */
#include "game/save_objects.h"

#include <optional>
#include <utility>

#include "game/framed_text.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "script/script_system.h"
#include "sound/music_component.h"

namespace {

std::optional<TSaveObjects>& Installed() {
  static std::optional<TSaveObjects> objects;
  return objects;
}

// The game's own objects, while they are built.
const TSaveObjects& GameRunObjects() {
  static TSaveObjects objects;
  // Cleared first, so a call after the game objects are gone returns no stale pointers.
  objects = TSaveObjects{};
  if (HasGameObjects()) {
    TGameObjects& game = Game();
    // Must hold at least 256 + 1280 = 1536 floats, since first and subspan require it.
    const std::span<float> floats = game.Variables.Floats();
    objects = {&game.ScriptSystem,
               floats.first(kGameVariableFloats),
               floats.subspan(kGameVariableFloats, kSystemVariableFloats),
               &gAllText,
               &gMusicComponent,
               &game.Scene};
  }
  return objects;
}

}  // namespace

void InstallSaveObjects(TSaveObjects objects) { Installed() = std::move(objects); }

const TSaveObjects& SaveObjects() { return Installed() ? *Installed() : GameRunObjects(); }

void ResetSaveObjects() { Installed().reset(); }

TSaveShape SaveShape() {
  const TSaveObjects& objects = SaveObjects();
  TSaveShape shape{kModuleCapacity, kModuleLocalsBytes, kMusicObjects + kEnvironmentObjects};
  if (const TScriptSystem* system = objects.ScriptSystem) {
    shape.ModuleCapacity = system->Capacity();
    shape.ModuleLocalsBytes = system->ModuleLocalsSize();
  }
  if (const TMusicComponent* music = objects.Music) {
    shape.MusicObjects = static_cast<size_t>(music->MusicCount() + music->EnvCount());
  }
  return shape;
}
