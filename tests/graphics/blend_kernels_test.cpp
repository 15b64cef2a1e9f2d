// The SIMD row kernels equal their scalar formulas on every byte input; the product tables
// hold their formulas.
#include "graphics/blend_kernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const ProductTables& Tables() {
  static const ProductTables tables;
  return tables;
}

TEST(ProductTables, HoldTheirFormulas) {
  const ProductTables& t = Tables();
  EXPECT_EQ(t.Multiply(127, 200), 99);
  EXPECT_EQ(t.Multiply(255, 200), 200);
  EXPECT_EQ(t.Multiply(0, 200), 0);
  EXPECT_EQ(t.Alpha16(0), 0);
  EXPECT_EQ(t.Alpha16(128), 128);
  EXPECT_EQ(t.Alpha16(255), 256);
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(t.MultiplyTable()[a * 256 + i], i * a / 255);
    ASSERT_EQ(
        t.AlphaTable()[a],
        (std::array<std::uint16_t, 4>{
            t.Alpha16(static_cast<std::uint8_t>(a)), t.Alpha16(static_cast<std::uint8_t>(a)),
            t.Alpha16(static_cast<std::uint8_t>(a)), t.Alpha16(static_cast<std::uint8_t>(a))}));
  }
}

// Every (source byte, destination byte) pair, three to a pixel in bytes 0 to 2, with the T
// byte t. When t_pairs is set, byte 3 of each pixel instead meets every pair as well.
struct PairRows {
  std::vector<std::uint8_t> src, dst;
};

PairRows AllPairs(std::uint8_t t, bool t_pairs = false) {
  PairRows rows;
  const std::size_t per_pixel = t_pairs ? 1 : 3;
  const std::size_t pixels = (65536 + per_pixel - 1) / per_pixel;
  // Pixels whose colours are equal, or equal but for one byte, close the rows.
  rows.src.resize((pixels + 1024) * 4);
  rows.dst.resize(rows.src.size());
  std::uint8_t* s = rows.src.data();
  std::uint8_t* d = rows.dst.data();
  for (std::size_t p = 0; p < pixels; ++p, s += 4, d += 4) {
    for (std::size_t lane = 0; lane < 3; ++lane) {
      const std::size_t pair = (p * per_pixel + (t_pairs ? 0 : lane)) & 0xFFFF;
      s[lane] = static_cast<std::uint8_t>(pair >> 8);
      d[lane] = static_cast<std::uint8_t>(pair);
    }
    s[3] = t_pairs ? static_cast<std::uint8_t>(p >> 8) : t;
    d[3] = static_cast<std::uint8_t>(p);
  }
  for (std::size_t k = 0; k < 1024; ++k, s += 4, d += 4) {
    const auto v = static_cast<std::uint8_t>(k);
    s[0] = d[0] = v;
    s[1] = d[1] = static_cast<std::uint8_t>(v * 3);
    s[2] = d[2] = static_cast<std::uint8_t>(v ^ 0x5A);
    if (k >= 256) d[k / 256 - 1] ^= 1;
    s[3] = t;
    d[3] = static_cast<std::uint8_t>(k * 5);
  }
  // One pixel more than a multiple of four, so the tail path runs as well.
  rows.src.insert(rows.src.end(), {1, 2, 3, t});
  rows.dst.insert(rows.dst.end(), {9, 8, 7, 6});
  return rows;
}

template <typename Scalar, typename Simd>
void ExpectSame(const PairRows& rows, Scalar scalar, Simd simd) {
  auto a = rows.dst, b = rows.dst;
  const std::size_t n = rows.src.size() / 4;
  scalar(a.data(), rows.src.data(), n);
  simd(b.data(), rows.src.data(), n);
  ASSERT_EQ(a, b);
}

TEST(BlendKernels, CopyClearingTKeepsColoursAndZeroesEveryTByte) {
  // Five pixels: four through the wide path, one through the tail; in place and into a copy.
  const std::vector<std::uint8_t> source = {1,  2,  3,  4,  5,  6, 7,  255, 9,  10,
                                            11, 12, 13, 14, 15, 0, 17, 18,  19, 200};
  const std::vector<std::uint8_t> expected = {1,  2, 3,  0,  5,  6, 7,  0,  9,  10,
                                              11, 0, 13, 14, 15, 0, 17, 18, 19, 0};
  std::vector<std::uint8_t> copy(source.size(), 0x77);
  blend::CopyClearingT(copy.data(), source.data(), 5);
  EXPECT_EQ(copy, expected);
  std::vector<std::uint8_t> in_place = source;
  blend::CopyClearingT(in_place.data(), in_place.data(), 4);
  EXPECT_EQ(std::vector<std::uint8_t>(in_place.begin(), in_place.begin() + 16),
            std::vector<std::uint8_t>(expected.begin(), expected.begin() + 16));
  EXPECT_EQ(in_place[19], 200) << "the pixel past n is left alone";
}

TEST(BlendKernels, AlphaBlendSimdEqualsItsFormulaForEveryInput) {
  const ProductTables& t = Tables();
  for (unsigned tb = 0; tb < 256; ++tb) {
    const auto rows = AllPairs(static_cast<std::uint8_t>(tb));
    ExpectSame(
        rows, [&](auto* d, auto* s, auto n) { blend::AlphaBlendMmxScalar(d, s, n, t); },
        [&](auto* d, auto* s, auto n) { blend::AlphaBlendMmxSimd(d, s, n, t); });
  }
  // The T byte itself meets every destination T byte.
  const auto rows = AllPairs(0, true);
  ExpectSame(
      rows, [&](auto* d, auto* s, auto n) { blend::AlphaBlendMmxScalar(d, s, n, t); },
      [&](auto* d, auto* s, auto n) { blend::AlphaBlendMmxSimd(d, s, n, t); });
}

TEST(BlendKernels, AlphaBlendFormulaKnownAnswers) {
  // B 100, T 127 over B 200: 100 + floor(200 * floor(127 * 256 / 255) / 256) = 100 + 99.
  std::uint8_t dst[4] = {200, 0, 255, 10};
  const std::uint8_t src[4] = {100, 0, 200, 127};
  blend::AlphaBlendMmxScalar(dst, src, 1, Tables());
  EXPECT_EQ(dst[0], 199);
  EXPECT_EQ(dst[2], 255);  // 200 + 127 saturates
  EXPECT_EQ(dst[3], 127 + 4);
  const std::uint8_t hidden[4] = {1, 2, 3, 255};
  blend::AlphaBlendMmxScalar(dst, hidden, 1, Tables());
  EXPECT_EQ(dst[0], 199);
}

TEST(BlendKernels, CrossfadesSimdEqualTheirFormulasForEveryInput) {
  const ProductTables& t = Tables();
  for (unsigned o = 0; o < 256; ++o) {
    const auto rows = AllPairs(static_cast<std::uint8_t>(o * 7));
    ExpectSame(
        rows, [&](auto* d, auto* s, auto n) { blend::CrossfadeSse2Scalar(d, s, n, o); },
        [&](auto* d, auto* s, auto n) { blend::CrossfadeSse2Simd(d, s, n, o); });
    ExpectSame(
        rows, [&](auto* d, auto* s, auto n) { blend::CrossfadeMmxScalar(d, s, n, o, t); },
        [&](auto* d, auto* s, auto n) { blend::CrossfadeMmxSimd(d, s, n, o, t); });
  }
}

TEST(BlendKernels, CrossfadeFormulaKnownAnswers) {
  std::uint8_t dst[4] = {100, 0, 7, 0};
  const std::uint8_t src[4] = {200, 255, 7, 0};
  blend::CrossfadeSse2Scalar(dst, src, 1, 128);
  EXPECT_EQ(dst[0], 150);
  EXPECT_EQ(dst[1], 127);
  // MMX formula at o8 127: floor(200 * 127 / 256) + floor(150 * 128 / 256) = 99 + 75.
  blend::CrossfadeMmxScalar(dst, src, 1, 127, Tables());
  EXPECT_EQ(dst[0], 174);
  // Equal colours are left alone whatever the T bytes.
  std::uint8_t same[4] = {5, 6, 7, 99};
  const std::uint8_t same_src[4] = {5, 6, 7, 0};
  blend::CrossfadeMmxScalar(same, same_src, 1, 10, Tables());
  EXPECT_EQ(same[3], 99);
}

TEST(BlendKernels, BlendConstantSimdEqualsItsFormulaForEveryInput) {
  const ProductTables& t = Tables();
  // Every destination byte in every lane (the last pixel alone, the tail path), for every
  // weight, with colours whose sums wrap, keeping or setting the T byte.
  std::vector<std::uint8_t> dst(257 * 4);
  for (std::size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<std::uint8_t>(i / 4 + i % 4);
  for (unsigned keep = 0; keep < 256; ++keep) {
    const std::uint8_t add[3] = {static_cast<std::uint8_t>(keep * 7), 17, 255};
    for (int t_byte : {blend::kKeepT, 0, 200}) {
      auto scalar = dst, simd = dst;
      blend::BlendConstantScalar(scalar.data(), 257, add, keep, t_byte, t);
      blend::BlendConstantSimd(simd.data(), 257, add, keep, t_byte, t);
      ASSERT_EQ(scalar, simd) << keep << " " << t_byte;
    }
  }
}

TEST(BlendKernels, BlendConstantFormulaKnownAnswers) {
  // Half of 0x203040 over B 200, G 0, R 255: pre 31 + floor(200 * 128 / 255) = 31 + 100.
  std::uint8_t dst[4] = {200, 0, 255, 9};
  const std::uint8_t pre[3] = {0x40 * 127 / 255, 0x30 * 127 / 255, 0x20 * 127 / 255};
  blend::BlendConstantScalar(dst, 1, pre, 128, 0, Tables());
  EXPECT_EQ(dst[0], 31 + 100);
  EXPECT_EQ(dst[1], 23);
  EXPECT_EQ(dst[2], 15 + 128);
  EXPECT_EQ(dst[3], 0);
  // Kept T; 250 + floor(255 * 255 / 255) wraps to 249.
  const std::uint8_t wrap[3] = {250, 0, 0};
  std::uint8_t more[4] = {255, 1, 2, 77};
  blend::BlendConstantScalar(more, 1, wrap, 255, blend::kKeepT, Tables());
  EXPECT_EQ(more[0], 249);
  EXPECT_EQ(more[3], 77);
}

TEST(BlendKernels, OverPixelEqualsItsFormulaOnEveryBytePair) {
  // The alphas a draw can give (each nibble's at full opacity, the edges, a half) over every
  // (colour byte, destination byte) pair in each lane.
  const auto rows = AllPairs(0, true);
  const std::size_t n = rows.src.size() / 4;
  std::vector<unsigned> alphas = {0, 1, 2, 7, 127, 128, 253, 254};
  for (unsigned nibble = 1; nibble < 16; ++nibble) alphas.push_back(nibble * 16 + 15);
  for (unsigned a : alphas) {
    const blend::OverWeights w = blend::OverWeights::ForAlpha(a);
    auto scalar = rows.dst, simd = rows.dst;
    for (std::size_t i = 0; i < n; ++i) {
      blend::OverPixelScalar(&scalar[i * 4], &rows.src[i * 4], w);
      blend::OverPixel(&simd[i * 4], &rows.src[i * 4], w);
    }
    ASSERT_EQ(scalar, simd) << a;
  }
}

TEST(BlendKernels, OverPixelFormulaKnownAnswers) {
  const std::uint8_t colour[4] = {200, 100, 0, 33};
  // Alpha 0 keeps all four bytes, 255 copies all four.
  std::uint8_t kept[4] = {1, 2, 3, 4};
  blend::OverPixelScalar(kept, colour, blend::OverWeights::ForAlpha(0));
  EXPECT_EQ(std::vector<std::uint8_t>(kept, kept + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  blend::OverPixelScalar(kept, colour, blend::OverWeights::ForAlpha(255));
  EXPECT_EQ(std::vector<std::uint8_t>(kept, kept + 4),
            (std::vector<std::uint8_t>{200, 100, 0, 33}));
  // Alpha 127 over B 100: floor(128 * 100 / 255) + floor(127 * 200 / 255) = 50 + 99; T kept.
  std::uint8_t mixed[4] = {100, 255, 255, 9};
  blend::OverPixelScalar(mixed, colour, blend::OverWeights::ForAlpha(127));
  EXPECT_EQ(mixed[0], 149);
  EXPECT_EQ(mixed[1], 128 + 49);
  EXPECT_EQ(mixed[2], 128);
  EXPECT_EQ(mixed[3], 9);
}

TEST(BlendKernels, PremultipliedOverSimdEqualsItsFormulaOnEveryBytePair) {
  const ProductTables& t = Tables();
  // Each source T against every (colour, destination) pair, with colours past what the T
  // allows so that the sums wrap; then the T byte itself against every pair.
  for (unsigned o8 : {255u, 127u, 1u}) {
    for (bool source_t : {true, false}) {
      for (unsigned tb = 0; tb < 256; tb += 7) {
        const auto rows = AllPairs(static_cast<std::uint8_t>(tb));
        ExpectSame(
            rows,
            [&](auto* d, auto* s, auto n) {
              blend::PremultipliedOverScalar(d, s, n, o8, source_t, t);
            },
            [&](auto* d, auto* s, auto n) {
              blend::PremultipliedOverSimd(d, s, n, o8, source_t, t);
            });
      }
      ExpectSame(
          AllPairs(0, true),
          [&](auto* d, auto* s, auto n) {
            blend::PremultipliedOverScalar(d, s, n, o8, source_t, t);
          },
          [&](auto* d, auto* s, auto n) {
            blend::PremultipliedOverSimd(d, s, n, o8, source_t, t);
          });
    }
  }
}

TEST(BlendKernels, PremultipliedOverFormulaKnownAnswers) {
  const ProductTables& t = Tables();
  // Full opacity, T 100: 40 + floor(100 * 200 / 255) = 40 + 78; the T byte the source's.
  std::uint8_t dst[4] = {200, 10, 250, 7};
  const std::uint8_t src[4] = {40, 0, 250, 100};
  blend::PremultipliedOverScalar(dst, src, 1, 255, true, t);
  EXPECT_EQ(dst[0], 118);
  EXPECT_EQ(dst[1], 3);
  EXPECT_EQ(dst[2], (250 + 98) % 256) << "the colour sum wraps";
  EXPECT_EQ(dst[3], 100);
  // Half opacity (o8 127): T' = 255 - floor(127 * 155 / 255) = 178, colour floor(127 * 40 /
  // 255) = 19; 19 + floor(178 * 200 / 255) = 19 + 139; the T byte 0.
  std::uint8_t half[4] = {200, 0, 0, 7};
  blend::PremultipliedOverScalar(half, src, 1, 127, false, t);
  EXPECT_EQ(half[0], 158);
  EXPECT_EQ(half[3], 0);
  // T 255 leaves the pixel alone.
  std::uint8_t hidden[4] = {1, 2, 3, 4};
  const std::uint8_t clear[4] = {90, 90, 90, 255};
  blend::PremultipliedOverScalar(hidden, clear, 1, 255, true, t);
  EXPECT_EQ(std::vector<std::uint8_t>(hidden, hidden + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(BlendKernels, MixSimdEqualsItsFormulaOnEveryBytePair) {
  const ProductTables& t = Tables();
  const auto rows = AllPairs(0, true);
  for (unsigned o8 = 0; o8 < 256; o8 += 3) {
    ExpectSame(
        rows, [&](auto* d, auto* s, auto n) { blend::MixScalar(d, s, n, o8, t); },
        [&](auto* d, auto* s, auto n) { blend::MixSimd(d, s, n, o8, t); });
  }
}

TEST(BlendKernels, MixFormulaKnownAnswers) {
  // o8 127: floor(127 * 200 / 255) + floor(128 * 100 / 255) = 99 + 50; the T byte stays.
  std::uint8_t dst[4] = {100, 0, 255, 61};
  const std::uint8_t src[4] = {200, 255, 0, 3};
  blend::MixScalar(dst, src, 1, 127, Tables());
  EXPECT_EQ(dst[0], 149);
  EXPECT_EQ(dst[1], 127);
  EXPECT_EQ(dst[2], 128);
  EXPECT_EQ(dst[3], 61);
}

TEST(BlendKernels, AlphaFadeSimdEqualsItsFormulaOnEveryBytePair) {
  const ProductTables& t = Tables();
  for (unsigned o8 : {254u, 127u, 1u, 0u}) {
    for (unsigned tb = 0; tb < 256; tb += 7) {
      ExpectSame(
          AllPairs(static_cast<std::uint8_t>(tb)),
          [&](auto* d, auto* s, auto n) { blend::AlphaFadeScalar(d, s, n, o8, t); },
          [&](auto* d, auto* s, auto n) { blend::AlphaFadeSimd(d, s, n, o8, t); });
    }
    ExpectSame(
        AllPairs(0, true),
        [&](auto* d, auto* s, auto n) { blend::AlphaFadeScalar(d, s, n, o8, t); },
        [&](auto* d, auto* s, auto n) { blend::AlphaFadeSimd(d, s, n, o8, t); });
  }
}

TEST(BlendKernels, AlphaFadeFormulaKnownAnswers) {
  // o8 127, T 155: T' = 255 - floor(127 * 100 / 255) = 206; floor(127 * 40 / 255) +
  // floor(206 * 200 / 255) = 19 + 161; the T byte stays.
  std::uint8_t dst[4] = {200, 0, 0, 61};
  const std::uint8_t src[4] = {40, 0, 0, 155};
  blend::AlphaFadeScalar(dst, src, 1, 127, Tables());
  EXPECT_EQ(dst[0], 180);
  EXPECT_EQ(dst[3], 61);
  // A source T of 255 leaves the pixel alone, even with a colour.
  const std::uint8_t clear[4] = {90, 90, 90, 255};
  blend::AlphaFadeScalar(dst, clear, 1, 127, Tables());
  EXPECT_EQ(dst[0], 180);
}

}  // namespace
