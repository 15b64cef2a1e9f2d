// A stage for the read-message, save-point and save-file tests: the window stage, a program
// folder in a temporary folder with a script archive whose "start" module has a caption,
// a started script system, the variable area, a scene and two silent music objects, all
// installed as the save objects; a fixed clock for the dates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fixed_clock.h"
#include "foundation/temp_folder.h"
#include "game/save_files.h"
#include "game/window_fixture.h"
#include "graphics/graphic_component.h"
#include "platform/clock.h"
#include "script/script_system.h"
#include "script/variables.h"
#include "tools/save_writer.h"

namespace game_test {

inline constexpr uint32_t kStartUniqueId = 5;
inline constexpr uint32_t kOtherUniqueId = 9;

using FixedClock = test_support::FixedClock;

// The bytes of a module whose unique id, caption and code are given.
std::vector<uint8_t> CaptionedModule(uint32_t uniqueId, const std::string& caption);

// The music objects the stage sets up: two music objects on channels 0 and 1, three
// environment objects on 2 to 4.
inline constexpr tools::MusicObjectPlace kStageMusic[] = {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}};

class SaveStage {
 public:
  SaveStage();
  ~SaveStage();
  SaveStage(const SaveStage&) = delete;
  SaveStage& operator=(const SaveStage&) = delete;

  // Every piece of state the slot records hold, as one body (for "nothing changed").
  std::vector<uint8_t> SlotState() const;
  std::vector<uint8_t> GlobalState() const;
  bool SlotExists(int fileNumber) const { return folder.Exists(SlotFilePath(fileNumber)); }

  TempFolder folder;
  WindowStage stage;
  FixedClock clock;
  TScriptSystem system;
  std::array<float, kVariableAreaFloats> variables{};
  TGraphicComponent scene;
  std::vector<std::string> errors;
};

}  // namespace game_test
