// The .sg image file: a chunked file of pixel frames ("cRGB") and JPEG frames ("cJPG").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Limits on a frame's stored rectangle, checked before anything is allocated.
inline constexpr int kSgMaxSide = 8192;
inline constexpr std::int64_t kSgMaxPixels = 32 * 1024 * 1024;

// What one frame chunk of an .sg file says about its frame.
struct SgFrameHeader {
  bool jpeg = false;
  int file_storage_type = 0;  // cRGB only
  int bits_per_pixel = 0;     // cRGB only
  int x = 0, y = 0, width = 0, height = 0;
  int full_width = 0, full_height = 0;
  std::uint32_t seed = 0;  // cJPG only
  std::span<const std::uint8_t> payload;

  bool HasAlpha() const { return !jpeg && bits_per_pixel > 24; }
  // Whether the stored rectangle is within the limits above (and not empty).
  bool SizeAllowed() const;
};

// The frame chunks of a file in file order; empty when the magic is wrong or no chunk is a
// frame. The walk is bounded by the smaller of the header's total and the bytes given.
std::vector<SgFrameHeader> ReadSgFrameHeaders(std::span<const std::uint8_t> file);

// Converts a type-0 or type-1 frame to plain BgrtPixels; false when the payload is short
// (type 0) or the frame too large.
bool DecodeSgPlainFrame(const SgFrameHeader& header, std::vector<std::uint8_t>& out);
