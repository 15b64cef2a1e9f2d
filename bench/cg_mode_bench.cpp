// One step of the CG viewer: the shown picture frozen (composed at once and captured) and
// the next 1280 x 960 JPEG picture decoded into its slot, read against copying one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "foundation/input_state.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "graphics/compositor.h"
#include "platform/headless/sound_sink.h"
#include "screens/cg_mode.h"
#include "screens/extras.h"
#include "screens/title_screen.h"
#include "sound/sound_manager.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

// A picture with detail all over, as a drawn CG has.
std::vector<std::uint8_t> CgPicture() {
  tools::SgPicture p{1280, 960, {}};
  p.bgra.reserve(size_t{1280} * 960 * 4);
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      p.bgra.insert(p.bgra.end(),
                    {static_cast<std::uint8_t>(x * 3 + y), static_cast<std::uint8_t>(y),
                     static_cast<std::uint8_t>((x ^ y) & 0xff), 255});
    }
  }
  tools::SgJpegFields fields;
  fields.full_width = fields.width = 1280;
  fields.full_height = fields.height = 960;
  tools::SgFileWriter writer;
  writer.AddJpegFrame(fields, tools::EncodeJpeg(p, 90));
  return writer.Finish();
}

struct ViewerFixture {
  bench::ProgramFolder folder;
  TGameObjects objects;
  TOstrel o;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TSettings settings{false};
  TInputState input;
  uint8_t flags[4] = {};

  ViewerFixture() {
    // Group 17's twenty pictures, all unlocked, all the same file.
    const std::vector<std::uint8_t> picture = CgPicture();
    std::vector<tools::PkEntry> entries;
    for (const std::string_view name : GetCgGroup(16).Names) {
      entries.push_back({std::string(name) + ".sg", picture});
    }
    folder.Write("misc/bg.pk", tools::WritePk(entries).bytes);
    o.Initialize(1280, 960, 1024, 256, 7, {}, 1.0f, false);
    GameExtrasBanks().Cgv[24] = 1048575.0f;
    ResetExtrasScreens();
    gExtras.State = ExtrasCgModeOpen;
    Run();
  }
  ~ViewerFixture() { ResetExtrasScreens(); }
  void Run() {
    TTick tick{input, o, sound, settings, &flags[0], &flags[1], &flags[2], &flags[3]};
    o.BeginCues(true);
    RunExtras(tick);
    input.BeginFrame();
  }
};

// The shown picture's fade is over and a left press asks for the next one.
void BM_CgViewerStep(benchmark::State& state) {
  ViewerFixture f;
  int index = 0;
  for (auto _ : state) {
    gCgMode.Phase = CgViewerShow;
    gCgMode.FadeCounter = kCgFadeTicks;
    gCgMode.ViewerGroup = 16;
    gCgMode.ViewerIndex = index;
    f.input.ClickButton(ButtonLeft, SourceMouse);
    f.Run();
    benchmark::DoNotOptimize(f.o.BuildingCues().data());
    index = (index + 1) % 19;
  }
  if (gCgMode.Phase != CgViewerShow) state.SkipWithError("the viewer did not load a picture");
}
BENCHMARK(BM_CgViewerStep)->Unit(benchmark::kMillisecond);

}  // namespace
