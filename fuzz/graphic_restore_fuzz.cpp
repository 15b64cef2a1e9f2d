// Any bytes as a saved graphic object and as a saved scene: Restore either refuses them
// whole or takes them, reading nothing outside them; what it took dumps and restores again
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/graphic_component.h"
#include "graphics/graphic_object.h"
#include "graphics/object_pool.h"
#include "tools/sg_writer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every name loads a small picture.
const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> picture = [] {
    tools::SgPicture p{4, 4, std::vector<std::uint8_t>(64, 200)};
    return *tools::WriteSgFile(0, false, p);
  }();
  return picture;
}

template <typename Object>
void RestoreTwice(TOstrel& o, Object& object, std::span<const std::uint8_t> in) {
  const std::size_t used = object.Restore(&o, nullptr, nullptr, in);
  Check(used <= in.size());
  if (used == 0) return;
  std::vector<std::uint8_t> dump(object.DumpSize());
  Check(object.Dump(dump) == dump.size());
  Object again;
  Check(again.Restore(&o, nullptr, nullptr, dump) == dump.size());
  std::vector<std::uint8_t> second(again.DumpSize());
  Check(again.Dump(second) == second.size() && second == dump);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TOstrel* compositor = [] {
    auto* o = new TOstrel;
    o->Initialize(64, 48, 1024, 256, 0, {}, 1.0f, false);
    return o;
  }();
  SetGraphicEntryReader([](std::string_view, std::string_view, bool) {
    return std::optional<TFileBuffer>(Picture());
  });
  const std::span<const std::uint8_t> in(data, size);
  {
    TAnimatedGraphic object;
    RestoreTwice(*compositor, object, in);
    object.Release(*compositor);
  }
  {
    TGraphicComponent scene;
    RestoreTwice(*compositor, scene, in);
    compositor->BeginCues(true);
    scene.Draw(*compositor, 0, 0, nullptr, true);
    scene.Tick();
    scene.ReleaseAll(*compositor);
  }
  ResetGraphicObjects();
  return 0;
}
