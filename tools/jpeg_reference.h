// The JPEG library's own decode with its standard memory source: the reference that the
// player's JPEG frames are checked and measured against.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools {

// RGB output with the float DCT and fancy upsampling, as B, G, R, 0 per pixel; the library's
// default error handling (for our own streams only).
std::vector<std::uint8_t> DecodeJpegWithLibrary(std::span<const std::uint8_t> jpeg);

}  // namespace tools
