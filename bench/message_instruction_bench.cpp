// The message instruction with a warm glyph cache (the layout row chosen, the window and
// backlog layouts, the read mark, the backlog record), and the reveal tick that draws its
// window: each against copying one frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/builtin_handlers.h"
#include "game/framed_text.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/message_window.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "platform/fonts/freetype_fonts.h"
#include "platform/headless/sound_sink.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tools/module_assembler.h"
#include "tools/module_writer.h"

namespace {

// A message of a few dozen characters with punctuation, as the scenario has them.
constexpr char kModule[] =
    "  Message id=1 text=\"きょうはいい天気だね。どこかへ出かけようか、それとも家でゆっくり"
    "しようか。\"\n  Wait seconds=1\n";

struct MessageStage {
  MessageStage() {
    ResetFileSystem();
    SetProgramFolder(folder.string());
    const tools::AssemblyResult module = tools::AssembleModule(kModule);
    ok = module.ok();
    const std::vector<uint8_t> bytes = tools::WriteModule(module.parts).bytes;
    std::filesystem::create_directories(folder / "misc/script");
    std::ofstream(folder / "misc/script/start.ocb", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    renderer.SetFontService(&fonts);
    std::vector<TFontParameter> layers(1);
    layers[0].width = layers[0].height = 28;
    renderer.Initialize(1280, 960, 1024, 256, 1, layers, 1.0f, false);
    TImage picture;
    picture.Create(64, 64, 0x80808080u);
    for (int slot : {40, 41, 42, 43, 44, 45, kFirstFramePictureSlot}) {
      renderer.LoadSlotFromImage(slot, picture);
    }
    sound.Start(&sink.Device(), 11, 9, false, std::nullopt, 0, false);
    gGameState.Reset();
    ResetDispatchTables();
    LoadGameData(renderer, sound, settings);
    settings.TextWindow = 1;
    settings.FontSpeed = 0;
    ok = ok && StartGameSession(renderer, sound, settings, false);
    // Once through, so the glyphs are cached.
    Tick();
  }
  ~MessageStage() {
    EndGameSession(renderer, sound, settings);
    sound.Shutdown();
    gAllText.DeleteAll();
    ResetFileSystem();
    std::filesystem::remove_all(folder);
  }
  uint8_t Tick() {
    return RunGameTick(input, renderer, sound, settings, &saves, &quit, &movie, &noWait);
  }
  // Back to the message instruction with no wait.
  void Rewind() {
    objects.ScriptSystem.Top()->SetPc(0);
    gWaitMode = WaitNone;
  }

  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "yomite-bench-message-instruction";
  platform::FreetypeFontService fonts;
  TGameObjects objects;
  TOstrel renderer;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TSettings settings{false};
  TInputState input;
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  bool ok = false;
};

void BM_MessageInstruction(benchmark::State& state) {
  MessageStage stage;
  if (!stage.ok) return state.SkipWithError("the module did not start");
  const auto message = [&stage] {
    stage.Rewind();
    return *stage.objects.ScriptSystem.Fetch();
  }();
  const TInstructionHandler handler = InstructionHandler(message.Opcode());
  TTick tick{stage.input,  stage.renderer, stage.sound,  stage.settings,
             &stage.saves, &stage.quit,    &stage.movie, &stage.noWait};
  for (auto _ : state) {
    handler(tick, message);
    benchmark::DoNotOptimize(gAllText.Count());
  }
  const TFramedText* window = gAllText.At(0);
  if (window == nullptr || window->RawCells().size() < 30) state.SkipWithError("no window");
  state.counters["characters"] =
      window != nullptr ? static_cast<double>(window->RawCells().size()) : 0;
}
BENCHMARK(BM_MessageInstruction);

// The whole tick: the save point, the instruction, and the reveal wait drawing the window.
void BM_MessageTickWithReveal(benchmark::State& state) {
  MessageStage stage;
  if (!stage.ok) return state.SkipWithError("the module did not start");
  for (auto _ : state) {
    stage.Rewind();
    stage.renderer.BeginCues(true);
    benchmark::DoNotOptimize(stage.Tick());
  }
}
BENCHMARK(BM_MessageTickWithReveal);

}  // namespace
