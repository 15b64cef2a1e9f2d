// Text layers drawn with the installed Japanese fonts. Fonts differ, so these check only
// what none can change: glyphs have ink, full-width characters are wider than half-width
// ones, and every byte pair rasterises without harm. One test leaves a picture of a line
// in every layer in the build tree, for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/library/cp932.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "graphics/png.h"
#include "platform/fonts/freetype_fonts.h"

namespace {

constexpr std::array<int, 7> kCells = {28, 32, 25, 20, 24, 16, 32};

platform::FreetypeFontService& Service() {
  static platform::FreetypeFontService service;
  return service;
}

std::string Cp932(const char* utf8) { return duzaz::Utf8ToCp932(utf8).value(); }

TTextLayer MakeLayer(int cell, int weight = 0, int decoration = DecorationShadow) {
  TTextLayer layer;
  layer.SetFontService(&Service());
  layer.Create(cell, cell, weight, decoration, 2048, "", kUserGlyphCapacity);
  return layer;
}

// Columns of the cell that hold any ink.
int InkColumns(const TTextLayer& layer, std::string_view character) {
  int w = 0, h = 0;
  layer.GetCellSize(w, h);
  const auto cell = layer.CellOf(character, false);
  int columns = 0;
  for (int x = 0; x < w; ++x) {
    bool ink = false;
    for (int y = 0; y < h; ++y) ink = ink || cell[static_cast<std::size_t>(y) * w + x] != 0;
    columns += ink ? 1 : 0;
  }
  return columns;
}

TEST(TextLayerFonts, DefaultFaceResolvesAndGlyphsHaveInk) {
  TTextLayer layer = MakeLayer(32);
  EXPECT_FALSE(layer.FamilyName().empty());
  const std::string kana = Cp932("あ漢Ａ");
  layer.Prepare(kana + "Ai");
  for (std::size_t i = 0; i < kana.size(); i += 2) {
    EXPECT_GT(InkColumns(layer, kana.substr(i, 2)), 16) << i;
  }
  const int half = InkColumns(layer, "A");
  EXPECT_GT(half, 4);
  EXPECT_LE(half, 16);  // a single-byte glyph keeps to the left half
  EXPECT_LT(InkColumns(layer, "i"), InkColumns(layer, kana.substr(0, 2)));
}

TEST(TextLayerFonts, WindowsGothicNamesFindAJapaneseFace) {
  for (const char* face : {"MS Gothic", "ＭＳ ゴシック", "ＭＳ Ｐゴシック"}) {
    TTextLayer layer;
    layer.SetFontService(&Service());
    layer.Create(24, 24, 0, DecorationShadow, 2048, Cp932(face), kUserGlyphCapacity);
    const std::string kanji = Cp932("語");
    layer.Prepare(kanji);
    EXPECT_GT(InkColumns(layer, kanji), 12) << face << " as " << layer.FamilyName();
  }
}

TEST(TextLayerFonts, EveryBytePairRasterisesThroughFlushes) {
  TTextLayer layer = MakeLayer(16);
  int inked = 0;
  for (int lead = 0; lead < 0x100; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) {
      layer.Rasterise(std::string(1, static_cast<char>(lead)));
      continue;
    }
    for (int trail = 0; trail < 0x100; ++trail) {
      const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
      layer.Rasterise(character);
      const auto cell = layer.CellOf(character, false);
      ASSERT_EQ(cell.size(), 16u * 16u);
      inked += std::any_of(cell.begin(), cell.end(), [](std::uint8_t c) { return c != 0; });
    }
  }
  EXPECT_GT(inked, 6000);  // JIS X 0208 alone has about 7,000 characters
}

struct Picture {
  int width, height;
  std::vector<std::uint8_t> pixels;
};

void WritePicture(const Picture& picture, const std::string& path) {
  TImage image;
  ASSERT_TRUE(image.Create(picture.width, picture.height));
  std::uint8_t* out = image.GetPixelData();
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    std::copy_n(&picture.pixels[i], 3, out + i);
    out[i + 3] = 255;
  }
  std::vector<std::uint8_t> file(image.GetPngSizeBound(false));
  const std::size_t size = image.WritePng(file, false);
  ASSERT_GT(size, 0u);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(size));
}

// Each layer draws its line as the message windows do: a black shadow 2 pixels right and
// down, or a black outline at the outline offset, then the text.
TEST(TextLayerFonts, RendersALineInEveryLayer) {
  const std::string line = Cp932("吾輩は猫である。名前はまだ無い。Yomite 123");
  std::vector<TFontParameter> parameters;
  for (int cell : kCells) {
    TFontParameter p;
    p.width = p.height = cell;
    parameters.push_back(p);
  }
  TFontParameter framed = parameters[4];
  framed.weight = 5;
  framed.decoration = DecorationFrame;
  parameters.push_back(framed);

  TOstrel o;
  o.SetFontService(&Service());
  o.Initialize(640, 340, 1, 64, static_cast<int>(parameters.size()), parameters, 1.0f, false);
  o.BeginCues(false);
  o.AddFill(0, 0, 0, 0, 0x304060, 1.0f, BlendNormal);
  int y = 8;
  for (int layer = 0; layer < static_cast<int>(parameters.size()); ++layer) {
    const int cell = parameters[layer].width;
    o.PrepareText(layer, line);
    int dx = 0, dy = 0;
    if (o.GetOutlineOffset(layer, dx, dy)) {
      o.AddTextOutline(8 + dx, y + dy, layer, line, cell, cell + 4, 0x000000, 1.0f);
    } else {
      o.AddText(10, y + 2, layer, line, cell, cell + 4, 0x000000, 1.0f);
    }
    o.AddText(8, y, layer, line, cell, cell + 4, 0xffffff, 1.0f);
    y += cell + 8;
  }
  o.ComposeNow();
  const auto pixels = o.LockBackBuffer();
  Picture picture{o.GetWidth(), o.GetHeight(), {pixels.begin(), pixels.end()}};
  const auto white = std::count_if(picture.pixels.begin(), picture.pixels.end(),
                                   [](std::uint8_t b) { return b == 0xff; });
  EXPECT_GT(white, 10000);
  WritePicture(picture, std::string(YOMITE_TEST_OUTPUT) + "/text_layers_ipa_gothic.png");
}

}  // namespace
