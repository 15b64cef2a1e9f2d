// The backlog viewer on arbitrary data: the input's first bytes are backlog records (as a
// restored save could hold them), the rest a module file; every record's entry is built
// and the page drawn, scrolled and paged through.
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/bounded_reader.h"
#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "game/backlog_viewer.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/read_messages.h"
#include "graphics/compositor.h"
#include "platform/headless/sound_sink.h"
#include "script/script_module.h"
#include "sound/sound_manager.h"

namespace {

// The count byte is reduced modulo one more than this, so 48 gives 48 records and 49 gives none.
constexpr uint32_t kMaxRecords = 48;

// Built once and shared by all inputs, so settings and renderer state carry over between them.
// `sink` is declared before `sound` so that it is destroyed after the manager that was given its
// device.
struct Stage {
  TGameObjects objects;
  TOstrel renderer;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TSettings settings{false};
  Stage() {
    renderer.Initialize(1280, 960, 64, 256, 3, {}, 1.0f, false);
    sound.Start(&sink.Device(), 2, 1, false, std::nullopt, 0, false);
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stage& stage = TheStage();
  BoundedReader in(std::span(data, size));
  const uint32_t records = in.U8() % (kMaxRecords + 1);
  struct Record {
    uint32_t message, sub, lines;
  };
  std::vector<Record> list;
  // Each record takes four bytes. A failed read ends the loop, and the check after it drops the
  // whole input.
  for (uint32_t i = 0; i < records && in.Ok(); ++i) {
    const uint16_t message = in.U16();
    const uint8_t sub = in.U8();
    const uint8_t lines = in.U8();
    // The mask keeps `sub` within 0 to 15, so 0x1F becomes 15; `lines` keeps its full byte.
    list.push_back({message, sub & 0x0Fu, lines});
  }
  if (!in.Ok()) return 0;
  // An earlier input whose module failed to load returned with that module still listed.
  gGameData.ScriptModules.clear();
  gGameData.ScriptModules.emplace_back();
  TScriptFile& module = gGameData.ScriptModules.back();
  const auto rest = in.Bytes(in.Remaining());
  if (!rest || !module.Load(0, *rest, "fuzz", 1024, 4)) return 0;
  // Id width, message width and capacity, in that order. The capacity is below `kMaxRecords`, so
  // an input can add more records than it.
  FormatMessageLists({32, 16, 32});
  for (const Record& r : list) {
    gBacklog.AddEntry(module.UniqueId(), r.message, r.sub, r.lines);
    BuildBacklogEntry(stage.settings, module.UniqueId(), r.message, r.sub);
  }
  ResetBacklogViewer();
  TInputState input;
  uint8_t saves = 0, quit = 0, movie = 0, noWait = 0;
  TTick tick{input, stage.renderer, stage.sound, stage.settings, &saves, &quit, &movie, &noWait};
  for (const float wheel : {0.0f, 7.0f, 30.0f, -5.0f}) {
    stage.settings.LogMode = 1;
    stage.renderer.BeginCues(true);
    input.Wheel = wheel;
    input.PressKey(KeyPageUp);
    // An input with no records leaves nothing to view.
    if (gBacklog.Count() > 0) RunBacklogViewer(tick);
    input.BeginFrame();
  }
  // The viewer, lists and modules are process-wide, so they are cleared for the next input.
  ResetBacklogViewer();
  ResetMessageLists();
  gGameData.ScriptModules.clear();
  return 0;
}
