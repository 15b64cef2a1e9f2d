// A loaded game on headless services, its program folder in memory, for the targets that run
// each input in a game: built once, and before each input every piece of the game's
// process-wide state put back as a new process has it, so that an input replays alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "fuzz/memory_folder.h"
#include "fuzz/stepping_clock.h"
#include "game/backlog_viewer.h"
#include "game/choice_menu.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_point.h"
#include "game/scene_drawing.h"
#include "game/voices.h"
#include "game/wait_modes.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "script/module_catalogue.h"
#include "sound/cd_track_list.h"
#include "sound/sound_manager.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace fuzz {

class GameWorld {
 public:
  // The renderer's set-up: a 64 x 64 screen, its slots and cues, no text layers.
  static constexpr int kSide = 64;
  static constexpr int kSlots = 1024;
  static constexpr int kCues = 256;

  // A module of `code` whose one name is "a" (the pictures' name), with three messages.
  static tools::ModuleParts CodeModule(std::span<const uint8_t> code) {
    tools::ModuleParts parts;
    parts.code.assign(code.begin(), code.end());
    parts.messages = {0, 4, 8};
    parts.names = {'a', 0};
    return parts;
  }

  // The world, made on first use with `start` as module "start".
  static GameWorld& Get(const tools::ModuleParts& start) {
    static GameWorld world(start);
    return world;
  }

  // Writes `start` as module "start", puts the process-wide state back and starts a new
  // game from it; false when it does not start.
  bool StartGame(const tools::ModuleParts& start) {
    WriteModule(start);
    ResetState();
    return StartGameSession(renderer, sound, *settings, false);
  }
  void EndGame() { EndGameSession(renderer, sound, *settings); }

  ~GameWorld() { SetInstructionClock(nullptr); }

  std::filesystem::path Folder() const { return folder_; }

  TGameObjects objects;
  TOstrel renderer;
  TSoundManager sound;
  std::optional<TSettings> settings;

 private:
  explicit GameWorld(const tools::ModuleParts& start) : folder_(MemoryFolder()) {
    std::filesystem::create_directories(folder_ / "misc/script");
    ResetFileSystem();
    SetProgramFolder(folder_.string());
    WritePictures();
    WriteModule(start);
    settings.emplace(false);
    InitialiseRenderer();
    sound.Start(nullptr, 11, 9, true, std::nullopt, 0, false);
    LoadGameData(renderer, sound, *settings);
    // A tick's instructions end on their time as in the player, on a clock that replays.
    SetInstructionClock(&clock_);
  }

  void InitialiseRenderer() {
    renderer.Initialize(kSide, kSide, kSlots, kCues, 0, {}, 1.0f, false, nullptr);
  }

  // The renderer as the game data left it at start: set up anew (no composed list, every
  // slot and text layer empty, no list saved aside), then the game's own pictures loaded.
  void ResetRenderer() {
    while (renderer.SavedListCount() > 0) renderer.PopCues();
    InitialiseRenderer();
    LoadGamePictures(renderer);
  }

  void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) const {
    WriteInput(path.string(), bytes);
  }

  void WriteModule(const tools::ModuleParts& start) const {
    WriteFile(folder_ / "misc/script/start.ocb", tools::WriteModule(start).bytes);
  }

  // The picture archives hold "a" (the module's one name), and the rule masks "trans/a".
  void WritePictures() const {
    tools::SgPicture picture{4, 4, std::vector<uint8_t>(4 * 4 * 4, 0x80)};
    const std::vector<uint8_t> sg = *tools::WriteSgFile(0, false, picture);
    for (const char* archive : {"bg", "chr", "eff"}) {
      WriteFile(folder_ / "misc" / (std::string(archive) + ".pk"),
                tools::WritePk({{"a.sg", sg}}).bytes);
    }
    WriteFile(folder_ / "misc/grp.pk", tools::WritePk({{"trans/a.sg", sg}}).bytes);
  }

  // What an earlier input wrote (save files, screen captures) is removed.
  void RemoveWrittenFiles() const {
    std::error_code ignored;
    std::filesystem::remove_all(folder_ / "savedata", ignored);
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
      if (entry.is_regular_file(ignored) && entry.path().extension() == ".bmp") {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
  }

  // The state the game keeps for the process, as a new process has it; the game data stays
  // loaded, as in the program, but the renderer is set up anew with the game's pictures, and
  // the modules and the message lists are measured again from this input's "start".
  void ResetState() {
    RemoveWrittenFiles();
    ResetRenderer();
    clock_.Reset();
    gRandomState = kRandomStartState;
    gGameState.Reset();
    gInterpreter.Reset();
    gWaitParameters.Reset();
    gCaptureState.Reset();
    gVoiceState = TVoiceState{};
    ResetSavePointState();
    ResetChoiceMenu();
    ResetBacklogViewer();
    ResetCdAudioGlobals();
    // No snapshot, no damaged global file held: nothing of the save files carries over.
    ResetSaveFiles();
    settings.emplace(false);
    TScriptSystem& script = Game().ScriptSystem;
    gGameData.ScriptModules =
        LoadModuleCatalogue(script, kScriptArchive, kScriptFolder, kModuleExtension);
    gGameData.Format = MeasureMessageFormat(gGameData.ScriptModules, script);
    ResetMessageLists();
    FormatMessageLists({gGameData.Format.IdWidth, gGameData.Format.MessageWidth,
                        gGameData.Format.Capacity, gGameData.Format.ChoiceMarks});
  }

  std::filesystem::path folder_;
  SteppingClock clock_;
};

}  // namespace fuzz
