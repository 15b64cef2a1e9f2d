// JPEG frames of .sg images, decoded through libjpeg from memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Decodes a JPEG stream into width x height opaque BgrtPixels (row stride width * 4). False,
// with the pixels opaque black, when the stream is damaged, not RGB-decodable or of another size.
bool DecodeJpeg(int width, int height, std::span<std::uint8_t> pixels,
                std::span<const std::uint8_t> data);

// Descrambles a copy of a frame's payload with its seed and decodes it into `pixels`, which it
// sizes itself: each row is written once as it is decoded, with nothing filled before. False,
// with the pixels opaque black, as above.
bool DecodeScrambledJpeg(int width, int height, std::vector<std::uint8_t>& pixels,
                         std::span<const std::uint8_t> payload, std::uint32_t seed);
