// Any bytes as an animation file, loaded from memory and then ticked and drawn: the chunk
// walk, nested components (the first external names read these same bytes, so
// self-reference and fan-out are explored; the load's own cap is left to the unit tests, as
// reaching it on every input would slow the search down) and drawing must stay inside the
// bytes given and end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "graphics/object_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TOstrel* compositor = [] {
    auto* o = new TOstrel;
    o->Initialize(64, 48, 1024, 256, 0, {}, 1.0f, false);
    return o;
  }();
  const std::vector<std::uint8_t> file(data, data + size);
  int reads_left = 48;
  SetGraphicEntryReader(
      [&file, &reads_left](std::string_view, std::string_view, bool) -> std::optional<TFileBuffer> {
        if (reads_left-- <= 0) return std::nullopt;
        return file;
      });
  TAnimatedGraphic g;
  g.LoadMemory(*compositor, file, nullptr);
  bool present_now = false;
  for (int tick = 0; tick < 4; ++tick) {
    compositor->BeginCues(true);
    g.Draw(*compositor, tick - 2, 3, tick == 3 ? 0.5f : 1.0f, &present_now, tick % 2 == 1);
    g.IsVisible(*compositor);
    g.Tick();
    if (tick == 1) g.SelectSequence("");
  }
  g.Release(*compositor);
  ResetGraphicObjects();
  return 0;
}
