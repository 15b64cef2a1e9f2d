// A game ready to tick, for the benchmarks of what a tick runs: the tick's pieces with a
// compositor of the program's frame and the sound started, and a program folder under the
// system's temporary folder for the modules and archives a benchmark writes; the game ended,
// the state reset and the folder removed afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "game/framed_text.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "script/game_state.h"
#include "tests/game_tick_pieces.h"
#include "tools/module_assembler.h"
#include "tools/module_writer.h"

namespace bench {

struct GameStage : test_support::GameTickPieces {
  // The sound on the headless sink with its streams read in place (no overlapped reads), or
  // on no device at all.
  explicit GameStage(bool soundOnSink = false) {
    renderer.Initialize(1280, 960, 1024, 256, 0, {}, 1.0f, false, nullptr);
    sound.Start(soundOnSink ? &sink.Device() : nullptr, 11, 9, !soundOnSink, std::nullopt, 0,
                false);
    gGameState.Reset();
    ResetDispatchTables();
  }
  ~GameStage() {
    if (started) EndGameSession(renderer, sound, settings);
    ResetDispatchTables();
    sound.Shutdown();
    gAllText.DeleteAll();
  }
  GameStage(const GameStage&) = delete;
  GameStage& operator=(const GameStage&) = delete;

  // "misc/script/start.ocb" from assembler source; the assembler's complaint, or empty.
  std::string WriteStart(const std::string& source) {
    const tools::AssemblyResult module = tools::AssembleModule(source);
    if (!module.ok()) return module.error.empty() ? "the module did not assemble" : module.error;
    WriteStart(tools::WriteModule(module.parts).bytes);
    return {};
  }
  void WriteStart(const std::vector<uint8_t>& module) {
    folder.Write("misc/script/start.ocb", module);
  }
  // A game from "start"; false when it cannot be loaded.
  bool Start() {
    started = StartGameSession(renderer, sound, settings, false);
    return started;
  }
  // Back to the module's first instruction with no wait, as a new tick would find it.
  void Rewind() {
    objects.ScriptSystem.Top()->SetPc(0);
    gWaitMode = WaitNone;
  }
  ProgramFolder folder;
  bool started = false;
};

}  // namespace bench
