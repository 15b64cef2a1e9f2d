// The Qt offscreen platform with one screen of a given size, for benchmarks that run the real
// window without a display.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/geometry.h"

namespace bench {

// The offscreen platform with one screen of `screen`'s size, unless whoever runs the
// benchmark chose a platform.
inline void ChooseOffscreenPlatform(platform::Size screen) {
  if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("yomite-offscreen-" + std::to_string(screen.width) +
                                                "x" + std::to_string(screen.height) + ".json");
  if (std::FILE* f = std::fopen(config.c_str(), "w")) {
    std::fprintf(f,
                 R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": %d, "height": %d}]})",
                 screen.width, screen.height);
    std::fclose(f);
  }
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
}

}  // namespace bench
