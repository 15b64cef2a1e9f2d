// A background change as one tick: the instruction decodes a 1280 x 960 JPEG-framed picture
// from its archive and starts its transition, the wait that follows draws the scene, and the
// frame is composed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench/sg_picture.h"
#include "foundation/archive.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tools/module_assembler.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> JpegBackground() {
  tools::SgJpegFields fields;
  fields.full_width = fields.width = bench::kPictureWidth;
  fields.full_height = fields.height = bench::kPictureHeight;
  fields.seed = 0x1234567u;
  tools::SgFileWriter writer;
  writer.AddJpegFrame(
      fields, tools::EncodeJpeg(bench::BandedPicture([](int, int) { return std::uint8_t{255}; })));
  return writer.Finish();
}

void BM_BackgroundChangeTick(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "yomite-bench-scene-instructions";
  const tools::AssemblyResult module =
      tools::AssembleModule("  Background picture=\"room\" transition=1\n  Wait seconds=1\n");
  if (!module.ok()) {
    state.SkipWithError(module.error.c_str());
    return;
  }
  WriteFile(folder / "misc/script/start.ocb", tools::WriteModule(module.parts).bytes);
  WriteFile(folder / "misc/bg.pk", tools::WritePk({{"room.sg", JpegBackground()}}).bytes);
  ResetFileSystem();
  SetProgramFolder(folder.string());
  TGameObjects objects;
  TOstrel renderer;
  renderer.Initialize(1280, 960, 1024, 256, 0, {}, 1.0f, false, nullptr);
  TSoundManager sound;
  TSettings settings(false);
  TInputState input;
  sound.Start(nullptr, 11, 9, true, std::nullopt, 0, false);
  gGameState.Reset();
  ResetDispatchTables();
  if (!StartGameSession(renderer, sound, settings, false)) {
    state.SkipWithError("no start module");
    return;
  }
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  for (auto _ : state) {
    objects.ScriptSystem.Top()->SetPc(0);
    gWaitMode = WaitNone;
    renderer.BeginCues(true);
    benchmark::DoNotOptimize(RunInterpreterTick(objects.PreviousInput, input, renderer, sound,
                                                settings, &saves, &quit, &movie, &noWait));
    renderer.ComposeNow();
  }
  EndGameSession(renderer, sound, settings);
  ResetFileSystem();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BackgroundChangeTick)->Unit(benchmark::kMillisecond);

}  // namespace
