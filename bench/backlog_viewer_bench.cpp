// The backlog viewer: one tick's cues for a full page of voiced one-line records (the kept
// page: layouts and voice lookups made once), from a warm glyph cache and without the
// composition; read against copying one frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "foundation/input_state.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/backlog_viewer.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/read_messages.h"
#include "graphics/compositor.h"
#include "platform/fonts/freetype_fonts.h"
#include "platform/headless/sound_sink.h"
#include "sound/sound_manager.h"
#include "tests/window_compositor.h"
#include "tools/module_assembler.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace {

constexpr char kModule[] = R"(
  VoiceMessage id=1 speaker="ミオ" text="今日はいい天気だから、海まで歩いて行こうよ" voice="a_mio01"
)";

void BM_ViewerTickOfVoicedPage(benchmark::State& state) {
  // A program folder holding the line's voice, so each record is a replayable one.
  const bench::ProgramFolder folder;
  folder.Write("voice/voice.pk", tools::WritePk({{"a_mio01.px", std::vector<uint8_t>(64)}}).bytes);
  static platform::FreetypeFontService fonts;
  TGameObjects objects;
  TOstrel o;
  test_support::InitializeWithLayers(o, fonts, test_support::CellLayers(3));
  test_support::LoadGreyPictures(o, {8, 9, 10});
  TSettings settings(false);
  settings.FontDecoration = 1;
  settings.LogMode = 1;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  sound.Start(&sink.Device(), 2, 1, false, std::nullopt, 0, false);

  const tools::AssemblyResult assembled = tools::AssembleModule(kModule);
  const std::vector<uint8_t> file = tools::WriteModule(assembled.parts).bytes;
  gGameData.ScriptModules.clear();
  gGameData.ScriptModules.emplace_back();
  gGameData.ScriptModules.back().Load(0, file, "start", 1024, 4);
  FormatMessageLists({12, 16, 64});
  for (int i = 0; i < 40; ++i) gBacklog.AddEntry(1, 1, 0, 3);
  ResetBacklogViewer();

  TInputState input;
  input.X = 600;
  input.Y = 500;
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  TTick tick{input, o, sound, settings, &saves, &quit, &movie, &noWait};
  RunBacklogViewer(tick);  // the page made and its glyphs rasterised
  size_t cues = 0;
  for (auto _ : state) {
    o.BeginCues(true);
    RunBacklogViewer(tick);
    cues = o.BuildingCues().size();
    benchmark::DoNotOptimize(cues);
  }
  state.counters["cues"] = static_cast<double>(cues);
  ResetBacklogViewer();
  ResetMessageLists();
  gGameData.Reset();
}
BENCHMARK(BM_ViewerTickOfVoicedPage);

}  // namespace
