// The interpreter on arbitrary module code: the input is the code of module "start"
// (written to a folder in memory), run for a few ticks on headless services with
// arbitrary input events between them. Each input is a new game in a process whose game
// state is put back first, so every finding replays alone.
#include <cstdint>
#include <span>

#include "fuzz/game_world.h"

namespace {

constexpr int kTicks = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the ticks' input; the rest is the code.
  const uint8_t events = data[0];
  const tools::ModuleParts start = fuzz::GameWorld::CodeModule(std::span(data + 1, size - 1));
  fuzz::GameWorld& world = fuzz::GameWorld::Get(start);
  TInputState input;
  if (world.StartGame(start)) {
    uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
      if (events & (1u << tick)) input.ClickButton(ButtonLeft, SourceMouse);
      if (tick == 3) gPendingLinkTarget = static_cast<int32_t>(events) * 4;
      RunGameTick(input, world.renderer, world.sound, *world.settings, &saves, &quit, &movie,
                  &noWait);
      input.BeginFrame();
    }
  }
  world.EndGame();
  return 0;
}
