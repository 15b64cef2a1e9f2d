// The compositor's back buffer written as an opaque PNG file, for the pictures tests leave in
// the build tree for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/image.h"

namespace test_support {

inline void WriteComposedPng(TOstrel& o, const std::string& path) {
  const auto pixels = o.LockBackBuffer();
  TImage image;
  ASSERT_TRUE(image.Create(o.GetWidth(), o.GetHeight()));
  uint8_t* out = image.GetPixelData();
  for (size_t i = 0; i < pixels.size(); i += 4) {
    std::copy_n(&pixels[i], 3, out + i);
    out[i + 3] = 255;
  }
  std::vector<uint8_t> file(image.GetPngSizeBound(false));
  const size_t size = image.WritePng(file, false);
  ASSERT_GT(size, 0u);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(size));
}

}  // namespace test_support
