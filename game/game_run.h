// The game run: the game data loaded once per process, a game started, ticked and ended,
// saved games loaded and resumed, and the run-wide predicates and resets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/input_state.h"
#include "foundation/program_paths.h"
#include "script/script_instruction.h"
#include "script/script_module.h"

class TOstrel;
class TSoundManager;
class TScriptSystem;
class TGraphicComponent;
struct TSettings;

// Where the game keeps its modules and pictures.
inline constexpr std::string_view kScriptArchive = "misc/script.pk";
inline constexpr std::string_view kScriptFolder = "misc/script";
inline constexpr std::string_view kModuleExtension = "ocb";
inline constexpr std::string_view kPictureArchive = "misc/grp.pk";
inline constexpr std::string_view kFirstModule = "start";
// The module stack and the music objects every game run makes; its saves are of this shape.
inline constexpr int kModuleCapacity = 4;
inline constexpr int kModuleLocalsBytes = 1024;
inline constexpr int kMusicObjects = 1;
inline constexpr int kEnvironmentObjects = 4;

// The read-message set and the backlog: field widths from the loaded modules.
struct TMessageFormat {
  uint32_t IdWidth = 12;
  uint32_t MessageWidth = 16;
  // Capacity of the backlog: every message of every module, at least 1.
  uint32_t Capacity = 1;
  // What the read-message set holds beyond the messages: each choice instruction marks the
  // choices taken, up to eight.
  uint32_t ChoiceMarks = 0;
  // Modules whose UNIQUE id is 0 (reported, loaded and counted).
  int ZeroIds = 0;
};
// Widths grow until the largest UNIQUE id and the largest message count fit; counted in
// 64 bits and capped at 32 bits, so no id or count can make the growth run away.
TMessageFormat MeasureMessageFormat(std::span<const TScriptFile> modules,
                                    const TScriptSystem& messages);
// Bits of the backlog's sub-index field (the chosen link + 1).
inline constexpr uint32_t kBacklogSubIndexWidth = 4;

// What a game run keeps for the process: loaded once by LoadGameData and kept across runs.
struct TGameData {
  // Every module file, in load order; never emptied during the process.
  std::vector<TScriptFile> ScriptModules;
  TMessageFormat Format;
  bool Loaded = false;
  // The variable area is live (a game has started and not ended).
  bool SessionLive = false;
  void Reset() { *this = TGameData{}; }
};
extern TGameData gGameData;

// Once per process, after the sound manager has started. False when the player chose to
// end the program in the file-error dialog while the data loaded. The start name is not
// used.
bool InitGameData(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                  const char* startName, bool cdMode, bool anyDrive);
void LoadGameData(TOstrel& renderer, TSoundManager& sound, TSettings& settings);
// The renderer's part of LoadGameData: the system pictures, the window layouts' pictures and
// the start capture, into a renderer just set up.
void LoadGamePictures(TOstrel& renderer);
// A new game from module "start"; false when it cannot be loaded.
bool StartGameSession(TOstrel& renderer, TSoundManager& sound, TSettings& settings, bool traceFlag);
// One logic tick; the present-now byte. The four bytes are the tick's out-flags (saves
// written, quit, movie playing, no wait); only the second is cleared here.
uint8_t RunGameTick(TInputState& input, TOstrel& renderer, TSoundManager& sound,
                    TSettings& settings, uint8_t* savesWritten, uint8_t* quit,
                    uint8_t* moviePlaying, uint8_t* noWait);
void EndGameSession(TOstrel& renderer, TSoundManager& sound, TSettings& settings);
void FreeGameData();

// Slot 0-49 reads file slot + 1; quick save 0-9 reads file index + 101. False, with the
// presentation untouched, when the file does not read back.
bool LoadGame(TOstrel& renderer, TSoundManager& sound, TSettings& settings, int slot);
bool LoadQuickSave(TOstrel& renderer, TSoundManager& sound, TSettings& settings, int index);
// The file read for a slot and for a quick save.
inline constexpr int SlotFile(int slot) { return slot + 1; }
inline constexpr int QuickSaveFile(int index) { return index + 101; }
void ResumeAfterLoad(TOstrel& renderer, TSoundManager& sound, TSettings& settings);

// After a load: effects and voice stopped, the transition captures and any mask animation's
// frames released, no transition running, the restored message shown again.
void ResetPresentation(TOstrel& renderer, TSoundManager& sound, TSettings& settings);
void ResetPlayState(TSettings& settings);
// The new-game instruction: the play state, the 256 game variables and the backlog; the
// persistent banks and the read-message set stay.
void ResetGameVariables(TSettings& settings);

bool IsSavingAllowed();
// The four message instructions, before which the interpreter takes a save point.
bool IsMessageOpcode(uint16_t opcode);
inline bool IsMessageOpcode(const TScriptInstruction& instruction) {
  return IsMessageOpcode(instruction.Opcode());
}
void StopGameSound(TSoundManager& sound, TSettings& settings);
void StopVoiceStreams(TSoundManager& sound);

// A picture from "misc/grp.pk" (or the archive its name gives before a colon) into an image
// slot; true only when the picture decoded into the slot.
bool LoadSgImage(TOstrel& renderer, int slot, std::string_view name, bool prompt = true);

// The game folder (the file layer's program folder), where the script's screen captures go.
inline const std::string& GetProgramDirectory() { return GetProgramFolder(); }

// name, with "." and the extension unless the name has a "." that is not its last
// character, under the folder when it is not empty.
std::string MakeFilePath(std::string_view folder, std::string_view name,
                         std::string_view extension);

// Layout rows naming frame pictures: each distinct picture (byte compare) takes the next
// slot from 240; a row naming an earlier row's picture shares its slot; a row without a
// picture gets -1. The loader is asked once per distinct picture.
inline constexpr int kFirstLayoutSlot = 240;
template <class Loader>
std::vector<int> AssignLayoutSlots(std::span<const std::string_view> pictures, Loader&& load) {
  std::vector<int> slots(pictures.size(), -1);
  int next = kFirstLayoutSlot;
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i].empty()) continue;
    for (size_t j = 0; j < i && slots[i] < 0; ++j) {
      if (pictures[j] == pictures[i]) slots[i] = slots[j];
    }
    if (slots[i] >= 0) continue;
    slots[i] = next++;
    load(slots[i], pictures[i]);
  }
  return slots;
}

// What the scene offers the scroll-mode input.
class TScrollScene {
 public:
  virtual ~TScrollScene() = default;
  virtual void SetScrollMode(bool on) = 0;
  virtual void BeginDrag(int32_t x, int32_t y) = 0;
  virtual void EndDrag() = 0;
  virtual bool IsDragging() const = 0;
  virtual void DragTo(int32_t x, int32_t y) = 0;
  virtual void ScrollWheel(int32_t notches) = 0;
};
// The player's input while the scene is in scroll mode: leaving it, dragging, the wheel.
void HandleScrollModeInput(TOstrel& renderer, TSoundManager& sound, const TInputState& input,
                           TScrollScene& scene);
void HandleScrollModeInput(TOstrel& renderer, TSoundManager& sound, const TInputState& input,
                           TGraphicComponent& scene);
