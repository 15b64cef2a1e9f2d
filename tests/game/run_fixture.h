// A game run on headless services: the game's objects, a memory compositor, a started sound
// manager, settings without a file and a program folder holding the modules a test writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "game_tick_pieces.h"
#include "script/game_state.h"
#include "tools/module_assembler.h"
#include "tools/module_writer.h"

namespace game_test {

// A module file from assembler source; an empty result (and a failed expectation) when it
// does not assemble.
std::vector<uint8_t> AssembledModule(const std::string& source);
// A module file of raw code, with `messages` table entries all at offset 0.
std::vector<uint8_t> RawModule(std::vector<uint8_t> code, uint32_t uniqueId = 1,
                               uint32_t messages = 0);
// One instruction: opcode, length (head + words, unless given), then the words.
std::vector<uint8_t> Instruction(uint16_t opcode, std::vector<uint32_t> words = {},
                                 int length = -1);
std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts);

// Read marks, backlog, voice, push stack, zapping and the installed calls as a new process
// has them (the message lists in a small game's format).
void ResetPlayedState();

struct RunFixture : test_support::GameTickPieces {
  RunFixture();
  ~RunFixture();

  // Writes "misc/script/<name>.ocb": the bytes, or the module assembled from the source.
  void WriteModule(const std::string& name, const std::vector<uint8_t>& bytes);
  void WriteModule(const std::string& name, const std::string& source);
  // Starts a game from "start"; false when it cannot be loaded.
  bool Start();
  // One tick drawn into a fresh list (the black fill first, as the program draws, unless
  // not asked for); the tick's input events are cleared after it, as the frame loop does.
  void FrameTick(bool blackFill = true);

  TempFolder folder;
  std::vector<std::string> messages;
};

}  // namespace game_test
