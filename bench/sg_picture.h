// The 1280 x 960 picture the image benchmarks load and draw: 200 colours in bands and runs.
#pragma once

#include <cstdint>

#include "tools/sg_writer.h"

namespace bench {

inline constexpr int kPictureWidth = 1280;
inline constexpr int kPictureHeight = 960;

// alpha_of(x, y) gives each pixel's alpha.
template <typename AlphaOf>
tools::SgPicture BandedPicture(AlphaOf alpha_of) {
  tools::SgPicture p{kPictureWidth, kPictureHeight, {}};
  p.bgra.reserve(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 4);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const int c = ((x / 7 + y / 5) % 2 == 0) ? (x / 40 + y / 30) % 200 : (x * 3 + y) % 200;
      p.bgra.insert(p.bgra.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c * 5),
                                   static_cast<std::uint8_t>(255 - c), alpha_of(x, y)});
    }
  }
  return p;
}

// Opaque, or with alpha in three vertical bands: transparent, opaque, partly covered.
inline tools::SgPicture BandedAlphaPicture(bool alpha) {
  return BandedPicture([alpha](int x, int) {
    return static_cast<std::uint8_t>(alpha ? (x < 300 ? 0 : x < 900 ? 255 : 143) : 255);
  });
}

// Opaque, or with every alpha value in diagonal ramps.
inline tools::SgPicture RampAlphaPicture(bool alpha) {
  return BandedPicture(
      [alpha](int x, int y) { return static_cast<std::uint8_t>(alpha ? (x * 7 + y) % 256 : 255); });
}

}  // namespace bench
