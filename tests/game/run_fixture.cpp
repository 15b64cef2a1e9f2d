// The game-run fixture's builders and set-up.
#include "game/run_fixture.h"

#include <gtest/gtest.h>

#include "game/game_host.h"
#include "game/read_messages.h"
#include "game/save_point.h"
#include "game/scene_drawing.h"
#include "game/voices.h"

namespace game_test {

std::vector<uint8_t> AssembledModule(const std::string& source) {
  const tools::AssemblyResult assembled = tools::AssembleModule(source);
  EXPECT_TRUE(assembled.ok()) << assembled.error;
  // A failed EXPECT does not stop the function, so the return is needed to keep unfinished parts
  // from being written.
  if (!assembled.ok()) return {};
  return tools::WriteModule(assembled.parts).bytes;
}

std::vector<uint8_t> RawModule(std::vector<uint8_t> code, uint32_t uniqueId, uint32_t messages) {
  tools::ModuleParts parts;
  parts.code = std::move(code);
  parts.messages.assign(messages, 0);
  parts.uniqueId = uniqueId;
  return tools::WriteModule(parts).bytes;
}

// Two words give a length of 4 + 4 * 2 = 12. A length passed in is stored as it is, even when it
// disagrees with the words, so a test can build a malformed instruction.
std::vector<uint8_t> Instruction(uint16_t opcode, std::vector<uint32_t> words, int length) {
  std::vector<uint8_t> bytes;
  const uint16_t stored =
      length >= 0 ? static_cast<uint16_t>(length) : static_cast<uint16_t>(4 + 4 * words.size());
  // Low byte first: opcode 0x0102 becomes 02 01. The words below follow the same order.
  for (const uint16_t half : {opcode, stored}) {
    bytes.push_back(static_cast<uint8_t>(half));
    bytes.push_back(static_cast<uint8_t>(half >> 8));
  }
  for (const uint32_t word : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What a game played in the process leaves behind: read marks, the backlog, the voice, the
// push stack and zapping, and the installed calls and host. The lists take a small game's format.
void ResetPlayedState() {
  // The reset comes first, as it would otherwise undo the format set on the next line.
  ResetMessageLists();
  FormatMessageLists({12, 16, 64});
  ResetVoices();
  ResetSavePointState();
  ResetGameHost();
  ResetSceneVoice();
}

// State left in the process by an earlier test is reset before the services start. The folder is
// set after the file system's reset, so the reset cannot undo it.
RunFixture::RunFixture() {
  ResetFileSystem();
  SetProgramFolder(folder.Native());
  gGameState.Reset();
  gGameData.Reset();
  gInterpreter.Reset();
  ResetDispatchTables();
  ResetPlayedState();
  renderer.Initialize(1280, 960, 1024, 256, 0, {}, 1.0f, false, nullptr);
  sound.Start(&sink.Device(), 11, 9, true, std::nullopt, 0, false);
  // The text arrives as a view, so it is copied into messages. The sink holds this fixture's
  // address, so the fixture must stay where it was built.
  objects.ScriptSystem.SetMessageSink(
      [this](TScriptMessageKind, std::string_view text) { messages.emplace_back(text); });
}

// The played state, voices included, is reset while the sound manager still runs. The file system
// is reset in the body, before the temporary folder is destroyed as a member.
RunFixture::~RunFixture() {
  ResetDispatchTables();
  ResetPlayedState();
  sound.Shutdown();
  ResetFileSystem();
}

void RunFixture::WriteModule(const std::string& name, const std::vector<uint8_t>& bytes) {
  folder.Write("misc/script/" + name + ".ocb", bytes);
}

void RunFixture::WriteModule(const std::string& name, const std::string& source) {
  // A source that does not assemble still writes a file, an empty one, besides the failed
  // expectation.
  WriteModule(name, AssembledModule(source));
}

bool RunFixture::Start() { return StartGameSession(renderer, sound, settings, false); }

// Input set before the call is what the tick sees; clearing the events any earlier would lose it.
// The list is left uncomposed, so its cues can be read afterwards.
void RunFixture::FrameTick(bool blackFill) {
  renderer.BeginCues(blackFill);
  Tick();
  input.BeginFrame();
}

}  // namespace game_test
