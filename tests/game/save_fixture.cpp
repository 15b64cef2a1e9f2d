/*
 * Sets up and takes down the global game state that the save tests work on. The constructor resets
 * the globals, writes a script archive to the temporary folder, starts the script system from it
 * and installs the save objects. Those hold pointers into the stage, so the destructor resets them
 * before the members go. SlotState and GlobalState write through the save tables, which lets a
 * test compare whole states as bytes.
 */
#include "game/save_fixture.h"

#include "foundation/program_paths.h"
#include "foundation/random.h"
#include "game/game_host.h"
#include "game/interpreter.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_objects.h"
#include "game/save_point.h"
#include "game/text_fixture.h"
#include "script/game_state.h"
#include "sound/music_component.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace game_test {

std::vector<uint8_t> CaptionedModule(uint32_t uniqueId, const std::string& caption) {
  tools::ModuleParts parts;
  parts.names = {'s', 't', 'a', 'r', 't', 0};
  parts.code = {0x01, 0x00, 0x04, 0x00};
  parts.uniqueId = uniqueId;
  // Each 16-bit cell is stored low byte first, so 0x1234 becomes 34 12; a zero cell ends the text.
  for (uint16_t cell : Cells(caption)) {
    parts.texts.push_back(static_cast<uint8_t>(cell));
    parts.texts.push_back(static_cast<uint8_t>(cell >> 8));
  }
  parts.texts.insert(parts.texts.end(), {0, 0});
  return tools::WriteModule(parts).bytes;
}

SaveStage::SaveStage() {
  // A game run that allows saving: no flag, title or system screen refusing it.
  gGameState.Reset();
  gInterpreter.Reset();
  ResetGameHost();
  ResetFileSystem();
  SetProgramFolder(folder.Native());
  std::vector<tools::PkEntry> entries = {{"start.ocb", CaptionedModule(kStartUniqueId, "はじまり")},
                                         {"other.ocb", CaptionedModule(kOtherUniqueId, "")}};
  folder.Write("misc/script.pk", tools::WritePk(std::move(entries)).bytes);
  // Set before Start, so errors raised while the script system starts are collected too.
  system.SetMessageSink([this](TScriptMessageKind kind, std::string_view text) {
    if (kind == TScriptMessageKind::kError) errors.emplace_back(text);
  });
  system.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false);
  system.SetCaptionOffset(0);
  scene.Resize(1, 32, 0, 4, 8);
  gMusicComponent.Setup(stage.sound, 0, 2, 44100, 2, 2, 3, 44100, 2, 30);
  FormatMessageLists({12, 16, 16});
  ResetSavePointState();
  AllocSnapshotBuffer();
  SetSaveClock(&clock);
  gRandomState = kRandomStartState;
  // The two spans split the variable area without overlap: floats 0 to 255, then 256 to 1535.
  InstallSaveObjects({&system, std::span(variables).first(256),
                      std::span(variables).subspan(256, 1280), &gAllText, &gMusicComponent,
                      &scene});
}

SaveStage::~SaveStage() {
  gGameState.Reset();
  ResetSaveObjects();
  ResetSaveFiles();
  ResetSavePointState();
  ResetMessageLists();
  gMusicComponent = TMusicComponent();
  ResetFileSystem();
}

std::vector<uint8_t> SaveStage::SlotState() const {
  std::vector<uint8_t> body;
  WriteTaggedRecords(body, SlotSaveTable());
  return body;
}

std::vector<uint8_t> SaveStage::GlobalState() const {
  std::vector<uint8_t> body;
  WriteTaggedRecords(body, GlobalSaveTable());
  return body;
}

}  // namespace game_test
