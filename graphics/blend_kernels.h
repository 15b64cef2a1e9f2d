// The row kernels of the blitter's hottest paths, each in a scalar form that defines it and,
// where the processor has it, an SSE2 form that must give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Premultiplied pixels of a plain frame at opacity o8 below 1: a source T of 255 leaves the
// pixel alone, otherwise with T' = 255 - mul(o8, 255 - T) each colour byte becomes
// mul(o8, src_c) + mul(T', dst_c), modulo 256; the T byte stays as it is.
void AlphaFadeScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                     const ProductTables& t);
void AlphaFadeSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                   const ProductTables& t);

// Opaque pixels at opacity o8: each colour byte becomes mul(o8, src_c) + mul(255 - o8, dst_c);
// the T byte stays as it is.
void MixScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
               const ProductTables& t);
void MixSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
             const ProductTables& t);

// Premultiplied pixels over the destination at opacity o8 (255 for full), T being the part
// of the destination a pixel keeps: each source pixel is scaled first, its colour bytes to
// mul(o8, c) and its T to T' = 255 - mul(o8, 255 - T); a T' of 255 leaves the destination
// pixel alone, otherwise each colour byte becomes mul(T', dst_c) + c', modulo 256, and the T
// byte T' where source_t is set, else 0.
void PremultipliedOverScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                             bool source_t, const ProductTables& t);
void PremultipliedOverSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                           bool source_t, const ProductTables& t);

// n copies of one 4-byte pixel; inline, as runs of a few pixels call it once each.
inline void StorePixels(std::uint8_t* dst, std::size_t n, const std::uint8_t* pixel) {
  std::uint32_t value;
  std::memcpy(&value, pixel, 4);
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 4 <= n; i += 4, dst += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), pattern);
#endif
  for (; i < n; ++i, dst += 4) std::memcpy(dst, &value, 4);
}

// The weights of one pixel laid over the destination: each of its four bytes becomes
// floor(dst_c * keep[c] / 255) + floor(colour_c * take[c] / 255), lanes 0-3 keep, 4-7 take.
// At an alpha a the colour lanes are 255 - a and a, and the T lane keeps the destination's T
// (255, 0), except at a 255 where the colour's T replaces it (0, 255), as a copy does.
struct OverWeights {
  alignas(16) std::uint16_t lanes[8] = {};
  static OverWeights ForAlpha(unsigned a) {
    const auto keep = static_cast<std::uint16_t>(255 - a);
    const auto take = static_cast<std::uint16_t>(a);
    const std::uint16_t t_keep = a == 255 ? 0 : 255;
    return {{keep, keep, keep, t_keep, take, take, take, static_cast<std::uint16_t>(255 - t_keep)}};
  }
};

inline void OverPixelScalar(std::uint8_t* dst, const std::uint8_t* colour, const OverWeights& w) {
  for (int c = 0; c < 4; ++c) {
    dst[c] =
        static_cast<std::uint8_t>(dst[c] * w.lanes[c] / 255 + colour[c] * w.lanes[4 + c] / 255);
  }
}

#if defined(__SSE2__)
// floor(x / 255) of 16-bit lanes: floor(x * 0x8081 / 2^23), exact for every 16-bit x.
inline __m128i DivideBy255(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}
#endif

// OverPixelScalar's bytes, the eight products at once where SSE2 is there.
inline void OverPixel(std::uint8_t* dst, const std::uint8_t* colour, const OverWeights& w) {
#if defined(__SSE2__)
  std::int32_t d, c;
  std::memcpy(&d, dst, 4);
  std::memcpy(&c, colour, 4);
  const __m128i bytes = _mm_unpacklo_epi8(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(d), _mm_cvtsi32_si128(c)), _mm_setzero_si128());
  const __m128i parts = DivideBy255(
      _mm_mullo_epi16(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(w.lanes))));
  // The two parts of each byte sum to at most 255.
  const __m128i sum = _mm_add_epi16(parts, _mm_srli_si128(parts, 8));
  const std::int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
  std::memcpy(dst, &out, 4);
#else
  OverPixelScalar(dst, colour, w);
#endif
}

// One colour over n pixels at a constant weight (a fill, or a run of one stored pixel): each
// colour byte becomes add_c + mul(keep, dst_c), modulo 256; the T byte becomes t_byte, or
// stays as it is when t_byte is kKeepT.
inline constexpr int kKeepT = -1;
void BlendConstantScalar(std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
                         unsigned keep, int t_byte, const ProductTables& t);
void BlendConstantSimd(std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
                       unsigned keep, int t_byte, const ProductTables& t);

}  // namespace blend
