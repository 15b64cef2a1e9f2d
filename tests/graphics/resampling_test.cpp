// The resampling filters and how Resize chooses between them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/image.h"
#include "graphics/resampling.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Runs one filter directly through ResampleWith on tightly packed pictures, where the stride,
// counted in pixels, equals the width. The destination starts as 0xEE so that a pixel the filter
// leaves unwritten shows up in the comparison. EXPECT_TRUE is needed here because ASSERT_TRUE only
// works in functions that return void.
Pixels Scaled(int32_t filter, const Pixels& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  Pixels dst(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4, 0xEE);
  EXPECT_TRUE(ResampleWith(filter, {dst, dw, dh, dw}, {src, sw, sh, sw}));
  return dst;
}

Pixels Uniform(int32_t count, std::array<uint8_t, 4> pixel) {
  Pixels out;
  for (int32_t i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

// A given seed yields the same bytes on every platform, as the C++ standard fixes the output of
// mt19937. A number is drawn for the alpha byte even when 255 replaces it, so the colours are the
// same with and without `alpha`.
Pixels Noise(size_t pixels, uint32_t seed, bool alpha) {
  std::mt19937 random(seed);
  Pixels out(pixels * 4);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(random());
    if (i % 4 == 3 && !alpha) out[i] = 255;
  }
  return out;
}

// Both `src` and `want` hold 4 bytes per pixel in the order blue, green, red, alpha, with no
// padding between rows.
struct EdgeCase {
  const char* name;
  int32_t filter;
  int32_t sw, sh;
  Pixels src;
  int32_t dw, dh;
  Pixels want;
};

TEST(Resampling, EdgeCases) {
  const Pixels black_white = {0, 0, 0, 255, 255, 255, 255, 255};
  // Colour is weighted by alpha, so the area result stays pure red although half of it is clear
  // blue. Alpha itself averages to (255 + 0) / 2 = 127.5 and rounds up to 128.
  const Pixels red_and_clear_blue = {0, 0, 255, 255, 255, 0, 0, 0};
  const Pixels two = {1, 2, 3, 255, 9, 8, 7, 255};
  // Area, 3 to 2: a target pixel covers 1.5 source pixels, so (0 + 90 / 2) / 1.5 = 30 and (90 / 2
  // + 255) / 1.5 = 200. Bilinear, 2 to 4: the sample points are -0.25, 0.25, 0.75 and 1.25, and
  // the outer two are held at the edge pixels. Cubic convolution overshoots to 221 on the right;
  // the mirrored value on the left, -21, is held at 0.
  const EdgeCase cases[] = {
      {"area halves black and white to 128", 5, 2, 1, black_white, 1, 1, {128, 128, 128, 255}},
      {"area: a clear pixel lends no colour", 5, 2, 1, red_and_clear_blue, 1, 1, {0, 0, 255, 128}},
      {"area keeps a single span exactly", 5, 1, 1, {7, 8, 9, 10}, 1, 1, {7, 8, 9, 10}},
      {"area, a third and two thirds",
       5,
       3,
       1,
       {0, 0, 0, 255, 90, 90, 90, 255, 255, 255, 255, 255},
       2,
       1,
       {30, 30, 30, 255, 200, 200, 200, 255}},
      {"nearest 2 to 4 takes 0, 0, 1, 1",
       0,
       2,
       1,
       two,
       4,
       1,
       {1, 2, 3, 255, 1, 2, 3, 255, 9, 8, 7, 255, 9, 8, 7, 255}},
      {"bilinear 2 to 4",
       1,
       2,
       1,
       {0, 0, 0, 255, 200, 200, 200, 255},
       4,
       1,
       {0, 0, 0, 255, 50, 50, 50, 255, 150, 150, 150, 255, 200, 200, 200, 255}},
      // Weights worked by hand at offsets 0.25 and 0.75 between the two source columns.
      {"cubic convolution 2 to 4",
       4,
       2,
       1,
       {0, 0, 0, 255, 200, 200, 200, 255},
       4,
       1,
       {0, 0, 0, 255, 45, 45, 45, 255, 155, 155, 155, 255, 221, 221, 221, 255}},
      {"b-spline 2 to 4",
       3,
       2,
       1,
       {0, 0, 0, 255, 200, 200, 200, 255},
       4,
       1,
       {14, 14, 14, 255, 64, 64, 64, 255, 136, 136, 136, 255, 186, 186, 186, 255}},
      {"cubic keeps one colour at the edges", 4, 2, 2, Uniform(4, {40, 50, 60, 70}), 5, 7,
       Uniform(35, {40, 50, 60, 70})},
      {"b-spline keeps one colour", 3, 3, 2, Uniform(6, {1, 200, 3, 255}), 4, 5,
       Uniform(20, {1, 200, 3, 255})},
      // Only inked neighbours lend colour, even with weight 0: the clear pixel takes theirs.
      {"cubic: colour comes from inked pixels",
       4,
       2,
       1,
       {7, 7, 7, 0, 100, 100, 100, 255},
       2,
       1,
       {100, 100, 100, 0, 100, 100, 100, 255}},
      {"cubic: no inked pixel gives black", 4, 1, 1, {7, 8, 9, 0}, 3, 1, Uniform(3, {0, 0, 0, 0})},
      {"box pyramid halves 4 x 2 to 2 x 1",
       2,
       4,
       2,
       {0, 0, 0, 255, 4, 4, 4, 255, 8, 8, 8, 255, 12, 12, 12, 255,
        0, 0, 0, 255, 4, 4, 4, 255, 8, 8, 8, 255, 12, 12, 12, 255},
       2,
       1,
       {2, 2, 2, 255, 10, 10, 10, 255}},
  };
  for (const EdgeCase& c : cases) {
    EXPECT_EQ(Scaled(c.filter, c.src, c.sw, c.sh, c.dw, c.dh), c.want) << c.name;
  }
}

TEST(Resampling, SameSizeKeepsThePicture) {
  const Pixels src = Noise(7 * 5, 3, true);
  for (int32_t filter : {0, 1, 2, 5}) {
    EXPECT_EQ(Scaled(filter, src, 7, 5, 7, 5), src) << "filter " << filter;
  }
  // The cubic filters keep every pixel that is not fully transparent.
  const Pixels cubic = Scaled(4, src, 7, 5, 7, 5);
  for (size_t i = 0; i < src.size(); i += 4) {
    // A fully transparent pixel takes its colour from inked neighbours, as the edge cases show, so
    // its bytes may differ from the source.
    if (src[i + 3] == 0) continue;
    EXPECT_EQ(Pixels(cubic.begin() + long(i), cubic.begin() + long(i) + 4),
              Pixels(src.begin() + long(i), src.begin() + long(i) + 4));
  }
}

TEST(Resampling, RefusesBadSizesAndBuffers) {
  // Sixteen bytes hold exactly 2 x 2 pixels. Each refused call departs from the accepted one at
  // the end in a single respect, so a refusal has just one possible cause.
  Pixels src(16), dst(16);
  EXPECT_FALSE(ResampleWith(6, {dst, 2, 2, 2}, {src, 2, 2, 2})) << "unknown filter";
  EXPECT_FALSE(ResampleWith(5, {dst, 0, 2, 2}, {src, 2, 2, 2}));
  EXPECT_FALSE(ResampleWith(5, {dst, 2, 2, 1}, {src, 2, 2, 2})) << "stride below width";
  // Three rows of 2 pixels need 24 bytes, and `src` has 16.
  EXPECT_FALSE(ResampleWith(5, {dst, 2, 2, 2}, {src, 2, 3, 2})) << "source too small";
  EXPECT_FALSE(ResampleWith(5, {std::span(dst).first(15), 2, 2, 2}, {src, 2, 2, 2}));
  EXPECT_TRUE(ResampleWith(5, {dst, 2, 2, 2}, {src, 2, 2, 2}));
}

TEST(Resampling, StridesAreHonoured) {
  // A 2 x 2 picture inside rows of 3 pixels, to a 1 x 1 inside rows of 2.
  Pixels src = Uniform(6, {0xEE, 0xEE, 0xEE, 0xEE});
  // With a stride of 3 the rows start at pixels 0 and 3, so these four are the picture: 0, 10, 30
  // and 40, with a mean of 20. Pixels 2 and 5 keep 0xEE and would raise the mean if they were read
  // as part of it.
  for (int idx : {0, 1, 3, 4}) {
    for (int c = 0; c < 4; ++c) src[size_t(idx) * 4 + size_t(c)] = c == 3 ? 255 : uint8_t(idx * 10);
  }
  Pixels dst(8, 0x55);
  ASSERT_TRUE(ResampleWith(5, {dst, 1, 1, 2}, {src, 2, 2, 3}));
  EXPECT_EQ(dst, (Pixels{20, 20, 20, 255, 0x55, 0x55, 0x55, 0x55}));
}

TEST(Resampling, MixedDirectionsChangeTheWidthFirst) {
  const Pixels src = Noise(100 * 100, 8, true);
  // When one side grows and the other shrinks, the first filter passed to Resample changes the
  // width and the second then changes the height, whichever of them grows. For 150 x 50 the steps
  // are 100 x 100, 150 x 100, 150 x 50.
  for (auto [dw, dh] : {std::pair{150, 50}, std::pair{50, 150}}) {
    Pixels between(static_cast<size_t>(dw) * 100 * 4);
    ASSERT_TRUE(ResampleWith(5, {between, dw, 100, dw}, {src, 100, 100, 100}));
    Pixels want(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
    ASSERT_TRUE(ResampleWith(4, {want, dw, dh, dw}, {between, dw, 100, dw}));
    Pixels got(want.size());
    ASSERT_TRUE(Resample(5, 4, {got, dw, dh, dw}, {src, 100, 100, 100}));
    EXPECT_EQ(got, want) << dw << " x " << dh;
  }
}

TEST(Resampling, ResizeChoosesByDirectionAndEmptiesOnFailure) {
  TImage image;
  ASSERT_TRUE(image.Create(4, 4));
  const Pixels src = Noise(16, 2, true);
  std::copy(src.begin(), src.end(), image.GetPixelData());
  // Resize works in place, so each case starts from its own copy of the 4 x 4 picture.
  TImage down = image;
  ASSERT_TRUE(down.Resize(2, 2));
  EXPECT_EQ(Pixels(down.Bytes().begin(), down.Bytes().end()), Scaled(5, src, 4, 4, 2, 2));
  TImage up = image;
  ASSERT_TRUE(up.Resize(6, 5));
  EXPECT_EQ(Pixels(up.Bytes().begin(), up.Bytes().end()), Scaled(4, src, 4, 4, 6, 5));
  TImage nearest = image;
  nearest.SetFilters(0, 0);
  ASSERT_TRUE(nearest.Resize(8, 8));
  EXPECT_EQ(Pixels(nearest.Bytes().begin(), nearest.Bytes().end()), Scaled(0, src, 4, 4, 8, 8));
  // This runs on `image` itself and comes last, because a failed Resize leaves no picture to copy
  // from.
  EXPECT_FALSE(image.Resize(0, 3));
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetPixelData(), nullptr);
}

TEST(Resampling, CaptureToThumbnailKeepsTheMeanColour) {
  TImage capture;
  ASSERT_TRUE(capture.Create(1280, 960));
  // The pointer walks the whole buffer without a jump between rows. Only the three colour bytes
  // are written; alpha stays as Create left it, and the check for 255 below depends on that.
  uint8_t* p = capture.GetPixelData();
  double sums[3] = {};
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(x * 255 / 1279);
      p[1] = static_cast<uint8_t>(y * 255 / 959);
      p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
      for (int c = 0; c < 3; ++c) sums[c] += p[c];
    }
  }
  // The ratios, about 8.10 and 8.14, are not whole, so source pixels on a boundary are shared
  // between thumbnail pixels.
  ASSERT_TRUE(capture.Resize(158, 118));
  double thumb[3] = {};
  const auto bytes = capture.Bytes();
  for (size_t i = 0; i < bytes.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) thumb[c] += bytes[i + c];
    EXPECT_EQ(bytes[i + 3], 255);
  }
  for (int c = 0; c < 3; ++c) {
    // Rounding each thumbnail pixel to the nearest whole value can move the mean by half a level
    // at most, which leaves room within the tolerance of 1.
    EXPECT_NEAR(thumb[c] / (158.0 * 118.0), sums[c] / (1280.0 * 960.0), 1.0) << "channel " << c;
  }
}

}  // namespace
