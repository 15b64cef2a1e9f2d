// The row kernels of the blitter's hottest paths, each in a scalar form that defines it and,
// where the processor has it, an SSE2 form that must give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blit_context.h"

namespace blend {

// Alpha blend at full opacity, MMX formula: a source pixel with T 255 is skipped, otherwise
// each of its four bytes becomes sat(src + floor(dst * A16(T) / 256)).
void AlphaBlendMmxScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                         const ProductTables& t);
void AlphaBlendMmxSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                       const ProductTables& t);

// Crossfade, SSE2 formula: each byte becomes floor((src * a + dst * (256 - a)) / 256).
void CrossfadeSse2Scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned a);
void CrossfadeSse2Simd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned a);

// Crossfade, MMX formula: a pixel whose B, G, R equal the destination's is left alone,
// otherwise each byte becomes sat(floor(src * A16(o8) / 256) + floor(dst * A16(255 - o8) / 256)).
void CrossfadeMmxScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                        const ProductTables& t);
void CrossfadeMmxSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                      const ProductTables& t);

// n pixels copied from src to dst (which may be src itself), each T byte written as 0.
void CopyClearingT(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);

// n copies of one 4-byte pixel.
void StorePixels(std::uint8_t* dst, std::size_t n, const std::uint8_t* pixel);

// One colour over n pixels at a constant weight (a fill, or a run of one stored pixel): each
// colour byte becomes add_c + mul(keep, dst_c), modulo 256; the T byte becomes t_byte, or
// stays as it is when t_byte is kKeepT.
inline constexpr int kKeepT = -1;
void BlendConstantScalar(std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
                         unsigned keep, int t_byte, const ProductTables& t);
void BlendConstantSimd(std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
                       unsigned keep, int t_byte, const ProductTables& t);

}  // namespace blend
