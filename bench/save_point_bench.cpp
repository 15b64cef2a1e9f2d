// Save points and save files: the save point taken before every message (3 windows, 32
// sprites, a stack of 4 modules, a full backlog and 10 zapping entries), a quick save with
// its thumbnail, and the checks of a 200 KB slot body; each read against copying one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/program_folder.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/framed_text.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_objects.h"
#include "game/save_point.h"
#include "graphics/compositor.h"
#include "graphics/graphic_component.h"
#include "graphics/image.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/sound_sink.h"
#include "script/script_system.h"
#include "script/variables.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"
#include "tests/window_compositor.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace {

// Both modules share the same name, code and text and differ only in uniqueId.
std::vector<uint8_t> Module(uint32_t uniqueId) {
  tools::ModuleParts parts;
  parts.names = {'s', 't', 'a', 'r', 't', 0};
  parts.code = {0x01, 0x00, 0x04, 0x00};
  parts.uniqueId = uniqueId;
  parts.texts = {0, 'T', 0, 0};
  return tools::WriteModule(parts).bytes;
}

// Each cell holds 0x82 in its low byte and a value from 0xA0 to 0xEF in its high byte: cell 0 is
// 0xA082, cell 79 is 0xEF82, and cell 80 starts over.
std::vector<uint16_t> Cells(int count) {
  std::vector<uint16_t> cells;
  for (int i = 0; i < count; ++i)
    cells.push_back(static_cast<uint16_t>(0x82 | ((0xA0 + i % 80) << 8)));
  return cells;
}

// A game in the middle of a scene, with everything a save point copies.
class Game {
 public:
  // The order matters: the pack is written before the script system is started on it, the sound
  // manager starts before the music component is set up with it, and the save objects and zapping
  // entries come last because they refer to all the rest.
  Game() {
    folder.Write("misc/script.pk",
                 tools::WritePk({{"start.ocb", Module(1)}, {"other.ocb", Module(2)}}).bytes);
    test_support::InitializeWithLayers(renderer, fonts, test_support::CellLayers(1));
    sound.Start(&sink.Device(), 11, 1, false, std::nullopt, 0, false);
    system.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false);
    // With the start module these three make the stack of four.
    for (int i = 0; i < 3; ++i) system.PushModule("other", false);
    scene.Resize(1, 32, 0, 4, 8);
    gMusicComponent.Setup(sound, 2, 1, 44100, 2, 3, 4, 44100, 2, 30);
    FormatMessageLists({12, 16, 4096});
    // Message numbers run from 0 to 3999 and then from 0 to 999 again; the 5000 calls go past the
    // 4096 given to FormatMessageLists.
    for (uint32_t m = 0; m < 5000; ++m) AddBacklogEntry(m % 4000, 0, 3);
    // The text list is global, so it is emptied first to leave exactly the three windows added
    // here.
    gAllText.DeleteAll();
    for (int w = 0; w < 3; ++w) {
      auto window = std::make_unique<TFramedText>();
      window->Setup(26, 3, 0, 0, 0, 0, false, 0);
      window->SetCells(Cells(70));
      window->Layout(settings);
      window->AddLink(5, 4, 1);
      gAllText.InsertNewest(std::move(window));
    }
    // The installed pointers and spans lead into this object, so they hold only while it lives.
    // The variables are split into the first 256 floats and the 1280 after them, which needs an
    // array of at least 1536.
    InstallSaveObjects({&system, std::span(variables).first(256),
                        std::span(variables).subspan(256, 1280), &gAllText, &gMusicComponent,
                        &scene});
    gAllZapping.Resize(10);
    for (int i = 0; i < 10; ++i) {
      gAllZapping.Entry(i).Set(i, {system, gAllText, gMusicComponent, scene});
    }
    AllocSnapshotBuffer();
  }
  // The globals outlive this object, so the installed pointers to its members are dropped before
  // those members go. The music component was set up with the sound manager and is replaced before
  // that shuts down.
  ~Game() {
    ResetSaveObjects();
    ResetSavePointState();
    FreeSnapshotBuffer();
    ResetMessageLists();
    gAllText.DeleteAll();
    gMusicComponent = TMusicComponent();
    sound.Shutdown();
  }

  // Members are destroyed in reverse order: the folder, declared first, outlasts everything that
  // may use its files, and the sink outlasts the sound manager that was given its device.
  bench::ProgramFolder folder;
  platform::BoxFontService fonts;
  TOstrel renderer;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TSettings settings{false};
  TScriptSystem system;
  std::array<float, kVariableAreaFloats> variables{};
  TGraphicComponent scene;
};

// The scene is built before the loop, so only taking the save point is timed.
void BM_TakeSavePoint(benchmark::State& state) {
  Game game;
  for (auto _ : state) {
    TakeSavePoint();
    benchmark::DoNotOptimize(SnapshotBody().data());
  }
  state.counters["snapshot_bytes"] = static_cast<double>(SnapshotBody().size());
}
BENCHMARK(BM_TakeSavePoint);

void BM_QuickSaveWithThumbnail(benchmark::State& state) {
  Game game;
  // Taken once, ahead of the loop, so there is a save point to write and this call stays out of
  // the figure.
  TakeSavePoint();
  for (auto _ : state) benchmark::DoNotOptimize(QuickSave(game.renderer));
}
BENCHMARK(BM_QuickSaveWithThumbnail)->Unit(benchmark::kMillisecond);

void BM_CheckSlotBody(benchmark::State& state) {
  Game game;
  TakeSavePoint();
  TImage none;
  // The slot file is built once, in memory and from an empty image, so the loop times the
  // inspection without building or reading a file.
  const auto file = BuildSlotFile(none, {}, "", 0x1234, SnapshotBody());
  for (auto _ : state) benchmark::DoNotOptimize(InspectSaveFile(file, false));
  // Counts the snapshot body alone, not the whole slot file around it.
  state.counters["body_bytes"] = static_cast<double>(SnapshotBody().size());
}
BENCHMARK(BM_CheckSlotBody);

}  // namespace
