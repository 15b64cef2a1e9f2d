// The interpreter on arbitrary module code: the input is the code of module "start"
// (written to a folder in memory), run for a few ticks on headless services with
// arbitrary input events between them.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "fuzz/memory_folder.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kTicks = 8;

// The program folder, on the memory file system, removed when the run ends.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = fuzz::MemoryFolder();
    std::filesystem::create_directories(path / "misc/script");
    return path;
  }();
  return folder;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The picture archives hold "a" (the module's one name), and the rule masks "trans/a".
void WritePictures() {
  tools::SgPicture picture{4, 4, std::vector<uint8_t>(4 * 4 * 4, 0x80)};
  const std::vector<uint8_t> sg = *tools::WriteSgFile(0, false, picture);
  for (const char* archive : {"bg", "chr", "eff"}) {
    WriteFile(Folder() / "misc" / (std::string(archive) + ".pk"),
              tools::WritePk({{"a.sg", sg}}).bytes);
  }
  WriteFile(Folder() / "misc/grp.pk", tools::WritePk({{"trans/a.sg", sg}}).bytes);
}

// Screen captures the input asked for are removed, so the folder does not fill up.
void RemoveCaptures() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ignored)) {
    if (entry.is_regular_file(ignored) && entry.path().extension() == ".bmp") {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the ticks' input; the rest is the code.
  const uint8_t events = data[0];
  tools::ModuleParts parts;
  parts.code.assign(data + 1, data + size);
  parts.messages = {0, 4, 8};
  parts.names = {'a', 0};
  const std::vector<uint8_t> module = tools::WriteModule(parts).bytes;
  std::ofstream(Folder() / "misc/script/start.ocb", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(module.data()),
             static_cast<std::streamsize>(module.size()));

  // The process-wide objects are built once and the game data loaded once, as in the
  // program; every input is a new game from its own "start".
  static struct World {
    World() {
      ResetFileSystem();
      SetProgramFolder(Folder().string());
      WritePictures();
      renderer.Initialize(64, 64, 1024, 256, 0, {}, 1.0f, false, nullptr);
      sound.Start(nullptr, 11, 9, true, std::nullopt, 0, false);
      LoadGameData(renderer, sound, settings);
    }
    TGameObjects objects;
    TOstrel renderer;
    TSoundManager sound;
    TSettings settings{false};
  } world;
  gGameState.Reset();
  gInterpreter.Reset();
  TInputState input;
  if (StartGameSession(world.renderer, world.sound, world.settings, false)) {
    uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
      if (events & (1u << tick)) input.ClickButton(ButtonLeft, SourceMouse);
      if (tick == 3) gPendingLinkTarget = static_cast<int32_t>(events) * 4;
      if (tick == 5) gWaitMode = events & 0x1F;
      RunGameTick(input, world.renderer, world.sound, world.settings, &saves, &quit, &movie,
                  &noWait);
      input.BeginFrame();
    }
  }
  EndGameSession(world.renderer, world.sound, world.settings);
  RemoveCaptures();
  return 0;
}
