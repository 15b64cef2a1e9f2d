// The game the slot_load target loads its slot files into, and the ticks it runs, shared
// with the seed writer that saves slot files at the game's points.
#pragma once

#include "fuzz/game_world.h"
#include "tools/module_assembler.h"

namespace fuzz {

// A message, a scene pushed with a background and a sprite over it and a message inside,
// the scene popped, a caption and a movie, a message and a choice, and a message after each
// choice.
inline const tools::ModuleParts& SlotGame() {
  static const tools::ModuleParts parts = [] {
    return tools::AssembleModule(
               "  Message id=1 text=\"A\"\n"
               "  PushBackgrounds\n"
               "  PushSprites\n"
               "  PushWindows\n"
               "  Background picture=\"a\" transition=0\n"
               "  Sprite slot=0 transition=0 picture=\"a\"\n"
               "  Message id=2 text=\"B\"\n"
               "  PopWindows\n"
               "  PopSprites\n"
               "  PopBackgrounds\n"
               "  Caption text=\"C\"\n"
               "  Movie movie=\"a.mpg\"\n"
               "  Message id=4 text=\"D\"\n"
               "  Select id=3 choice=\"yes\",yes choice=\"no\",no\n"
               "yes:\n"
               "  Message id=5 text=\"E\"\n"
               "  Return\n"
               "no:\n"
               "  Message id=6 text=\"F\"\n"
               "  Return\n")
        .parts;
  }();
  return parts;
}

// Runs the game for the ticks. With `advance` every tick has the Down key and the Enter key
// pressed: each message goes on and the choice takes its first answer.
inline void RunSlotGameTicks(GameWorld& world, int ticks, bool advance = false) {
  TInputState input;
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    if (advance) {
      input.PressKey(KeyDown);
      input.ClickButton(ButtonLeft, SourceKeyboard);
    }
    RunGameTick(input, world.renderer, world.sound, *world.settings, &saves, &quit, &movie,
                &noWait);
    input.BeginFrame();
  }
}

}  // namespace fuzz
