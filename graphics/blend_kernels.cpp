// Scalar and SSE2 forms of the blitter's row kernels.
#include "graphics/blend_kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blend {

namespace {

// Combines rows of four-byte pixels into a destination row: blends by T, crossfades, a constant
// colour, fades by an opacity and a copy that clears T. T is the fourth byte and says how much of
// the destination shows through, with 255 leaving the pixel alone in the kernels that test it. A
// Simd kernel handles four pixels at a time and passes the remaining ones to its Scalar twin, so
// both must give the same bytes or the end of a row would differ from the rest. Without SSE2 the
// Simd names simply call the scalar forms.
std::uint8_t Sat(unsigned v) { return static_cast<std::uint8_t>(std::min(v, 255u)); }

// T is left out of the comparison, so two pixels that differ only in T count as the same.
bool SameColour(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

// Adds the source to the destination scaled by the weight for the source's T. With a weight of
// 128, a source byte of 100 over 200 gives 100 + 100 = 200. The source is not scaled, so its
// colours are expected to be premultiplied, and sums above 255 are clamped. T goes through the
// same sum as the colours.
void AlphaBlendMmxScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                         const ProductTables& t) {
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    if (src[3] == 255) continue;
    const unsigned weight = t.Alpha16(src[3]);
    for (int c = 0; c < 4; ++c) dst[c] = Sat(src[c] + ((dst[c] * weight) >> 8));
  }
}

// Mixes all four bytes alike, T included. The weight runs from 0, which keeps the destination, to
// 256, which copies the source; a larger one would make 256 - a wrap. With a = 64, 200 over 100
// gives (12800 + 19200) >> 8 = 125.
void CrossfadeSse2Scalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned a) {
  for (std::size_t i = 0; i < n * 4; ++i) {
    dst[i] = static_cast<std::uint8_t>((src[i] * a + dst[i] * (256 - a)) >> 8);
  }
}

void CrossfadeMmxScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                        const ProductTables& t) {
  const unsigned ws = t.Alpha16(static_cast<std::uint8_t>(o8));
  const unsigned wd = t.Alpha16(static_cast<std::uint8_t>(255 - o8));
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    // Both products are cut down to whole numbers before they are added, so equal colours could
    // lose a step: with two weights of 128, 255 would become 127 + 127 = 254. Skipping such pixels
    // keeps still areas steady, and keeps the destination's T as well.
    if (SameColour(src, dst)) continue;
    for (int c = 0; c < 4; ++c) dst[c] = Sat(((src[c] * ws) >> 8) + ((dst[c] * wd) >> 8));
  }
}

void CopyClearingT(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  // Whole pixels through a mask with B, G, R kept, four at a time where SSE2 is there.
  const std::uint8_t mask_bytes[16] = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0,
                                       0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
  std::size_t i = 0;
#if defined(__SSE2__)
  // The masks are loaded from bytes in memory, so the position of T does not depend on how an
  // integer constant is laid out.
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask_bytes));
  for (; i + 4 <= n; i += 4, src += 16, dst += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_and_si128(pixels, mask));
  }
#endif
  std::uint32_t mask32;
  // memcpy moves the pixel in and out without asking for alignment. This loop finishes what the
  // block above left, or does the whole row without SSE2.
  std::memcpy(&mask32, mask_bytes, 4);
  for (; i < n; ++i, src += 4, dst += 4) {
    std::uint32_t pixel;
    std::memcpy(&pixel, src, 4);
    pixel &= mask32;
    std::memcpy(dst, &pixel, 4);
  }
}

void BlendConstantScalar(std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
                         unsigned keep, int t_byte, const ProductTables& t) {
  // One row of the table holds the product of `keep` with each byte value, so a pixel costs three
  // lookups. `keep` must be at most 255.
  const std::uint8_t* kept = &t.MultiplyTable()[keep * 256u];
  for (std::size_t i = 0; i < n; ++i, dst += 4) {
    // The sum wraps instead of clamping, so the caller has to choose `add` to fit beside `keep`:
    // 128 with a keep of 127 reaches exactly 255 on a white destination.
    for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>(add[c] + kept[dst[c]]);
    if (t_byte != kKeepT) dst[3] = static_cast<std::uint8_t>(t_byte);
  }
}

// Lays a premultiplied source over the destination at opacity o8 and leaves the destination's T as
// it was. With T = 0 and o8 = 128 the scaled T is 255 - 128 = 127, so 255 over 255 gives 128 + 127
// = 255.
void AlphaFadeScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                     const ProductTables& t) {
  const auto o = static_cast<std::uint8_t>(o8);
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    // The test is on the source's own T, before the opacity is applied, unlike in
    // PremultipliedOverScalar.
    if (src[3] == 255) continue;
    const auto t_scaled =
        static_cast<std::uint8_t>(255u - t.Multiply(o, static_cast<std::uint8_t>(255 - src[3])));
    for (int c = 0; c < 3; ++c) {
      dst[c] = static_cast<std::uint8_t>(t.Multiply(o, src[c]) + t.Multiply(t_scaled, dst[c]));
    }
  }
}

// Mixes the colours by opacity alone: the source's T plays no part and the destination's T stays.
// With o8 = 51, 200 over 100 gives 40 + 80 = 120.
void MixScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
               const ProductTables& t) {
  const std::uint8_t* take = &t.MultiplyTable()[o8 * 256u];
  const std::uint8_t* keep = &t.MultiplyTable()[(255 - o8) * 256u];
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>(take[src[c]] + keep[dst[c]]);
  }
}

void PremultipliedOverScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                             bool source_t, const ProductTables& t) {
  const auto o = static_cast<std::uint8_t>(o8);
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
    const unsigned t_scaled = 255u - t.Multiply(o, static_cast<std::uint8_t>(255 - src[3]));
    // The test is on the scaled T, so a pixel that is faint enough to round to nothing at this
    // opacity is skipped too. A skipped pixel keeps its old T even when source_t is false.
    if (t_scaled == 255) continue;
    const auto weight = static_cast<std::uint8_t>(t_scaled);
    for (int c = 0; c < 3; ++c) {
      dst[c] = static_cast<std::uint8_t>(t.Multiply(weight, dst[c]) + t.Multiply(o, src[c]));
    }
    // source_t decides whether the result carries the scaled T or 0.
    dst[3] = source_t ? weight : 0;
  }
}

#if defined(__SSE2__)

namespace {

// Unaligned loads and stores, so a row may begin at any address.
__m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// floor(bytes * weight / 256) for 16-bit lanes holding bytes and weights up to 256.
__m128i ScaleLanes(__m128i bytes16, __m128i weight16) {
  // The largest product is 255 * 256 = 65280, which still fits 16 unsigned bits. The shift has to
  // be the logical one, because such a lane would read as negative if signed.
  return _mm_srli_epi16(_mm_mullo_epi16(bytes16, weight16), 8);
}

// Keeps dst where mask lanes are all ones, else takes value.
__m128i Select(__m128i mask, __m128i dst, __m128i value) {
  // The mask works bit by bit, so it can pick whole pixels, as the skip masks do, or just the T
  // bytes, as in MixSimd.
  return _mm_or_si128(_mm_and_si128(mask, dst), _mm_andnot_si128(mask, value));
}

// 16-bit weights for pixels 0-1 (low) and 2-3 (high) from four 8-bit T bytes: each table
// entry already holds its weight once per byte of a pixel.
void AlphaWeights(const std::uint8_t* src, const ProductTables& t, __m128i& low, __m128i& high) {
  const auto& table = t.AlphaTable();
  auto weights = [&](std::size_t pixel) {
    // Loads eight bytes, the four 16-bit weights of one pixel; two of these are then joined into
    // one register.
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[src[pixel * 4 + 3]].data()));
  };
  low = _mm_unpacklo_epi64(weights(0), weights(1));
  high = _mm_unpacklo_epi64(weights(2), weights(3));
}

}  // namespace

// Works like AlphaBlendMmxScalar. Bytes are widened to 16 bits for the product, and the saturating
// add takes the place of Sat.
void AlphaBlendMmxSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                       const ProductTables& t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t_full = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
    const __m128i s = Load(src);
    const __m128i d = Load(dst);
    __m128i w_low, w_high;
    AlphaWeights(src, t, w_low, w_high);
    const __m128i d_low = ScaleLanes(_mm_unpacklo_epi8(d, zero), w_low);
    const __m128i d_high = ScaleLanes(_mm_unpackhi_epi8(d, zero), w_high);
    const __m128i blended = _mm_adds_epu8(s, _mm_packus_epi16(d_low, d_high));
    // Pixels whose T is 255 are skipped.
    const __m128i skip = _mm_cmpeq_epi32(_mm_and_si128(s, t_full), t_full);
    // A skipped pixel is computed along with the others and then replaced by the old destination,
    // which avoids a branch per pixel.
    Store(dst, Select(skip, d, blended));
  }
  // The pointers have moved along with the loop, so the scalar form takes over where it stopped,
  // with at most three pixels left.
  AlphaBlendMmxScalar(dst, src, n - i, t);
}

void MixSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
             const ProductTables& t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i take = _mm_set1_epi16(static_cast<short>(o8));
  const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - o8));
  const __m128i t_lanes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // The two parts of each byte sum to at most 255.
  auto mix = [&](__m128i s16, __m128i d16) {
    // The largest product, 255 * 255 = 65025, fits a 16-bit lane. DivideBy255 has to round as the
    // multiply table does, or the pixels in the tail would differ from those done here.
    return _mm_add_epi16(DivideBy255(_mm_mullo_epi16(s16, take)),
                         DivideBy255(_mm_mullo_epi16(d16, keep)));
  };
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
    const __m128i s = Load(src);
    const __m128i d = Load(dst);
    const __m128i mixed =
        _mm_packus_epi16(mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                         mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
    // T was mixed along with the colours; the T mask throws that away and puts the destination's
    // own T back.
    Store(dst, Select(t_lanes, d, mixed));
  }
  MixScalar(dst, src, n - i, o8, t);
}

namespace {

// Four premultiplied pixels scaled to the opacity whose 16-bit weight is `weight`, and their
// colour bytes laid over d: mul(T', d_c) + c', modulo 256, with the T lanes 0.
struct OverFour {
  // The source pixels with their colours scaled and T' in the T bytes. Callers take the T they
  // write, or the one they test, from here.
  __m128i scaled;
  __m128i colour;
};

// Shared by the premultiplied blend and the alpha fade, which differ only in the T they write and
// the pixels they skip.
OverFour LayOverFour(__m128i s, __m128i d, __m128i weight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t_lanes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // mul(o8, x) of every byte: 255 - mul(o8, 255 - T) is the T lanes inverted on both sides.
  auto scale = [&](__m128i bytes16) { return DivideBy255(_mm_mullo_epi16(bytes16, weight)); };
  // The T' of each of a pair of pixels in all four of its 16-bit lanes.
  auto spread_t = [](__m128i pixels16) {
    // The selector 0xFF copies lane 3, the T of a pixel, to all four lanes of its half of the
    // register.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
  };
  // Inverting a byte gives 255 - T, so colours and T can go through one multiplication. With T =
  // 55 and a weight of 51, 200 scales to 40, and inverting again gives T' = 215.
  const __m128i inverted = _mm_xor_si128(s, t_lanes);
  const __m128i scaled = _mm_xor_si128(_mm_packus_epi16(scale(_mm_unpacklo_epi8(inverted, zero)),
                                                        scale(_mm_unpackhi_epi8(inverted, zero))),
                                       t_lanes);
  const __m128i kept =
      _mm_packus_epi16(DivideBy255(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero),
                                                   spread_t(_mm_unpacklo_epi8(scaled, zero)))),
                       DivideBy255(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero),
                                                   spread_t(_mm_unpackhi_epi8(scaled, zero)))));
  // The byte add wraps just as the scalar cast does. Its T bytes mean nothing, so they are cleared
  // and the caller can put its own in with an OR.
  return {scaled, _mm_andnot_si128(t_lanes, _mm_add_epi8(kept, scaled))};
}

}  // namespace

void PremultipliedOverSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                           bool source_t, const ProductTables& t) {
  const __m128i t_lanes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // With source_t false this mask is empty, so blended pixels end up with T = 0 as in the scalar
  // form.
  const __m128i t_out = source_t ? t_lanes : _mm_setzero_si128();
  const __m128i weight = _mm_set1_epi16(static_cast<short>(o8));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
    const __m128i d = Load(dst);
    const OverFour over = LayOverFour(Load(src), d, weight);
    const __m128i blended = _mm_or_si128(over.colour, _mm_and_si128(over.scaled, t_out));
    // Compares the scaled T, not the source's, to skip exactly the pixels the scalar form skips.
    const __m128i skip = _mm_cmpeq_epi32(_mm_and_si128(over.scaled, t_lanes), t_lanes);
    Store(dst, Select(skip, d, blended));
  }
  PremultipliedOverScalar(dst, src, n - i, o8, source_t, t);
}

void AlphaFadeSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                   const ProductTables& t) {
  const __m128i t_lanes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i weight = _mm_set1_epi16(static_cast<short>(o8));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
    const __m128i s = Load(src);
    const __m128i d = Load(dst);
    const OverFour over = LayOverFour(s, d, weight);
    // The colour part has T = 0, so an OR is enough to carry the destination's T over.
    const __m128i blended = _mm_or_si128(over.colour, _mm_and_si128(d, t_lanes));
    // Here the source's own T decides, matching AlphaFadeScalar.
    const __m128i skip = _mm_cmpeq_epi32(_mm_and_si128(s, t_lanes), t_lanes);
    Store(dst, Select(skip, d, blended));
  }
  AlphaFadeScalar(dst, src, n - i, o8, t);
}

void CrossfadeSse2Simd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned a) {
  const __m128i zero = _mm_setzero_si128();
  // The weights sit in 16-bit lanes because `a` may be 256, which a byte could not hold.
  const __m128i ws = _mm_set1_epi16(static_cast<short>(a));
  const __m128i wd = _mm_set1_epi16(static_cast<short>(256 - a));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
    const __m128i s = Load(src);
    const __m128i d = Load(dst);
    // src * a + dst * (256 - a) is at most 255 * 256: it fits 16 unsigned bits.
    auto mix = [&](__m128i s16, __m128i d16) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, ws), _mm_mullo_epi16(d16, wd)), 8);
    };
    const __m128i low = mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i high = mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    // The lanes are already at most 255 after the shift, so the pack only narrows them and clamps
    // nothing.
    Store(dst, _mm_packus_epi16(low, high));
  }
  CrossfadeSse2Scalar(dst, src, n - i, a);
}

void CrossfadeMmxSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                      const ProductTables& t) {
  const __m128i zero = _mm_setzero_si128();
  // One weight pair serves the whole row, so it is looked up once, before the loop.
  const __m128i ws = _mm_set1_epi16(static_cast<short>(t.Alpha16(static_cast<std::uint8_t>(o8))));
  const __m128i wd =
      _mm_set1_epi16(static_cast<short>(t.Alpha16(static_cast<std::uint8_t>(255 - o8))));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
    const __m128i s = Load(src);
    const __m128i d = Load(dst);
    // Each product is shifted down before the two are added, unlike in CrossfadeSse2Simd. Adding
    // first would round differently from CrossfadeMmxScalar.
    const __m128i s_part = _mm_packus_epi16(ScaleLanes(_mm_unpacklo_epi8(s, zero), ws),
                                            ScaleLanes(_mm_unpackhi_epi8(s, zero), ws));
    const __m128i d_part = _mm_packus_epi16(ScaleLanes(_mm_unpacklo_epi8(d, zero), wd),
                                            ScaleLanes(_mm_unpackhi_epi8(d, zero), wd));
    const __m128i blended = _mm_adds_epu8(s_part, d_part);
    // T is masked out on both sides, so equal colours select the old pixel whole, with its T.
    const __m128i same = _mm_cmpeq_epi32(_mm_and_si128(s, colour), _mm_and_si128(d, colour));
    Store(dst, Select(same, d, blended));
  }
  CrossfadeMmxScalar(dst, src, n - i, o8, t);
}

void BlendConstantSimd(std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
                       unsigned keep, int t_byte, const ProductTables& t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weight = _mm_set1_epi16(static_cast<short>(keep));
  // When T is to be kept the constant adds 0 there; otherwise the value is moved into the top
  // byte, which is the fourth byte in memory.
  const std::uint32_t t_value = t_byte == kKeepT ? 0u : static_cast<std::uint32_t>(t_byte) << 24;
  // add[0] lands in the lowest byte, which comes first in memory on x86, so the order matches the
  // scalar loop's.
  const __m128i colour =
      _mm_set1_epi32(static_cast<int>(add[0] | add[1] << 8 | add[2] << 16 | t_value));
  const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
  // The T lane of the destination where it is kept, else nothing (the T value is in colour).
  const __m128i kept_t = _mm_set1_epi32(t_byte == kKeepT ? static_cast<int>(0xFF000000u) : 0);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 16) {
    const __m128i d = Load(dst);
    const __m128i low = DivideBy255(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), weight));
    const __m128i high = DivideBy255(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), weight));
    // The T byte was scaled with the colours, so it is masked away before the kept T, if any, is
    // put back.
    const __m128i kept = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(low, high), colour_bytes),
                                      _mm_and_si128(d, kept_t));
    // The colour lanes wrap as the scalar bytes do; the T lane adds 0 to one of its sides.
    Store(dst, _mm_add_epi8(kept, colour));
  }
  BlendConstantScalar(dst, n - i, add, keep, t_byte, t);
}

#else

// Without SSE2 the same names exist and run the scalar form over the whole row, so callers need no
// test of their own.
void BlendConstantSimd(std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
                       unsigned keep, int t_byte, const ProductTables& t) {
  BlendConstantScalar(dst, n, add, keep, t_byte, t);
}
void AlphaBlendMmxSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
                       const ProductTables& t) {
  AlphaBlendMmxScalar(dst, src, n, t);
}
void PremultipliedOverSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                           bool source_t, const ProductTables& t) {
  PremultipliedOverScalar(dst, src, n, o8, source_t, t);
}
void MixSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
             const ProductTables& t) {
  MixScalar(dst, src, n, o8, t);
}
void AlphaFadeSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                   const ProductTables& t) {
  AlphaFadeScalar(dst, src, n, o8, t);
}
void CrossfadeSse2Simd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned a) {
  CrossfadeSse2Scalar(dst, src, n, a);
}
void CrossfadeMmxSimd(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, unsigned o8,
                      const ProductTables& t) {
  CrossfadeMmxScalar(dst, src, n, o8, t);
}

#endif

}  // namespace blend
