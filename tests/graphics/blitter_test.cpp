// The blitter: the arithmetic of each path, the choice of path by processor flags, and what
// it must never write.
#include "graphics/blitter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/sg_fixture.h"
#include "tools/sg_writer.h"

namespace {

// Each context is built once, on first use, and shared by the slots that are loaded with it. Flags
// other than 0 and CpuMmx all get the last context, so CpuMmx | CpuSse2, as one test below passes,
// runs with CpuSse set too.
const TBlitContext& Context(std::uint16_t flags) {
  static const TBlitContext plain = TBlitContext::Create(0);
  static const TBlitContext mmx = TBlitContext::Create(CpuMmx);
  static const TBlitContext sse2 = TBlitContext::Create(CpuMmx | CpuSse | CpuSse2);
  return flags == 0 ? plain : flags == CpuMmx ? mmx : sse2;
}

// A slot of one w x h frame of the given straight pixels in storage `type`.
void LoadPicture(TImageSlot& slot, const tools::SgPicture& picture, int type, bool alpha,
                 std::uint16_t flags = 0) {
  // The writer's result is dereferenced at once, so a caller may ask only for a form the writer
  // can encode; the loop over the storage types below leaves out type 4 with alpha.
  slot.LoadSg(Context(flags), *tools::WriteSgFile(type, alpha, picture));
}

tools::SgPicture OnePixel(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  return {1, 1, {b, g, r, a}};
}

// Draws a 1 x 1 slot over one destination pixel and returns it.
std::vector<std::uint8_t> DrawOver(TImageSlot& slot, std::vector<std::uint8_t> dst, float opacity,
                                   int mode = BlendNormal) {
  // A width and height of 0 draw up to the frame's edge. `dst` is the function's own copy, so a
  // caller can compare the result with the bytes it passed in.
  Blit(slot, {dst, 1, 1}, 0, 0, 0, 0, 0, 0, opacity, mode);
  return dst;
}

TEST(Blitter, OpacityIsClampedAndZeroDrawsNothing) {
  TImageSlot slot;
  LoadPicture(slot, OnePixel(10, 20, 30, 255), 0, false);
  const std::vector<std::uint8_t> dst = {100, 100, 100, 0};
  EXPECT_EQ(DrawOver(slot, dst, 1.5f), (std::vector<std::uint8_t>{10, 20, 30, 0}));
  EXPECT_EQ(DrawOver(slot, dst, -0.2f), dst);
  EXPECT_EQ(DrawOver(slot, dst, 0.0f), dst);
  // NaN fails every ordered comparison, so a clamp made of comparisons alone could let it through;
  // it has to end like opacity 0, with the destination unchanged.
  EXPECT_EQ(DrawOver(slot, dst, std::nanf("")), dst);
}

TEST(Blitter, PlainFrameWithAlphaAtFullOpacity) {
  for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{CpuMmx}}) {
    SCOPED_TRACE(flags);
    TImageSlot hidden, solid, half;
    LoadPicture(hidden, OnePixel(9, 9, 9, 0), 0, true, flags);
    LoadPicture(solid, OnePixel(1, 2, 3, 255), 0, true, flags);
    // Straight B 200 at alpha 128 is stored as B 100, T 127.
    LoadPicture(half, OnePixel(200, 0, 0, 128), 0, true, flags);
    const std::vector<std::uint8_t> dst = {200, 50, 60, 0};
    EXPECT_EQ(DrawOver(hidden, dst, 1.0f), dst);
    EXPECT_EQ(DrawOver(solid, dst, 1.0f), (std::vector<std::uint8_t>{1, 2, 3, 0}));
    // The destination keeps 127 / 255 of its 200, cut to 99, and the stored 100 is added to it.
    // Scaling by 127 / 256 also cuts to 99, so one expected value serves both paths.
    EXPECT_EQ(DrawOver(half, dst, 1.0f)[0], 199);
    // Add: B 100 + 200 saturates; the T byte is the source's.
    const auto added = DrawOver(half, dst, 1.0f, BlendAdd);
    EXPECT_EQ(added[0], 255);
    EXPECT_EQ(added[1], 50);
    EXPECT_EQ(added[3], 127);
  }
}

TEST(Blitter, AddDoublesAnEqualPixel) {
  TImageSlot slot;
  LoadPicture(slot, OnePixel(100, 200, 7, 255), 0, false);
  // Blue doubles to 200, green would be 400 and stops at 255 instead of wrapping to 144, and red
  // doubles to 14.
  EXPECT_EQ(DrawOver(slot, {100, 200, 7, 0}, 1.0f, BlendAdd),
            (std::vector<std::uint8_t>{200, 255, 14, 0}));
  // At half opacity the source weight is 127: 100 * 127 / 255 is 49.8, cut to 49 before it is
  // added.
  EXPECT_EQ(DrawOver(slot, {100, 200, 7, 0}, 0.5f, BlendAdd)[0], 100 + 49);
}

TEST(Blitter, CrossfadeByProcessorPath) {
  // src 200, dst 100 at opacity 0.5: o256 128, o8 127.
  struct Case {
    std::uint16_t flags;
    std::uint8_t expected;
  };
  // The SSE2 path adds both products before one division: (25600 + 12800) / 256 = 150. The other
  // two cut each product on its own, 99 + 50 = 149. The difference of one shows whether SSE2 was
  // chosen; MMX and the plain path give the same value here.
  const Case cases[] = {
      {CpuMmx | CpuSse | CpuSse2, (200 * 128 + 100 * 128) / 256},
      {CpuMmx,
       (200 * 127 / 255 * 0) + (200 * (127 * 256 / 255) / 256) + (100 * (128 * 256 / 255) / 256)},
      {0, 200 * 127 / 255 + 100 * 128 / 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TImageSlot slot;
    // Four pixels and one: the vector step and the tail.
    tools::SgPicture picture{5, 1, {}};
    for (int i = 0; i < 5; ++i) picture.bgra.insert(picture.bgra.end(), {200, 200, 200, 255});
    LoadPicture(slot, picture, 0, false, c.flags);
    std::vector<std::uint8_t> dst(5 * 4, 100);
    Blit(slot, {dst, 5, 1}, 0, 0, 0, 0, 0, 0, 0.5f, BlendNormal);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i * 4], c.expected) << i;
  }
}

TEST(Blitter, PaletteRleEntersALiteralInTheMiddle) {
  // Eight different pixels with alternating alpha nibbles: one literal unit of 8.
  tools::SgPicture picture{8, 1, {}};
  // Every alpha is 16 * n + 15 for a nibble n (47 is nibble 2), so it comes back unchanged from
  // 4-bit storage and the expected values need no rounding.
  const std::uint8_t alphas[] = {255, 31, 143, 255, 79, 255, 47, 255};
  for (int i = 0; i < 8; ++i) {
    picture.bgra.insert(picture.bgra.end(),
                        {static_cast<std::uint8_t>(i * 30), 77, 200, alphas[i]});
  }
  TImageSlot kept, plain;
  LoadPicture(kept, picture, 2, true);
  LoadPicture(plain, picture, 2, true);
  // Both slots hold the same file, but this one is unpacked first, so its draw serves as the
  // reference for the draw straight from the runs.
  plain.Unpack(0);
  std::vector<std::uint8_t> a(8 * 4, 0), b(8 * 4, 0);
  // Starting at source column 5 makes the draw skip five pixels inside the literal; a draw that
  // could enter only at the start of a unit would show pixel 0 here.
  Blit(kept, {a, 8, 1}, 0, 0, 5, 0, 3, 1, 1.0f, BlendNormal);
  Blit(plain, {b, 8, 1}, 0, 0, 5, 0, 3, 1, 1.0f, BlendNormal);
  EXPECT_EQ(sg_test::ColourBytes(a), sg_test::ColourBytes(b));
  EXPECT_EQ(a[0], 150);  // pixel 5 is opaque: its palette colour
  // Pixel 6 has blue 180 at alpha 47 over black: 180 * 47 / 255 is 33.2, cut to 33.
  EXPECT_EQ(a[4], 180 * 47 / 255);
}

TEST(Blitter, PaletteRleWithoutAlphaBelowFullOpacity) {
  TImageSlot slot;
  LoadPicture(slot, OnePixel(200, 101, 0, 255), 2, false);
  const std::vector<std::uint8_t> dst = {100, 0, 255, 0};
  // 0.003 of 255 is less than 1, so the weight is cut to 0 and an opacity above zero still leaves
  // the pixel as it was.
  EXPECT_EQ(DrawOver(slot, dst, 0.003f), dst);
  // Each channel ends halfway, cut once at the end: (200 + 100) / 2 = 150, 101 / 2 = 50, 255 / 2 =
  // 127. Cutting the two products separately, as the plain crossfade above does, would give 149
  // for blue.
  EXPECT_EQ(DrawOver(slot, dst, 0.5f), (std::vector<std::uint8_t>{150, 50, 127, 0}));
  // In this form an additive draw below full opacity changes nothing.
  EXPECT_EQ(DrawOver(slot, dst, 0.5f, BlendAdd), dst);
}

TEST(Blitter, HuffmanRowsAreDecodedOnceWhileTheFrameStays) {
  TImageSlot slot;
  const auto file = *tools::WriteSgFile(4, false, sg_test::PatternPicture(70, 64, false));
  slot.LoadSg(Context(0), file);
  std::vector<std::uint8_t> screen(70 * 64 * 4, 0);
  for (int pass = 0; pass < 2; ++pass) {
    // The two draws cover columns 0 to 31 and 32 to 69 of the same 32 rows. Over two passes that
    // makes four draws, and the count of 32 shows that each row was decoded once, at its full
    // width.
    Blit(slot, {screen, 70, 64}, 0, 0, 0, 0, 32, 32, 1.0f, BlendNormal);
    Blit(slot, {screen, 70, 64}, 32, 0, 32, 0, 38, 32, 1.0f, BlendNormal);
  }
  EXPECT_EQ(slot.GetFrame(0).rows_decoded, 32u);
  Blit(slot, {screen, 70, 64}, 0, 32, 0, 32, 0, 32, 1.0f, BlendNormal);
  EXPECT_EQ(slot.GetFrame(0).rows_decoded, 64u);
  // The next frame, at another opacity, decodes nothing again.
  Blit(slot, {screen, 70, 64}, 0, 0, 0, 0, 0, 0, 0.5f, BlendNormal);
  EXPECT_EQ(slot.GetFrame(0).rows_decoded, 64u);
  // A frame changed in place drops its rows; a reload starts with none.
  slot.MutableFrame(0).DropRowCache();
  Blit(slot, {screen, 70, 64}, 0, 0, 0, 0, 0, 8, 1.0f, BlendNormal);
  // 64 + 8: dropping the cache discards the decoded rows but does not reset the count.
  EXPECT_EQ(slot.GetFrame(0).rows_decoded, 72u);
  slot.LoadSg(Context(0), file);
  EXPECT_TRUE(slot.GetFrame(0).row_cache.pixels.empty());
  Blit(slot, {screen, 70, 64}, 0, 0, 0, 0, 0, 8, 1.0f, BlendNormal);
  // The reload also starts the count again, so only the eight rows of this draw are in it.
  EXPECT_EQ(slot.GetFrame(0).rows_decoded, 8u);
  slot.Release();
  EXPECT_TRUE(slot.GetFrame(0).row_cache.pixels.empty());
}

TEST(Blitter, UnknownBlendModeDrawsOnlyStoredRowForms) {
  const auto picture = sg_test::PatternPicture(6, 2, false);
  // Mode 2 is neither BlendNormal nor BlendAdd. Types 0 and 2 leave the destination alone for it,
  // while types 3 and 4 draw; `draws` holds that difference.
  for (auto [type, draws] : {std::pair{0, false}, {2, false}, {3, true}, {4, true}}) {
    SCOPED_TRACE(type);
    TImageSlot slot;
    LoadPicture(slot, picture, type, false);
    std::vector<std::uint8_t> dst(6 * 2 * 4, 1);
    Blit(slot, {dst, 6, 2}, 0, 0, 0, 0, 0, 0, 1.0f, 2);
    EXPECT_EQ(dst != std::vector<std::uint8_t>(6 * 2 * 4, 1), draws);
  }
}

TEST(Blitter, PaletteFramesDrawOnlyAtFullOpacity) {
  TImageSlot slot;
  std::vector<std::uint8_t> pixels(4, 0);
  slot.LoadFromPixels(Context(0), 1, 1, pixels, false);
  TFrame& f = slot.MutableFrame(0);
  // The frame is turned into a palette frame by hand, so storage and data must change together:
  // 256 entries of four bytes come first, then one index byte for the single pixel. Index 9 picks
  // the entry at byte 36, whose blue is 44.
  f.storage = StoragePalette;
  f.data.assign(1024 + 1, 0);
  f.data[9 * 4] = 44;
  f.data[1024] = 9;
  EXPECT_EQ(DrawOver(slot, {1, 1, 1, 1}, 1.0f)[0], 44);
  EXPECT_EQ(DrawOver(slot, {1, 1, 1, 1}, 0.5f)[0], 1);
}

TEST(Blitter, WritesNothingOutsideTheClippedRectangle) {
  const int types[] = {0, 1, 2, 3, 4};
  for (int type : types) {
    for (bool alpha : {false, true}) {
      if (type == 4 && alpha) continue;
      for (std::uint16_t flags :
           {std::uint16_t{0}, std::uint16_t{CpuMmx}, std::uint16_t{CpuMmx | CpuSse2}}) {
        SCOPED_TRACE(testing::Message() << type << alpha << flags);
        TImageSlot slot;
        LoadPicture(slot, sg_test::PatternPicture(23, 9, alpha), type, alpha, flags);
        for (float opacity : {1.0f, 0.4f}) {
          for (int mode : {BlendNormal, BlendAdd}) {
            std::vector<std::uint8_t> screen(20 * 12 * 4, 0xA5);
            // Two of the 23 columns are skipped by the source offset and three more fall left of
            // the screen, which leaves 18. Of the nine rows the first is skipped, and the other
            // eight just reach the bottom edge.
            Blit(slot, {screen, 20, 12}, -3, 4, 2, 1, 0, 0, opacity, mode);
            // Drawn: x 0 .. 17 (source columns 5 .. 22), y 4 .. 11 (source rows 1 .. 8).
            for (int y = 0; y < 12; ++y) {
              for (int x = 0; x < 20; ++x) {
                // Pixels inside the rectangle may take any value; outside it all four bytes count,
                // so a stray write to the fourth byte fails as well.
                if (y >= 4 && x < 18) continue;
                for (int c = 0; c < 4; ++c)
                  ASSERT_EQ(screen[(y * 20 + x) * 4 + c], 0xA5) << x << "," << y;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// One source pixel of each stored form at opacity 0.5 (o8 127) over B 200, worked by hand.
TEST(Blitter, KeptFormsAtHalfOpacity) {
  struct Case {
    const char* name;
    int type;
    bool alpha;
    tools::SgPicture picture;
    std::uint8_t expected_b;
  };
  // Plain and pixel RLE frames store colour already multiplied by alpha (200 at 128 becomes 100),
  // so only the opacity scales it. A palette entry stays at 200 and is scaled by alpha and opacity
  // together, 63. Both ways come to 49 over a destination share of 150.
  const Case cases[] = {
      // Stored B 100, T 127: a' = mul(127, 128) = 63, T' = 192: mul(127, 100) + mul(192, 200).
      {"plain with alpha", 0, true, OnePixel(200, 0, 0, 128), 49 + 150},
      // Same scaled source: mul(192, 200) + mul(127, 100).
      {"pixel RLE with alpha", 3, true, OnePixel(200, 0, 0, 128), 150 + 49},
      // mul(127, 100) + mul(128, 200).
      {"pixel RLE without alpha", 3, false, OnePixel(100, 0, 0, 255), 49 + 100},
      // Nibble 7 is alpha 127, at half 63: mul(192, 200) + mul(63, 200).
      {"palette RLE with alpha", 2, true, OnePixel(200, 0, 0, 127), 150 + 49},
      // mul(128, 200) + mul(127, 100).
      {"Huffman", 4, false, OnePixel(100, 0, 0, 255), 100 + 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImageSlot slot;
    LoadPicture(slot, c.picture, c.type, c.alpha);
    EXPECT_EQ(DrawOver(slot, {200, 200, 200, 0}, 0.5f)[0], c.expected_b);
  }
}

}  // namespace
