// Image slots: clipping, coverage answers and the loads from memory.
#include "graphics/image_slot.h"

#include <gtest/gtest.h>

#include "graphics/image.h"
#include "graphics/sg_fixture.h"
#include "tools/sg_writer.h"

namespace {

using sg_test::PlainContext;

// A slot with one opaque 10 x 5 frame stored at (3, 2) of a 20 x 12 picture.
void LoadOffsetFrame(TImageSlot& slot, int type = 0, bool alpha = false,
                     const tools::SgPicture* picture = nullptr) {
  const auto fallback = sg_test::PatternPicture(10, 5, alpha);
  const tools::SgPicture& p = picture != nullptr ? *picture : fallback;
  // The stored frame sits at (3, 2). Its width and height follow the picture given, while the full
  // size stays 20 x 12 even for the larger 40 x 20 picture.
  tools::SgRgbFields f;
  f.storage_type = static_cast<std::uint16_t>(type);
  f.full_width = 20;
  f.full_height = 12;
  f.x = 3;
  f.y = 2;
  f.width = static_cast<std::uint16_t>(p.width);
  f.height = static_cast<std::uint16_t>(p.height);
  f.bits_per_pixel = alpha ? 32 : 24;
  tools::SgFileWriter writer;
  writer.AddRgbFrame(f, *tools::EncodeSgPayload(type, alpha, p));
  slot.LoadSg(PlainContext(), writer.Finish());
}

TEST(ImageSlot, ClipTable) {
  TImageSlot slot;
  LoadOffsetFrame(slot);
  struct Case {
    const char* name;
    ClipRect in;
    int screen_w, screen_h;
    bool visible;
    ClipRect out;
  };
  // Going in, sx and sy count from the whole picture, and a zero w or h asks for all there is;
  // coming out, they count from the stored rectangle, so source (5, 3) becomes (2, 1). A
  // destination of (-4, -1) moves the source on by (4, 1) and leaves 10 - 4 = 6 by 5 - 1 = 4. The
  // screen edge leaves 640 - 636 = 4 by 480 - 478 = 2.
  const Case cases[] = {
      {"whole picture from the origin", {0, 0, 0, 0, 0, 0}, 640, 480, true, {3, 2, 0, 0, 10, 5}},
      {"inside the stored rectangle", {100, 50, 5, 3, 4, 2}, 640, 480, true, {100, 50, 2, 1, 4, 2}},
      {"left of the stored rectangle", {0, 0, 0, 0, 3, 0}, 640, 480, false, {3, 2, 0, 0, 0, 5}},
      {"negative destination", {-4, -1, 3, 2, 0, 0}, 640, 480, true, {0, 0, 4, 1, 6, 4}},
      {"cut by the screen edge", {636, 478, 3, 2, 0, 0}, 640, 480, true, {636, 478, 0, 0, 4, 2}},
      {"source past the stored rectangle",
       {0, 0, 13, 2, 5, 5},
       640,
       480,
       false,
       {0, 0, 10, 0, -5, 5}},
      {"far outside the screen",
       {2000000000, 0, 3, 2, 0, 0},
       640,
       480,
       false,
       {2000000000, 0, 0, 0, -1999999360, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipRect rect = c.in;
    EXPECT_EQ(slot.Clip(rect, c.screen_w, c.screen_h), c.visible);
    // When Clip answers false the rectangle is not compared, so the out values of those rows bind
    // nothing.
    if (c.visible) {
      EXPECT_EQ(rect.dx, c.out.dx);
      EXPECT_EQ(rect.dy, c.out.dy);
      EXPECT_EQ(rect.sx, c.out.sx);
      EXPECT_EQ(rect.sy, c.out.sy);
      EXPECT_EQ(rect.w, c.out.w);
      EXPECT_EQ(rect.h, c.out.h);
    }
  }
}

TEST(ImageSlot, CoverageOfOpaqueAndPlainFrames) {
  TImageSlot opaque;
  LoadOffsetFrame(opaque);
  // A frame without alpha has an empty coverage list, and with pixels present that stands for
  // opaque everywhere.
  EXPECT_TRUE(opaque.GetFrame(0).coverage.empty());
  EXPECT_TRUE(opaque.IsOpaque(0, 0, 10, 5));
  EXPECT_FALSE(opaque.IsTransparent(0, 0, 10, 5));

  TImageSlot plain_alpha;
  LoadOffsetFrame(plain_alpha, 0, true);
  // The 10 x 5 frame fits in one 16 x 16 block. A mixed block answers no to both questions, even
  // for a single pixel.
  EXPECT_EQ(plain_alpha.GetFrame(0).coverage, std::vector<std::uint8_t>{BlockMixed});
  EXPECT_FALSE(plain_alpha.IsOpaque(0, 0, 1, 1));
  EXPECT_FALSE(plain_alpha.IsTransparent(0, 0, 1, 1));
}

// 40 x 20: blocks (0,0) opaque, (1,0) transparent, (2,0) mixed; row 1 (4 rows high) opaque.
tools::SgPicture BlockPicture() {
  tools::SgPicture p = sg_test::PatternPicture(40, 20, false);
  // Alpha goes to 0 in columns 16 to 31, a whole block, and in column 39 alone of the block after
  // it, since one column is enough to make that one mixed. Rows 16 to 19 keep the pattern's alpha.
  for (int y = 0; y < 16; ++y) {
    for (int x = 16; x < 40; ++x)
      p.bgra[(static_cast<std::size_t>(y) * 40 + x) * 4 + 3] = x < 32 || x == 39 ? 0 : 255;
  }
  return p;
}

TEST(ImageSlot, KeptFormsGetExactCoverage) {
  const auto picture = BlockPicture();
  for (int type : {2, 3}) {
    SCOPED_TRACE(type);
    TImageSlot slot;
    LoadOffsetFrame(slot, type, true, &picture);
    // Blocks go row by row: 40 pixels need three across and 20 need two down, the last ones cut
    // short.
    EXPECT_EQ(slot.GetFrame(0).coverage,
              (std::vector<std::uint8_t>{BlockOpaque, BlockTransparent, BlockMixed, BlockOpaque,
                                         BlockOpaque, BlockOpaque}));
    EXPECT_TRUE(slot.IsOpaque(0, 0, 16, 20));
    // The 17th column reaches the transparent block (1,0), just as the 17th row further down
    // reaches an opaque one. These rectangles count from the stored frame, not from its offset of
    // (3, 2).
    EXPECT_FALSE(slot.IsOpaque(0, 0, 17, 20));
    EXPECT_TRUE(slot.IsTransparent(16, 0, 16, 16));
    EXPECT_FALSE(slot.IsTransparent(16, 0, 16, 17));
  }
}

TEST(ImageSlot, LoadFromPixelsMakesAnOpaqueCapture) {
  std::vector<std::uint8_t> pixels(5 * 3 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 11 + 1);
  for (bool alpha : {false, true}) {
    TImageSlot slot;
    slot.LoadFromPixels(PlainContext(), 5, 3, pixels, alpha);
    ASSERT_EQ(slot.FrameCount(), 1);
    const TFrame& f = slot.GetFrame(0);
    // The capture is the whole picture, so that its size can be asked for.
    EXPECT_EQ(f.full_width, 5);
    EXPECT_EQ(f.full_height, 3);
    EXPECT_EQ(f.has_alpha, alpha);
    // The fourth byte is stored as 0, which means full opacity in this form, whatever came in. The
    // alpha flag changes has_alpha and the coverage but none of the bytes.
    for (std::size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(f.data[i], i % 4 == 3 ? 0 : pixels[i]);
    EXPECT_EQ(f.coverage,
              alpha ? std::vector<std::uint8_t>{BlockMixed} : std::vector<std::uint8_t>{});
  }
  // 5 x 4 pixels need 80 bytes and the buffer has 60, so no frame is made.
  TImageSlot short_input;
  short_input.LoadFromPixels(PlainContext(), 5, 4, pixels, false);
  EXPECT_FALSE(short_input.HasFrames());
}

TEST(ImageSlot, MissingFramesAreTheEmptyFrame) {
  TImageSlot slot;
  LoadOffsetFrame(slot);
  EXPECT_EQ(slot.GetFrame(1).width, 0);
  EXPECT_EQ(slot.GetFrame(1).height, 0);
  EXPECT_EQ(slot.GetFrame(-1).width, 0);
  slot.Release();
  EXPECT_FALSE(slot.HasFrames());
  ClipRect rect;
  EXPECT_FALSE(slot.Clip(rect, 640, 480));
}

TEST(ImageSlot, HuffmanFramesWithAlphaAreUnsupported) {
  tools::SgRgbFields f;
  f.storage_type = 4;
  f.full_width = f.width = 4;
  f.full_height = f.height = 2;
  f.bits_per_pixel = 32;
  tools::SgFileWriter writer;
  writer.AddRgbFrame(f, *tools::EncodeSgPayload(4, false, sg_test::PatternPicture(4, 2, false)));
  TImageSlot slot;
  slot.LoadSg(PlainContext(), writer.Finish());
  // The frame stays in the count although it has no pixels, so a count above zero does not mean
  // there is something to draw; HasPixels tells that.
  ASSERT_EQ(slot.FrameCount(), 1);
  EXPECT_FALSE(slot.GetFrame(0).HasPixels());
  EXPECT_FALSE(slot.IsOpaque(0, 0, 4, 2));
}

}  // namespace

namespace {

TImage ImageOf(int w, int h, std::uint32_t value) {
  TImage image;
  image.Create(w, h, value);
  return image;
}

TEST(ImageSlot, LoadFromImageKeepsTheVisibleBox) {
  TImageSlot slot;
  slot.LoadFromImage(PlainContext(), ImageOf(6, 4, 0x11223300u));
  // The low byte of the value is the alpha, here 0, so there is no visible box and no frame,
  // whatever the colour.
  EXPECT_FALSE(slot.HasFrames());

  TImage dot = ImageOf(6, 4, 0x11223300u);
  std::uint8_t* p = dot.GetPixelData() + (2 * 6 + 4) * 4;
  p[0] = 200;
  p[1] = 100;
  p[2] = 50;
  p[3] = 128;
  slot.LoadFromImage(PlainContext(), dot);
  ASSERT_EQ(slot.FrameCount(), 1);
  const TFrame& f = slot.GetFrame(0);
  EXPECT_EQ((std::vector<int>{f.x, f.y, f.width, f.height, f.full_width, f.full_height}),
            (std::vector<int>{4, 2, 1, 1, 6, 4}));
  EXPECT_TRUE(f.has_alpha);
  // Colours are multiplied by alpha and cut down: 200 x 128 / 255 = 100.4 gives 100, and the
  // others give 50 and 25. The last byte is the inverse of alpha, 255 - 128 = 127.
  EXPECT_EQ(f.data, (std::vector<std::uint8_t>{100, 50, 25, 127}));
  EXPECT_EQ(f.coverage, std::vector<std::uint8_t>{BlockMixed});

  slot.LoadFromImage(PlainContext(), ImageOf(3, 2, 0x0A0B0CFFu));
  EXPECT_FALSE(slot.HasAlpha());
  EXPECT_TRUE(slot.GetFrame(0).coverage.empty());
}

TEST(ImageSlot, ExportPlacesTheFrameAtItsOffsetOverTransparency) {
  TImageSlot slot;
  LoadOffsetFrame(slot, 3, false);
  TImage image;
  EXPECT_FALSE(slot.ExportTo(image));  // still in its kept form
  slot.Unpack(0);
  ASSERT_TRUE(slot.ExportTo(image));
  // The image reaches to the far corner of the stored frame, 3 + 10 by 2 + 5, not to the full 20 x
  // 12.
  ASSERT_EQ(image.GetWidth(), 13);
  ASSERT_EQ(image.GetHeight(), 7);
  const auto expected = sg_test::ExpectedBgrt(sg_test::PatternPicture(10, 5, false), false);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      const std::uint8_t* px = image.GetPixelData() + (y * 13 + x) * 4;
      if (x < 3 || y < 2) {
        ASSERT_EQ(px[0] | px[1] | px[2] | px[3], 0) << x << "," << y;
      } else {
        const std::uint8_t* want = &expected[((y - 2) * 10 + (x - 3)) * 4];
        ASSERT_EQ(std::vector<std::uint8_t>(px, px + 4),
                  (std::vector<std::uint8_t>{want[0], want[1], want[2], 255}));
      }
    }
  }
  TImageSlot empty;
  EXPECT_FALSE(empty.ExportTo(image));
  // The failed export left the image from the one before as it was.
  EXPECT_EQ(image.GetWidth(), 13);
}

}  // namespace
