// The File menu's captions read again from the save folder, as after every save or load and
// whenever loading becomes allowed: 50 slot files and 10 quick files, each with a thumbnail
// and a 200 KB body, read against copying one frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "game/save_files.h"
#include "graphics/text_layer.h"
#include "platform/headless/headless_shell.h"
#include "shell/menu_commands.h"
#include "tools/save_writer.h"

namespace {

constexpr size_t kBodyBytes = 200 * 1024;
constexpr size_t kThumbnailBytes = 24 * 1024;

// The save folder of a game played for a while: every slot and quick file taken.
class SaveFolder : public bench::ProgramFolder {
 public:
  SaveFolder() {
    tools::SlotFileParts parts;
    parts.caption = tools::CaptionBytes("\x8f\x98\x8f\xcd");  // "序章"
    parts.thumbnail.assign(kThumbnailBytes, 0x5A);
    parts.body.assign(kBodyBytes, 0xA5);
    const std::vector<uint8_t> file = tools::WriteSlotFile(parts);
    for (int n = 1; n <= kSlotItems; ++n) Write(SlotFilePath(n), file);
    for (int n = 101; n <= 100 + kQuickLoadItems; ++n) Write(SlotFilePath(n), file);
  }
};

class CaptionHost : public TMenuHost {
 public:
  bool MovieRunning() const override { return false; }
  std::string SlotCaption(int base, int index, bool& hasData) override {
    uint8_t present = 0;
    std::string caption = GetSlotCaption(base, index, &present, true, true, nullptr);
    hasData = present != 0;
    return caption;
  }
};

void BM_RefreshAllCaptions(benchmark::State& state) {
  const SaveFolder folder;
  platform::VirtualClock clock;
  platform::HeadlessShell shell(clock);
  TSettings settings(false);
  CaptionHost host;
  TMenuBar bar(shell, settings, host);
  bar.Build({}, TFontNameList{});
  bar.UpdateMenuState();
  for (auto _ : state) {
    bar.UpdateSlotMenuCaptions();
    bar.UpdateQuickLoadCaptions();
  }
  const platform::MenuEntry* last = shell.Menu().Find(kCommandLoadSlot + kSlotItems - 1);
  if (last == nullptr || !last->enabled) state.SkipWithError("the slot files were not read");
}
BENCHMARK(BM_RefreshAllCaptions)->Name("MenuCaptions/SixtySlotFiles");

}  // namespace
