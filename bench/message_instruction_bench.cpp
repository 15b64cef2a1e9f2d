// The message instruction with a warm glyph cache (the layout row chosen, the window and
// backlog layouts, the read mark, the backlog record), and the reveal tick that draws its
// window: each against copying one frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/game_stage.h"
#include "game/builtin_handlers.h"
#include "game/framed_text.h"
#include "game/message_window.h"
#include "platform/fonts/freetype_fonts.h"
#include "tests/window_compositor.h"

namespace {

// A message of a few dozen characters with punctuation, as the scenario has them.
constexpr char kModule[] =
    "  Message id=1 text=\"きょうはいい天気だね。どこかへ出かけようか、それとも家でゆっくり"
    "しようか。\"\n  Wait seconds=1\n";

// The message's game with the installed fonts in the message layer and the window's frame
// pictures, once through so the glyphs are cached. The fonts outlive the game.
struct MessageStage {
  MessageStage() {
    const std::string error = game.WriteStart(kModule);
    test_support::InitializeWithLayers(game.renderer, fonts, test_support::CellLayers(1));
    test_support::LoadGreyPictures(game.renderer, test_support::kWindowFrameSlots);
    LoadGameData(game.renderer, game.sound, game.settings);
    game.settings.TextWindow = 1;
    game.settings.FontSpeed = 0;
    ok = error.empty() && game.Start();
    game.Tick();
  }

  platform::FreetypeFontService fonts;
  bench::GameStage game{true};
  bool ok = false;
};

void BM_MessageInstruction(benchmark::State& state) {
  MessageStage stage;
  if (!stage.ok) return state.SkipWithError("the module did not start");
  bench::GameStage& game = stage.game;
  const auto message = [&game] {
    game.Rewind();
    return *game.objects.ScriptSystem.Fetch();
  }();
  const TInstructionHandler handler = InstructionHandler(message.Opcode());
  TTick tick = game.MakeTick();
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
    stage.game.Rewind();
    stage.game.renderer.BeginCues(true);
    benchmark::DoNotOptimize(stage.game.Tick());
  }
}
BENCHMARK(BM_MessageTickWithReveal);

}  // namespace
