// Free-standing images: creation, copies, row transfer, bounding box, BMP files and
// blending.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/image.h"

namespace {

// Returns a copy, so the bytes can still be compared after the image has changed.
std::vector<uint8_t> BytesOf(const TImage& image) {
  return {image.Bytes().begin(), image.Bytes().end()};
}

// Works down from the highest byte, so the first byte ends up lowest: 4E 00 00 00 gives 78. The
// result has room for a size of up to 4.
uint32_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<size_t>(i)];
  return value;
}

// x and y must lie inside the image, as nothing is checked here. The bytes are written in stored
// order, B, G, R, A.
void SetPixel(TImage& image, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  uint8_t* p =
      image.GetPixelData() +
      (static_cast<size_t>(y) * static_cast<size_t>(image.GetWidth()) + static_cast<size_t>(x)) * 4;
  p[0] = b, p[1] = g, p[2] = r, p[3] = a;
}

TEST(Image, CreateFillsOpaqueBlackOrTheGivenValue) {
  TImage image;
  ASSERT_TRUE(image.Create(2, 1));
  EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(image.ChannelsFor(0), 3);
  EXPECT_EQ(image.ChannelsFor(1), 3);
  EXPECT_EQ(image.ChannelsFor(2), 4);
  // The highest byte of the value becomes the first stored byte, B, and the lowest becomes alpha.
  // Asked with 1, the channel count follows the pixels: 3 for the opaque image above, 4 with alpha
  // 0x80. Asked with 2, it is 4 even for the opaque one.
  ASSERT_TRUE(image.Create(1, 1, 0x11223380u));
  EXPECT_EQ(BytesOf(image), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80}));
  EXPECT_TRUE(image.HasAlpha());
  EXPECT_EQ(image.ChannelsFor(1), 4);
}

TEST(Image, CreateThatCannotAllocateLeavesAnEmptyImage) {
  const struct {
    int32_t width, height;
  } cases[] = {{0, 5}, {5, 0}, {-1, 4}, {0x7FFFFFFF, 0x7FFFFFFF}, {65536, 65536}};
  for (const auto& c : cases) {
    TImage image;
    // The image starts with 3 x 3 pixels to show that a failed Create drops the old contents
    // instead of keeping them. 65536 x 65536 is 2^32 pixels, a product that would wrap to 0 in 32
    // bits.
    ASSERT_TRUE(image.Create(3, 3));
    EXPECT_FALSE(image.Create(c.width, c.height));
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.GetPixelData(), nullptr);
  }
}

TEST(Image, CopiesTakePixelsButNotFilters) {
  TImage source;
  ASSERT_TRUE(source.Create(3, 2, 0x01020304u));
  source.SetFilters(0, 1);
  TImage copy;
  copy.SetFilters(2, 3);
  copy.CopyFrom(source);
  EXPECT_EQ(BytesOf(copy), BytesOf(source));
  // 5 and 4 are neither the source's filters (0 and 1) nor the copy's earlier ones (2 and 3): a
  // copy sets both back to these values.
  EXPECT_EQ(copy.GetDownFilter(), 5);
  EXPECT_EQ(copy.GetUpFilter(), 4);
  const TImage constructed(source);
  EXPECT_EQ(BytesOf(constructed), BytesOf(source));
  EXPECT_EQ(constructed.GetDownFilter(), 5);

  // Onto itself: nothing changes, not even the filters.
  source.CopyFrom(source);
  EXPECT_EQ(source.GetWidth(), 3);
  EXPECT_EQ(BytesOf(source), BytesOf(copy));
  // A self-copy that went the usual way would have set this filter back to 5.
  EXPECT_EQ(source.GetDownFilter(), 0);
}

TEST(Image, RowTransferIsArgbAndStopsAtTheEdge) {
  TImage image;
  ASSERT_TRUE(image.Create(10, 2));
  std::vector<uint8_t> in(40);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(image.SetRow(1, in), 10);
  // Row 1 of an image 10 wide starts at byte 10 x 4 = 40. Rows are passed as A, R, G, B and stored
  // as B, G, R, A, so the four bytes of a pixel are reversed.
  EXPECT_EQ(image.GetPixelData()[40], 3);  // B from the fourth byte
  EXPECT_EQ(image.GetPixelData()[43], 0);  // A from the first
  std::vector<uint8_t> out(20, 0xEE);
  // Of the five pixels asked for from column 8, just columns 8 and 9 exist; the buffer after those
  // 8 bytes is not touched.
  EXPECT_EQ(image.GetPixels(8, 1, 5, out), 2);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
            std::vector<uint8_t>(in.begin() + 32, in.end()));
  EXPECT_EQ(out[8], 0xEE);
  EXPECT_EQ(image.SetPixels(9, 0, 3, in), 1);
  EXPECT_EQ(image.GetPixels(0, 2, 1, out), 0) << "row past the bottom";
  EXPECT_EQ(image.GetPixels(10, 0, 1, out), 0) << "column past the edge";
  EXPECT_EQ(image.GetPixels(0, 0, 10, std::span<uint8_t>(out).first(7)), 1) << "short buffer";
  TImage empty;
  EXPECT_EQ(empty.GetPixels(0, 0, 1, out), 0);
  EXPECT_EQ(empty.SetPixels(0, 0, 1, in), 0);
}

TEST(Image, BoundingBox) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> inked;
    TImage::TBox want;
  } cases[] = {
      {"nothing", {}, {0, 0, 0, 0}},
      {"one pixel", {{3, 7}}, {3, 7, 1, 1}},
      {"corners", {{0, 0}, {9, 9}}, {0, 0, 10, 10}},
      {"two", {{2, 5}, {6, 1}}, {2, 1, 5, 5}},
      {"right column", {{9, 4}}, {9, 4, 1, 1}},
  };
  for (const Case& c : cases) {
    TImage image;
    // White with alpha 0 counts as empty, and the ink is black with alpha 1, the smallest above
    // it, so the box goes by alpha and not by colour. In the "two" case x runs from 2 to 6 and y
    // from 1 to 5, which gives 5 x 5.
    ASSERT_TRUE(image.Create(10, 10, 0xFFFFFF00u));
    for (auto [x, y] : c.inked) SetPixel(image, x, y, 0, 0, 0, 1);
    EXPECT_EQ(image.GetBoundingBox(), c.want) << c.name;
  }
  EXPECT_EQ(TImage().GetBoundingBox(), (TImage::TBox{0, 0, 0, 0}));
}

TEST(Image, BmpHeadersStrideAndPadding) {
  // At three channels these widths give rows of 3, 6, 9, 12 and 15 bytes, which covers padding of
  // 1, 2, 3 and 0 bytes.
  for (int32_t width = 1; width <= 5; ++width) {
    for (bool alpha : {false, true}) {
      TImage image;
      ASSERT_TRUE(image.Create(width, 2));
      for (int32_t x = 0; x < width; ++x) {
        SetPixel(image, x, 0, uint8_t(x), uint8_t(10 + x), uint8_t(20 + x), 255);
        SetPixel(image, x, 1, uint8_t(100 + x), uint8_t(110 + x), uint8_t(120 + x), 255);
      }
      // A single pixel below full alpha is enough to turn the whole file to 32 bits.
      if (alpha) SetPixel(image, 0, 1, 100, 110, 120, 128);
      const int channels = alpha ? 4 : 3;
      const size_t stride = (static_cast<size_t>(channels * width) + 3) / 4 * 4;
      const size_t size = 54 + 2 * stride;
      ASSERT_EQ(image.GetBmpSize(true), size);
      std::vector<uint8_t> out(size + 3, 0xEE);
      ASSERT_EQ(image.WriteBmp(out, true), size);
      EXPECT_EQ(out[0], 'B');
      EXPECT_EQ(out[1], 'M');
      // A file header of 14 bytes and an info header of 40 put the first pixel at 54. The positive
      // height of 2 is what tells a reader that the rows are stored from the bottom up.
      const struct {
        size_t at;
        int size;
        uint32_t value;
      } fields[] = {{2, 4, uint32_t(size)},
                    {6, 4, 0},
                    {10, 4, 54},
                    {14, 4, 40},
                    {18, 4, uint32_t(width)},
                    {22, 4, 2},
                    {26, 2, 1},
                    {28, 2, uint32_t(8 * channels)},
                    {30, 4, 0},
                    {34, 4, uint32_t(2 * stride)},
                    {38, 4, 0},
                    {42, 4, 0},
                    {46, 4, 0},
                    {50, 4, 0}};
      for (const auto& f : fields) EXPECT_EQ(LittleEndian(out, f.at, f.size), f.value) << f.at;
      for (int32_t row = 0; row < 2; ++row) {
        const size_t start = 54 + static_cast<size_t>(row) * stride;
        const int32_t y = 1 - row;  // bottom row first
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = image.GetPixelData() + (static_cast<size_t>(y * width + x)) * 4;
          for (int c = 0; c < channels; ++c) {
            EXPECT_EQ(out[start + static_cast<size_t>(x * channels + c)], p[c]);
          }
        }
        for (size_t pad = static_cast<size_t>(channels * width); pad < stride; ++pad) {
          EXPECT_EQ(out[start + pad], 0) << "padding, width " << width;
        }
      }
      EXPECT_EQ(out[size], 0xEE) << "nothing past the file";
      std::vector<uint8_t> small(size - 1);
      // One byte too few already gives 0; the file is not cut to fit.
      EXPECT_EQ(image.WriteBmp(small, true), 0u);
    }
  }
}

TEST(Image, BmpOfThreeByTwoWithoutAlpha) {
  TImage image;
  ASSERT_TRUE(image.Create(3, 2, 0x01020380u));
  // With false the file has three channels even though the image's alpha is 0x80. A row is 9
  // colour bytes and 3 of padding, so the size is 54 + 2 x 12 = 78. The colours go out as stored,
  // not scaled by alpha.
  EXPECT_EQ(image.GetBmpSize(false), 78u);
  std::vector<uint8_t> out(78);
  ASSERT_EQ(image.WriteBmp(out, false), 78u);
  EXPECT_EQ(LittleEndian(out, 2, 4), 78u);
  EXPECT_EQ(LittleEndian(out, 28, 2), 24u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 54, out.begin() + 66),
            (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 0}));
}

struct CompositeCase {
  const char* name;
  TImageBlend mode;
  std::array<uint8_t, 4> dst, src, want;  // B, G, R, A
};

TEST(Image, CompositeByBlendMode) {
  // Results are cut down, not rounded. Normal half: 200 x 128 / 255 + 100 x 127 / 255 = 150.2
  // gives 150. Half over half: alpha is 128 + 128 x 127 / 255 = 191.75, so 191, and white becomes
  // 255 x 128 / 191.75, so 170. Screen: 255 - 127 x 127 / 255 = 191.75, so 191. Hard light
  // multiplies for a source of 64 (2 x 64 x 200 / 255 gives 100) and screens for 200.
  const CompositeCase cases[] = {
      {"normal opaque",
       TImageBlend::kNormal,
       {10, 20, 30, 255},
       {200, 100, 50, 255},
       {200, 100, 50, 255}},
      {"normal half",
       TImageBlend::kNormal,
       {100, 100, 100, 255},
       {200, 0, 255, 128},
       {150, 49, 177, 255}},
      {"normal onto transparent",
       TImageBlend::kNormal,
       {9, 9, 9, 0},
       {200, 100, 50, 77},
       {200, 100, 50, 77}},
      {"normal half over half",
       TImageBlend::kNormal,
       {0, 0, 0, 128},
       {255, 255, 255, 128},
       {170, 170, 170, 191}},
      {"transparent source", TImageBlend::kMultiply, {1, 2, 3, 4}, {200, 100, 50, 0}, {1, 2, 3, 4}},
      {"multiply",
       TImageBlend::kMultiply,
       {128, 255, 0, 255},
       {128, 100, 200, 255},
       {64, 100, 0, 255}},
      {"screen",
       TImageBlend::kScreen,
       {128, 0, 255, 255},
       {128, 100, 10, 255},
       {191, 100, 255, 255}},
      {"hard light",
       TImageBlend::kHardLight,
       {200, 100, 0, 255},
       {64, 200, 127, 255},
       {100, 188, 0, 255}},
      {"multiply onto transparent",
       TImageBlend::kMultiply,
       {0, 0, 0, 0},
       {50, 60, 70, 255},
       {50, 60, 70, 255}},
      {"unknown mode is normal",
       static_cast<TImageBlend>(9),
       {10, 20, 30, 255},
       {1, 2, 3, 255},
       {1, 2, 3, 255}},
  };
  for (const CompositeCase& c : cases) {
    TImage dst, src;
    ASSERT_TRUE(dst.Create(1, 1));
    ASSERT_TRUE(src.Create(1, 1));
    std::copy(c.dst.begin(), c.dst.end(), dst.GetPixelData());
    std::copy(c.src.begin(), c.src.end(), src.GetPixelData());
    dst.Composite(0, 0, src, c.mode, 0, 0, 0, 0);
    EXPECT_EQ(BytesOf(dst), std::vector<uint8_t>(c.want.begin(), c.want.end())) << c.name;
  }
}

// Every colour against every destination alpha (and every destination colour against
// every alpha for the transparent source).
TEST(Image, CompositeExactForOpaqueAndTransparentSources) {
  TImage dst, opaque, clear;
  ASSERT_TRUE(dst.Create(256, 256));
  ASSERT_TRUE(opaque.Create(256, 256));
  ASSERT_TRUE(clear.Create(256, 256));
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      SetPixel(dst, i, j, uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x5A), uint8_t(j));
      SetPixel(opaque, i, j, uint8_t(j), uint8_t(i), uint8_t(255 - j), 255);
      SetPixel(clear, i, j, uint8_t(j), uint8_t(i), uint8_t(255 - j), 0);
    }
  }
  // The copy has to be taken before dst is overwritten below. A clear source must change nothing
  // although its own colours differ; an opaque one must replace alpha as well as colour.
  TImage kept = dst;
  kept.Composite(0, 0, clear, TImageBlend::kNormal, 0, 0, 0, 0);
  EXPECT_EQ(BytesOf(kept), BytesOf(dst));
  dst.Composite(0, 0, opaque, TImageBlend::kNormal, 0, 0, 0, 0);
  EXPECT_EQ(BytesOf(dst), BytesOf(opaque));
}

TEST(Image, CompositeClipsToBothImages) {
  TImage dst, src;
  ASSERT_TRUE(dst.Create(4, 3, 0x000000FFu));
  ASSERT_TRUE(src.Create(3, 3, 0xFFFFFFFFu));
  // A marker in column 0, which the source offset of 1 skips: if it were drawn, its 1 would match
  // neither 0 nor 255.
  SetPixel(src, 0, 0, 1, 1, 1, 255);
  dst.Composite(2, 1, src, TImageBlend::kNormal, 1, 0, 0, 0);  // 2 x 3 wanted, 2 x 2 fit
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const uint8_t want = (x >= 2 && y >= 1) ? 255 : 0;
      EXPECT_EQ(dst.GetPixelData()[(y * 4 + x) * 4], want) << x << "," << y;
    }
  }
  const auto before = BytesOf(dst);
  // A destination column of -1 is refused as a whole, though two columns of the source would
  // overlap. In the next two calls source column 5 lies past the width of 3, and row 9 lies below
  // dst.
  dst.Composite(-1, 0, src, TImageBlend::kNormal, 0, 0, 0, 0);
  dst.Composite(0, 0, src, TImageBlend::kNormal, 5, 0, 0, 0);
  dst.Composite(0, 9, src, TImageBlend::kNormal, 0, 0, 0, 0);
  EXPECT_EQ(BytesOf(dst), before);
}

}  // namespace
