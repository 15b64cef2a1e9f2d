// A slot file on arbitrary bytes loaded into a running game, as the load menu loads it: the
// file's head and body, the checks of every record against the game's files, the restores
// (script system, read messages, backlog, windows, music, scene) and the undo of those
// already restored when a later one refuses; then the game runs on from what was loaded.
// The file is written to the program folder in memory; each input starts a new game.
#include <cstdint>
#include <span>

#include "fuzz/slot_game.h"

namespace {

constexpr int kTicks = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::GameWorld& world = fuzz::GameWorld::Get(fuzz::SlotGame());
  if (world.StartGame(fuzz::SlotGame())) {
    fuzz::RunSlotGameTicks(world, 1);
    std::filesystem::create_directories(world.Folder() / "savedata");
    fuzz::WriteInput((world.Folder() / SlotFilePath(1)).string(), std::span(data, size));
    if (LoadSlot(world.renderer, world.sound, *world.settings, 0)) {
      ResumeAfterLoad(world.renderer, world.sound, *world.settings);
      fuzz::RunSlotGameTicks(world, kTicks);
    }
  }
  world.EndGame();
  return 0;
}
