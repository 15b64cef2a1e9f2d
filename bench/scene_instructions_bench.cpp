// A background change as one tick: the instruction decodes a 1280 x 960 JPEG-framed picture
// from its archive and starts its transition, the wait that follows draws the scene, and the
// frame is composed.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/game_stage.h"
#include "bench/sg_picture.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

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
  bench::GameStage stage;
  const std::string error =
      stage.WriteStart("  Background picture=\"room\" transition=1\n  Wait seconds=1\n");
  if (!error.empty()) return state.SkipWithError(error.c_str());
  stage.folder.Write("misc/bg.pk", tools::WritePk({{"room.sg", JpegBackground()}}).bytes);
  if (!stage.Start()) return state.SkipWithError("no start module");
  for (auto _ : state) {
    stage.Rewind();
    stage.renderer.BeginCues(true);
    benchmark::DoNotOptimize(stage.InterpreterTick());
    stage.renderer.ComposeNow();
  }
}
BENCHMARK(BM_BackgroundChangeTick)->Unit(benchmark::kMillisecond);

}  // namespace
