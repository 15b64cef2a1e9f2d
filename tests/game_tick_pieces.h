// What a game tick runs on, for the tests and benchmarks that tick a game: the game's
// objects, a compositor, a sound manager (started by its user) beside the headless sink,
// settings without a file, the input and the tick's flags; and the tick itself.
#pragma once

#include <cstdint>

#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "graphics/compositor.h"
#include "platform/headless/sound_sink.h"
#include "sound/sound_manager.h"

namespace test_support {

struct GameTickPieces {
  uint8_t Tick() {
    return RunGameTick(input, renderer, sound, settings, &savesWritten, &quit, &moviePlaying,
                       &noWait);
  }
  // The interpreter's part of a tick alone.
  uint8_t InterpreterTick() {
    return RunInterpreterTick(objects.PreviousInput, input, renderer, sound, settings,
                              &savesWritten, &quit, &moviePlaying, &noWait);
  }
  TTick MakeTick() {
    return TTick{input, renderer, sound, settings, &savesWritten, &quit, &moviePlaying, &noWait};
  }

  TGameObjects objects;
  TOstrel renderer;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TSettings settings{false};
  TInputState input;
  uint8_t savesWritten = 0, quit = 0, moviePlaying = 0, noWait = 0;
};

}  // namespace test_support
