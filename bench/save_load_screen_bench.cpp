// The save screen's page read: ten used slot files, each header read, its thumbnail decoded
// into the page's bank and its four texts' glyphs prepared with the installed Gothic; with
// the glyph cache warm (the page read again) and cold (a fresh compositor each time). Read
// against copying one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"
#include "game/save_files.h"
#include "graphics/compositor.h"
#include "platform/fonts/freetype_fonts.h"
#include "screens/save_load_screen.h"
#include "screens/system_screens.h"
#include "tools/png_fixture_writer.h"
#include "tools/save_writer.h"

namespace {

constexpr const char* kCaptions[] = {
    "第一章 桜の坂道で",         "第二章 雨上がりの約束", "第三章 図書室の秘密",
    "第四章 夏祭りの夜",         "第五章 花火の下で",     "第六章 秋風と手紙",
    "第七章 文化祭前夜",         "第八章 初雪の駅",       "第九章 冬休みの帰り道",
    "終章 いつかまた会う日まで",
};

// A thumbnail with the detail of a scene: a gradient under noise, so it compresses as a
// picture would.
std::vector<uint8_t> Thumbnail(uint32_t seed) {
  tools::PngFixture png;
  png.header.width = kThumbnailWidth;
  png.header.height = kThumbnailHeight;
  png.header.color_type = 2;
  png.filters = {tools::PngFilter::kPaeth};
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < kThumbnailHeight; ++y) {
    for (int x = 0; x < kThumbnailWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28);
      png.samples.push_back(static_cast<uint8_t>(x + noise));
      png.samples.push_back(static_cast<uint8_t>(y * 2 + noise));
      png.samples.push_back(static_cast<uint8_t>(seed * 25 + noise));
    }
  }
  return tools::WritePngFixture(png);
}

// A program folder whose first ten slot files are used.
class SlotFolder : public bench::ProgramFolder {
 public:
  SlotFolder() {
    for (uint32_t k = 0; k < 10; ++k) {
      tools::SlotFileParts parts;
      parts.caption = tools::CaptionBytes(duzaz::Utf8ToCp932(kCaptions[k]).value());
      parts.thumbnail = Thumbnail(k);
      parts.body.assign(200000, static_cast<uint8_t>(k));
      Write(SlotFilePath(static_cast<int>(k) + 1), tools::WriteSlotFile(parts));
    }
  }
};

platform::FreetypeFontService& Fonts() {
  static platform::FreetypeFontService fonts;
  return fonts;
}

std::unique_ptr<TOstrel> Compositor() {
  auto o = std::make_unique<TOstrel>();
  o->SetFontService(&Fonts());
  std::vector<TFontParameter> layers(static_cast<size_t>(SystemFontCount()));
  for (int i = 0; i < SystemFontCount(); ++i) {
    layers[static_cast<size_t>(i)].width = layers[static_cast<size_t>(i)].height =
        SystemFontSize(i);
  }
  o->Initialize(1280, 960, 1024, 256, SystemFontCount(), layers, 1.0f, false);
  return o;
}

void BM_LoadSlotPageWarm(benchmark::State& state) {
  SlotFolder folder;
  std::unique_ptr<TOstrel> o = Compositor();
  ResetSaveLoadScreenState();
  LoadSlotPage(*o, 0, true);
  for (auto _ : state) {
    LoadSlotPage(*o, 0, true);
    benchmark::DoNotOptimize(gSlotInfo[9].Used);
  }
  if (gSlotInfo[9].Used == 0 || !gSlotInfo[9].HasThumbnail) state.SkipWithError("slot unread");
  ResetSaveLoadScreenState();
}
BENCHMARK(BM_LoadSlotPageWarm);

void BM_LoadSlotPageCold(benchmark::State& state) {
  SlotFolder folder;
  ResetSaveLoadScreenState();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TOstrel> o = Compositor();
    state.ResumeTiming();
    LoadSlotPage(*o, 0, true);
    benchmark::DoNotOptimize(gSlotInfo[9].Used);
    state.PauseTiming();
    o.reset();
    state.ResumeTiming();
  }
  ResetSaveLoadScreenState();
}
BENCHMARK(BM_LoadSlotPageCold)->Iterations(30);

}  // namespace
