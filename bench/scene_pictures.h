// The scene the transition benchmarks draw: a full-frame gradient background and a large
// sprite whose two frames move it every tick, and the game's objects holding it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/scene_drawing.h"
#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "platform/headless/sound_sink.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tools/fsgx_writer.h"
#include "tools/sg_writer.h"

namespace bench {

// A plain .sg picture of gradients (blue across, green down, a fixed red shade).
inline std::vector<std::uint8_t> GradientPicture(int width, int height, std::uint8_t shade) {
  tools::SgPicture p{width, height, {}};
  p.bgra.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.bgra.insert(p.bgra.end(), {static_cast<std::uint8_t>(x + shade),
                                   static_cast<std::uint8_t>(y), shade, 255});
    }
  }
  return *tools::WriteSgFile(0, false, p);
}

// Two frames of one embedded picture, 8 pixels apart, so every tick moves the sprite.
inline std::vector<std::uint8_t> MovingAnimation(const std::vector<std::uint8_t>& picture) {
  tools::FsgxFileWriter w;
  w.AddEmbedded(1, picture);
  w.AddSequence(0, std::nullopt,
                {{tools::FsgxLayerFields{1, 0, 0, 0}}, {tools::FsgxLayerFields{1, 0, 8, 0}}});
  return w.Finish();
}

// The scene loaded into the game's objects on a compositor of the program's frame, with a
// sound manager for the transitions' calls; the graphic objects, the game's state and the
// interpreter reset afterwards.
struct MovingScene {
  MovingScene() {
    gGameState.Reset();
    gCaptureState.Reset();
    o.Initialize(1280, 960, 1024, 1024, 0, {}, 1.0f, false);
    rows.resize(static_cast<std::size_t>(o.GetTileRows()));
    objects.Scene.Resize(1, 1, 0, 0, 0);
    objects.Scene.GetBackground(0).LoadMemory(o, GradientPicture(1280, 960, 10), nullptr);
    objects.Scene.GetSprite(0).LoadMemory(o, MovingAnimation(GradientPicture(400, 600, 90)),
                                          nullptr);
  }
  ~MovingScene() {
    ResetGraphicObjects();
    gGameState.Reset();
    gInterpreter.Reset();
  }
  MovingScene(const MovingScene&) = delete;
  MovingScene& operator=(const MovingScene&) = delete;

  // The list built, composed.
  void Compose() { benchmark::DoNotOptimize(o.Compose(&bounding, rows)); }

  TGameObjects objects;
  TOstrel o;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TOstrel::Rect bounding;
  std::vector<TOstrel::Rect> rows;
};

}  // namespace bench
