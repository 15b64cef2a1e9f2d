// A slot file on arbitrary bytes loaded into a running game, as the load menu loads it: the
// file's head and body, the checks of every record against the game's files, the restores
// (script system, read messages, backlog, windows, music, scene) and the undo of those
// already restored when a later one refuses; then the game runs on from what was loaded.
// The file is written to the program folder in memory; each input starts a new game.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/game_world.h"
#include "tools/module_assembler.h"

namespace {

constexpr int kTicks = 3;

// The game the slots are loaded into: two messages and a choice.
const tools::ModuleParts& Start() {
  static const tools::ModuleParts parts = [] {
    return tools::AssembleModule(
               "  Message id=1 text=\"A\"\n"
               "  Message id=2 text=\"B\"\n"
               "  Select id=3 choice=\"yes\",end choice=\"no\",end\n"
               "end:\n"
               "  Return\n")
        .parts;
  }();
  return parts;
}

void RunTicks(fuzz::GameWorld& world, int ticks) {
  TInputState input;
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    RunGameTick(input, world.renderer, world.sound, *world.settings, &saves, &quit, &movie,
                &noWait);
    input.BeginFrame();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::GameWorld& world = fuzz::GameWorld::Get(Start());
  if (world.StartGame(Start())) {
    RunTicks(world, 1);
    std::filesystem::create_directories(world.Folder() / "savedata");
    fuzz::WriteInput((world.Folder() / SlotFilePath(1)).string(), std::span(data, size));
    if (LoadSlot(world.renderer, world.sound, *world.settings, 0)) {
      ResumeAfterLoad(world.renderer, world.sound, *world.settings);
      RunTicks(world, kTicks);
    }
  }
  world.EndGame();
  return 0;
}
