// The fuzz targets' game world puts every piece of the process-wide state back before an
// input, so an input replays alone: run after another, it leaves the renderer as it leaves
// it run alone.
#include "fuzz/game_world.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "tools/module_assembler.h"

namespace {

// What the renderer holds: every slot's size and pixels, and the last composed cue list.
struct RendererState {
  std::vector<std::vector<uint8_t>> slots;
  std::vector<std::pair<int, int>> cues;  // kind, slot or layer
  friend bool operator==(const RendererState&, const RendererState&) = default;
};

void PrintTo(const RendererState& state, std::ostream* out) {
  *out << "slots holding pixels:";
  for (size_t slot = 0; slot < state.slots.size(); ++slot) {
    if (!state.slots[slot].empty()) *out << " " << slot;
  }
  *out << "; composed cues (kind, slot or layer):";
  for (const auto& [kind, slot] : state.cues) *out << " (" << kind << ", " << slot << ")";
}

RendererState StateOf(const TOstrel& renderer) {
  RendererState state;
  for (int slot = 0; slot < fuzz::GameWorld::kSlots; ++slot) {
    int width = 0, height = 0;
    renderer.GetSlotSize(slot, width, height);
    TImage image;
    if (width > 0 && renderer.ExportSlot(slot, image)) {
      state.slots.emplace_back(image.Bytes().begin(), image.Bytes().end());
    } else {
      state.slots.emplace_back();
    }
  }
  for (const TCue& cue : renderer.ComposedCues()) {
    state.cues.emplace_back(cue.kind, cue.slot_or_layer);
  }
  return state;
}

tools::ModuleParts Module(const char* source) {
  const tools::AssemblyResult assembled = tools::AssembleModule(source);
  EXPECT_TRUE(assembled.error.empty()) << assembled.error;
  return assembled.parts;
}

// The input run as the interpreter target runs one: a new game, ticks with a click on each.
RendererState RunInput(const tools::ModuleParts& start) {
  fuzz::GameWorld& world = fuzz::GameWorld::Get(start);
  EXPECT_TRUE(world.StartGame(start));
  TInputState input;
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  for (int tick = 0; tick < 8; ++tick) {
    input.ClickButton(ButtonLeft, SourceMouse);
    RunGameTick(input, world.renderer, world.sound, *world.settings, &saves, &quit, &movie,
                &noWait);
    input.BeginFrame();
  }
  RendererState state = StateOf(world.renderer);
  world.EndGame();
  return state;
}

TEST(FuzzGameWorld, AnInputRunAfterAnotherLeavesTheRendererAsRunAlone) {
  const tools::ModuleParts plain = Module(
      "  Message id=1 text=\"A\"\n"
      "  Message id=2 text=\"B\"\n"
      "  Return\n");
  const tools::ModuleParts pictures = Module(
      "  Background picture=\"a\" transition=0\n"
      "  Sprite slot=0 transition=0 picture=\"a\"\n"
      "  Message id=1 text=\"A\"\n"
      "  Message id=2 text=\"B\"\n"
      "  Return\n");
  const RendererState alone = RunInput(plain);
  RunInput(pictures);
  EXPECT_EQ(RunInput(plain), alone);
  const RendererState picturesAlone = RunInput(pictures);
  RunInput(plain);
  EXPECT_EQ(RunInput(pictures), picturesAlone);
}

}  // namespace
