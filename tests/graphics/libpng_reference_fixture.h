// An independent PNG decode by libpng, to check our reader's pixels and our writer's files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace test {

struct ReferencePicture {
  uint32_t width = 0;
  uint32_t height = 0;
  int color_type = 0;
  // B, G, R, A per pixel; alpha from the file's alpha channel or a palette's tRNS only.
  std::vector<uint8_t> bgra;
};

// Nothing when libpng refuses the file.
std::optional<ReferencePicture> DecodeWithLibpng(std::span<const uint8_t> file);

}  // namespace test
