// The message windows of a save on arbitrary bytes: a refused restore leaves the windows as
// they were; an accepted one dumps to as many bytes as it consumed, restores again to the
// same dump, and draws (text, links, name) without harm.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "game/framed_text.h"
#include "game/message_window.h"
#include "graphics/compositor.h"
#include "platform/headless/box_fonts.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> DumpOf(const TAllText& all) {
  std::vector<uint8_t> out(all.DumpSize());
  Check(all.Dump(out) == out.size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::BoxFontService fonts;
  static TSettings settings(false);
  static TOstrel& renderer = *[] {
    auto* o = new TOstrel;
    o->SetFontService(&fonts);
    o->Initialize(1280, 960, 256, 256, 2, {}, 1.0f, false);
    return o;
  }();
  const std::vector<uint8_t> before = DumpOf(gAllText);
  const std::span<const uint8_t> in(data, size);
  const size_t used = gAllText.Restore(&renderer, nullptr, &settings, in);
  if (used == 0) {
    Check(DumpOf(gAllText) == before);
    return 0;
  }
  Check(used <= size);
  // The cells after a text's ending 0 carry nothing, so the dump is compared with the dump
  // of its own restore.
  const std::vector<uint8_t> after = DumpOf(gAllText);
  Check(after.size() == used);
  TAllText again;
  Check(again.Restore(nullptr, nullptr, &settings, after) == used);
  Check(DumpOf(again) == after);
  renderer.BeginCues(true);
  TInputState input;
  for (int x = 300; x < 1000; x += 97) {
    input.X = x;
    input.Y = 840;
    input.PressButton(ButtonLeft, SourceMouse);
    DrawMessageWindows(renderer, settings, input, true, true, nullptr);
  }
  return 0;
}
