// The scene the transition benchmarks draw: a full-frame gradient background and a large
// sprite whose two frames move it every tick.
#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace bench
