// Text layers drawn by the box font service: character codes, rasterising into cells,
// narrowing, the cache and its flush, outlines, user glyphs, font changes, measuring and
// drawing with clipping and opacity.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "graphics/image.h"
#include "text_layer_fixture.h"

namespace {

using namespace text_layer_test;

std::uint8_t CellAt(const TTextLayer& layer, std::string_view character, int x, int y,
                    bool outline = false) {
  int w = 0, h = 0;
  layer.GetCellSize(w, h);
  const int pad = outline ? 2 * layer.OutlineRadius() : 0;
  const auto cell = layer.CellOf(character, outline);
  EXPECT_FALSE(cell.empty()) << "character not known";
  return cell.empty() ? 0 : cell[static_cast<std::size_t>(y) * (w + pad) + x];
}

TEST(CharacterCodes, BytesAndCodesMapBothWays) {
  const std::tuple<std::string, CharacterCode> cases[] = {
      {"a", 0x61},          {"\xb1", 0xb1},       {"\x80", 0x80},       {"\x81\x40", 0x0140},
      {"\x82\xa0", 0x02a0}, {"\x9f\xfc", 0x1ffc}, {"\xe0\x40", 0x2040}, {"\xfc\xfc", 0x3cfc},
  };
  for (const auto& [bytes, code] : cases) {
    EXPECT_EQ(CodeOfCharacter(bytes), code) << bytes;
    EXPECT_EQ(CharacterOfCode(code), bytes) << code;
  }
  // A lead byte on its own is a single-byte code.
  EXPECT_EQ(CodeOfCharacter("\x82"), 0x82);
  for (int code = 0x100; code < 0x3d00; ++code) {
    if (!IsLeadByte(static_cast<unsigned char>(CharacterOfCode(code)[0]))) continue;
    ASSERT_EQ(CodeOfCharacter(CharacterOfCode(code)), code);
  }
}

// For a 24-pixel cell the font's em is 86 and the baseline row 86 of the 96 x 96 picture.
// A full-width box is then columns 5 to 90 and rows 10 to 95.
TEST(Rasterise, BoxGlyphReducesToCountedCoverage) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24);
  layer.Prepare(kA);
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].emHeight, 86);
  EXPECT_EQ(service.Requests()[0].face, "");
  const std::tuple<int, int, int> cases[] = {
      {0, 0, 0},   {1, 2, 95},  // 3 columns x 2 rows of the block
      {5, 5, 255}, {22, 23, 191}, {23, 10, 0}, {0, 23, 0}, {1, 23, 191},
  };
  for (const auto& [x, y, want] : cases) EXPECT_EQ(CellAt(layer, kA, x, y), want) << x << "," << y;
}

TEST(Rasterise, StrikesLandAlternatelyRightAndLeft) {
  platform::BoxFontService service;
  // Three strikes at 0, +1, -1: columns 4 to 91.
  TTextLayer layer = MakeLayer(service, 24, 2);
  layer.Prepare(kA);
  EXPECT_EQ(CellAt(layer, kA, 1, 2), 127);
  EXPECT_EQ(CellAt(layer, kA, 22, 23), 255);
  EXPECT_EQ(CellAt(layer, kA, 23, 23), 0);
  TTextLayer blank = MakeLayer(service, 24, -1);
  blank.Prepare(kA);
  EXPECT_EQ(CellAt(blank, kA, 5, 5), 0);
}

// 'a' is 43 columns (27 to 69) in the middle half: it moves left by 24 to columns 3 to 45.
// 'W' made full-width (5 to 90) is squeezed into the 48 columns of the left half.
TEST(Rasterise, SingleByteGlyphsNarrowIntoTheLeftHalf) {
  platform::BoxFontService service;
  service.SetWidthInEighths(U'W', 8);
  TTextLayer layer = MakeLayer(service, 24);
  layer.Prepare("aW");
  const std::tuple<char, int, int> cases[] = {
      {'a', 0, 63},  {'a', 5, 255},  {'a', 11, 127}, {'a', 12, 0}, {'a', 20, 0},
      {'W', 0, 255}, {'W', 11, 255}, {'W', 12, 0},   {'W', 23, 0},
  };
  for (const auto& [c, x, want] : cases) {
    EXPECT_EQ(CellAt(layer, std::string(1, c), x, 5), want) << c << " column " << x;
  }
}

TEST(Rasterise, MissingGlyphsAndUndefinedBytesAreKnownButBlank) {
  platform::BoxFontService service;
  service.MarkMissing(U'\u3042');
  TTextLayer layer = MakeLayer(service, 24);
  layer.Prepare(std::string(kA) + "\xa0");
  for (std::string_view c : {kA, std::string_view("\xa0")}) {
    const auto cell = layer.CellOf(c, false);
    ASSERT_EQ(cell.size(), 24u * 24u);
    EXPECT_TRUE(std::all_of(cell.begin(), cell.end(), [](std::uint8_t v) { return v == 0; }));
  }
  // The blank character still advances: the next one lands a pitch further.
  const Screen s = DrawWhite(layer, std::string(kA) + std::string(kI), 0, 0, 64, 32, 24, 24);
  EXPECT_EQ(s.At(5, 5)[0], 0);
  EXPECT_EQ(s.At(24 + 5, 5)[0], 255);
}

TEST(GlyphCache, FillsToCapacityThenFlushesAsAWhole) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 16);
  // 2048 distinct characters from lead byte 0x88 onwards.
  std::string distinct;
  int count = 0;
  for (int code = 0x0840; count < 2048; ++code) {
    const std::string c = CharacterOfCode(static_cast<CharacterCode>(code));
    const auto trail = static_cast<unsigned char>(c[1]);
    if (trail < 0x40 || trail == 0x7f || trail > 0xfc) continue;
    distinct += c;
    ++count;
  }
  layer.Prepare(distinct);
  EXPECT_EQ(layer.CacheFill(), 2048);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(distinct.substr(0, 2))), 1);
  layer.Prepare(distinct);  // all known: nothing renders again
  EXPECT_EQ(layer.CacheFill(), 2048);

  layer.Prepare(kA);
  EXPECT_EQ(layer.CacheFill(), 1);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kA)), 1);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(distinct.substr(0, 2))), 0);
  EXPECT_TRUE(layer.CellOf(distinct.substr(2, 2), false).empty());
}

TEST(GlyphCache, ForgottenCharactersDrawNothingUntilPreparedAgain) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24, 0, DecorationShadow, 2);
  Screen before = DrawWhite(layer, kA, 0, 0, 32, 32, 24, 24);
  EXPECT_EQ(before.At(5, 5)[0], 255);
  layer.Prepare(std::string(kI) + std::string(kU));  // う flushes: あ is forgotten
  Screen blank(32, 32);
  layer.DrawString(Context(), blank.pixels.data(), 32, 32, 0, 0, 0, 0, 0, 0, kA, 0xffffff, 1.0f, 24,
                   24, false);
  EXPECT_EQ(blank.Blue(), Screen(32, 32).Blue());
  EXPECT_EQ(DrawWhite(layer, kA, 0, 0, 32, 32, 24, 24).Blue(), before.Blue());
}

// Weight 5 gives radius 2; six strikes put the box at columns 3 to 93.
TEST(Outline, SpreadsCoverageOverTheRadiusAndSaturates) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24, 5, DecorationFrame);
  EXPECT_EQ(layer.OutlineRadius(), 2);
  int dx = 0, dy = 0;
  ASSERT_TRUE(layer.GetOutlineOffset(dx, dy));
  EXPECT_EQ(std::tie(dx, dy), std::make_tuple(-2, -2));
  layer.Prepare(kA);
  ASSERT_EQ(layer.CellOf(kA, true).size(), 28u * 28u);
  EXPECT_EQ(CellAt(layer, kA, 0, 2), 31);
  EXPECT_EQ(CellAt(layer, kA, 0, 3), 63);
  // Outline (0, 4) gathers cells (0, 2..6) of column 0: 31 + 63 + 63 + ... saturating.
  EXPECT_EQ(CellAt(layer, kA, 0, 0, true), 0);
  EXPECT_EQ(CellAt(layer, kA, 0, 3, true), 31 + 63);
  EXPECT_EQ(CellAt(layer, kA, 2, 2, true), 255);
  EXPECT_EQ(CellAt(layer, kA, 27, 27, true), 127);  // cell (23, 23) alone

  TTextLayer thin = MakeLayer(service, 24, 1, DecorationFrame);
  ASSERT_TRUE(thin.GetOutlineOffset(dx, dy));
  EXPECT_EQ(std::tie(dx, dy), std::make_tuple(-1, -1));
  TTextLayer shadow = MakeLayer(service, 24, 5, DecorationShadow);
  EXPECT_FALSE(shadow.GetOutlineOffset(dx, dy));
}

TEST(Outline, DrawsThePaddedCellAtTheOutlineOffset) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24, 0, DecorationFrame);
  // The outline of あ at (-1, -1) reaches one pixel past the text's own cell on each side.
  const Screen text = DrawWhite(layer, kA, 10, 10, 64, 64, 24, 24);
  const Screen outline = DrawWhite(layer, kA, 9, 9, 64, 64, 24, 24, true);
  int text_right = 0, outline_right = 0;
  for (int x = 0; x < 64; ++x) {
    if (text.At(x, 20)[0] != 0) text_right = x;
    if (outline.At(x, 20)[0] != 0) outline_right = x;
  }
  EXPECT_EQ(outline_right, text_right + 1);
  EXPECT_EQ(outline.At(10, 10)[0], 0);  // rows 0..3 of the picture hold no ink
}

TEST(UserGlyphs, ReplaceTheCharacterAndRestartBeyondTheCapacity) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24);
  TImage picture;
  // B 70, G 140, R 35: coverage (70 + 560 + 70) / 7.
  picture.Create(48, 48, 0x468c23ffu);
  layer.AddUserGlyph(kAtSign, picture);
  layer.Prepare(kAtSign);
  EXPECT_EQ(layer.UserGlyphCount(), 1);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kAtSign)), 2048 + 1);
  EXPECT_EQ(layer.CacheFill(), 0);
  EXPECT_EQ(CellAt(layer, kAtSign, 0, 0), 100);
  EXPECT_EQ(CellAt(layer, kAtSign, 23, 23), 100);

  // 256 more: the 257th restarts the list at 0, and ＠ falls back to its font glyph.
  TImage black;
  black.Create(48, 48);
  for (int i = 0; i < 256; ++i) layer.AddUserGlyph(CharacterOfCode(0x0340 + i), black);
  EXPECT_EQ(layer.UserGlyphCount(), 1);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kAtSign)), 0);
  layer.Prepare(kAtSign);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kAtSign)), 1);
  EXPECT_EQ(CellAt(layer, kAtSign, 5, 5), 255);
}

TEST(UserGlyphs, PictureIsResizedToTheCell) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24, 0, DecorationFrame);
  TImage picture;
  picture.Create(48, 48);
  TImage white;
  white.Create(24, 48, 0xffffffffu);
  picture.Composite(0, 0, white, TImageBlend::kNormal, 0, 0, 0, 0);
  layer.AddUserGlyph(kAtSign, picture);
  layer.Prepare(kAtSign);
  EXPECT_EQ(CellAt(layer, kAtSign, 0, 12), 255);
  EXPECT_EQ(CellAt(layer, kAtSign, 11, 12), 255);
  EXPECT_EQ(CellAt(layer, kAtSign, 12, 12), 0);
  EXPECT_EQ(CellAt(layer, kAtSign, 13, 12, true), 255);  // outline of column 11 + 1
  EXPECT_EQ(CellAt(layer, kAtSign, 14, 12, true), 0);
}

TEST(ChangeFont, KeepsUserGlyphsAndRasterisesKnownCharactersInCodeOrder) {
  platform::BoxFontService service({"Box Gothic", "\xef\xbc\xad\xef\xbc\xb3 Gothic"});
  TTextLayer layer = MakeLayer(service, 24);
  TImage picture;
  picture.Create(48, 48, 0xffffffffu);
  layer.AddUserGlyph(kAtSign, picture);
  layer.Prepare(std::string(kI) + std::string(kA) + std::string(kAtSign));
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kI)), 1);

  // "ＭＳ Gothic" in CP932 reaches the service in UTF-8.
  layer.ChangeFont(5, DecorationFrame, 2048, "\x82\x6c\x82\x72 Gothic");
  EXPECT_EQ(service.Requests().back().face, "\xef\xbc\xad\xef\xbc\xb3 Gothic");
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kA)), 1);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kI)), 2);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kAtSign)), 2048 + 1);
  EXPECT_EQ(layer.CacheFill(), 2);
  int w = 0, h = 0;
  layer.GetCellSize(w, h);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(24, 24));
  // The user glyph's outline is rebuilt with the new radius.
  EXPECT_EQ(layer.CellOf(kAtSign, true).size(), 28u * 28u);
  EXPECT_EQ(CellAt(layer, kAtSign, 0, 0, true), 255);
  EXPECT_EQ(CellAt(layer, kA, 5, 5), 255);
}

// Without a frame the layer keeps no outlines, so an outline cue of it draws nothing; a
// shadow is the caller's black copy of the text, and the layer rasterises it like any text.
TEST(Outline, LayersWithoutAFrameDrawNoOutline) {
  platform::BoxFontService service;
  TTextLayer shadow = MakeLayer(service, 24, 0, DecorationShadow);
  TTextLayer none = MakeLayer(service, 24, 0, DecorationNone);
  shadow.Prepare(kA);
  none.Prepare(kA);
  EXPECT_TRUE(shadow.CellOf(kA, true).empty());
  const auto a = shadow.CellOf(kA, false), b = none.CellOf(kA, false);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
  EXPECT_EQ(DrawWhite(shadow, kA, 0, 0, 32, 32, 24, 24, true).Blue(), Screen(32, 32).Blue());
}

// An empty cache or user list would have no entry to fill: each holds at least one.
TEST(GlyphCache, CapacitiesBelowOneHoldOneEntry) {
  platform::BoxFontService service;
  TTextLayer layer;
  layer.SetFontService(&service);
  layer.Create(24, 24, 0, DecorationFrame, 0, "", 0);
  EXPECT_EQ(layer.CacheCapacity(), 1);
  layer.Prepare(std::string(kA) + std::string(kI));
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kA)), 0);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kI)), 1);
  EXPECT_EQ(CellAt(layer, kI, 5, 5), 255);
  TImage picture;
  picture.Create(48, 48, 0xffffffffu);
  layer.AddUserGlyph(kAtSign, picture);
  layer.AddUserGlyph(kU, picture);
  EXPECT_EQ(layer.UserGlyphCount(), 1);
  layer.Prepare(kU);
  EXPECT_EQ(layer.MapEntry(CodeOfCharacter(kU)), 2);
}

struct MeasureCase {
  std::string text;
  bool outline;
  int want_width, want_height;
};

TEST(Measure, LinesAndHalfWidthAdvances) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24, 0, DecorationFrame);
  const MeasureCase cases[] = {
      {"ab", false, 24, 30},
      {"a\nbc", false, 24, 60},
      {"a\n", false, 12, 30},
      {"\xb1"
       "A",
       false, 24, 30},
      {"a\x82", false, 12, 30},
      {std::string(kA) + "a", false, 36, 30},
      {std::string(kA) + "\n\n" + std::string(kA), false, 24, 90},
      {"ab", true, 26, 32},
      {"", false, 0, 30},
  };
  for (const auto& c : cases) {
    int w = -1, h = -1;
    layer.Measure(w, h, c.text, 24, 30, c.outline);
    EXPECT_EQ(std::tie(w, h), std::tie(c.want_width, c.want_height)) << c.text;
  }
}

TEST(DrawString, BlendsTheColourThroughCoverage) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24);
  layer.Prepare(kA);
  Screen s(32, 32, 0x40);
  layer.DrawString(Context(), s.pixels.data(), 32, 32, 0, 0, 0, 0, 0, 0, kA, 0xff8000, 1.0f, 24, 24,
                   false);
  EXPECT_EQ(std::vector<std::uint8_t>(s.At(5, 5), s.At(5, 5) + 4),
            (std::vector<std::uint8_t>{0x00, 0x80, 0xff, 0x40}));
  EXPECT_EQ(std::vector<std::uint8_t>(s.At(0, 0), s.At(0, 0) + 4),
            (std::vector<std::uint8_t>{0x40, 0x40, 0x40, 0x40}));

  // Opacity 0.5: a = 127, so full coverage weighs 127 and the rest 128.
  Screen half(32, 32, 0x40);
  layer.DrawString(Context(), half.pixels.data(), 32, 32, 0, 0, 0, 0, 0, 0, kA, 0xff8000, 0.5f, 24,
                   24, false);
  EXPECT_EQ(std::vector<std::uint8_t>(half.At(5, 5), half.At(5, 5) + 4),
            (std::vector<std::uint8_t>{32, 63 + 32, 127 + 32, 0x40}));
  for (float opacity : {0.0f, -1.0f}) {
    Screen none(32, 32, 0x40);
    layer.DrawString(Context(), none.pixels.data(), 32, 32, 0, 0, 0, 0, 0, 0, kA, 0xff8000, opacity,
                     24, 24, false);
    EXPECT_EQ(none.Blue(), Screen(32, 32, 0x40).Blue());
  }
}

// Drawing onto a small screen at any position, or a window of the text at a time, gives
// exactly the pixels a large screen shows there.
TEST(DrawString, ClippedAtScreenEdgesAndWindowsMatchTheWholeText) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24, 0, DecorationFrame);
  const std::string text = std::string(kA) + "ab" + std::string(kI) + "\n" + "c" + std::string(kU);
  constexpr int kMargin = 100;
  const Screen big = DrawWhite(layer, text, kMargin, kMargin, 300, 250, 24, 26);
  const Screen big_outline = DrawWhite(layer, text, kMargin, kMargin, 300, 250, 24, 26, true);
  const std::tuple<int, int> positions[] = {{0, 0},   {-10, -5}, {-70, 3},
                                            {20, 10}, {5, -40},  {40, 30}};
  for (const bool outline : {false, true}) {
    const Screen& reference = outline ? big_outline : big;
    for (const auto& [x, y] : positions) {
      const Screen small = DrawWhite(layer, text, x, y, 64, 48, 24, 26, outline);
      for (int sy = 0; sy < 48; ++sy) {
        for (int sx = 0; sx < 64; ++sx) {
          ASSERT_EQ(small.At(sx, sy)[0], reference.At(kMargin + sx - x, kMargin + sy - y)[0])
              << x << "," << y << " at " << sx << "," << sy << " outline " << outline;
        }
      }
    }
    // The whole text drawn one 16 x 16 window at a time, as the compositor's tiles do.
    Screen tiled(300, 250);
    for (int ty = 0; ty < 250; ty += 16) {
      for (int tx = 0; tx < 300; tx += 16) {
        layer.DrawString(Context(), tiled.pixels.data(), 300, 250, tx, ty, tx - kMargin,
                         ty - kMargin, 16, 16, text, 0xffffff, 1.0f, 24, 26, outline);
      }
    }
    EXPECT_EQ(tiled.Blue(), reference.Blue()) << "outline " << outline;
  }
}

TEST(DrawGlyph, RectangleIsCutToTheCellAndTheScreen) {
  platform::BoxFontService service;
  TTextLayer layer = MakeLayer(service, 24);
  layer.Prepare(kA);
  Screen s(16, 16);
  layer.DrawGlyph(Context(), s.pixels.data(), 16, 16, -2, 10, 20, 20, 100, 100, kA, 0xffffff, 1.0f,
                  false);
  // Only the cell's columns 20..23 and rows 20..23 exist; columns 20 and 21 land off screen.
  EXPECT_EQ(s.At(0, 10)[0], 191);
  EXPECT_EQ(s.At(1, 13)[0], 0);  // cell column 23 holds no ink
  EXPECT_EQ(s.At(0, 14)[0], 0);
}

}  // namespace
