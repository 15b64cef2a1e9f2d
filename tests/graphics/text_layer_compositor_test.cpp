// Text layers as the compositor drives them: the game's seven layers, user glyphs in every
// layer, texts that blank after a flush, font changes and the font menu's face list.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "graphics/compositor.h"
#include "graphics/image.h"
#include "text_layer_fixture.h"

namespace {

using namespace text_layer_test;

constexpr std::array<int, 7> kCells = {28, 32, 25, 20, 24, 16, 32};

class LayersInCompositor : public ::testing::Test {
 protected:
  // The service goes in before Initialize, because that call opens one font per layer through it.
  // The capacity is the glyph cache size of every layer, so a small one forces an early flush.
  void Init(int capacity = 2048) {
    std::vector<TFontParameter> parameters;
    for (int cell : kCells) {
      TFontParameter p;
      p.width = p.height = cell;
      p.cache_capacity = capacity;
      parameters.push_back(p);
    }
    o.SetFontService(&service);
    o.Initialize(256, 192, 8, 64, static_cast<int>(parameters.size()), parameters, 1.0f, false);
  }
  // A black frame with one white text, composed from scratch.
  Screen ComposeText(int layer, std::string_view text, int x = 10, int y = 20) {
    o.BeginCues(true);
    // 32 is the pitch and 34 the line step. The text is not prepared here, so characters the layer
    // does not hold leave the frame black.
    o.AddText(x, y, layer, text, 32, 34, 0xffffff, 1.0f);
    o.ComposeNow();
    Screen s(o.GetWidth(), o.GetHeight());
    const auto pixels = o.LockBackBuffer();
    std::copy(pixels.begin(), pixels.end(), s.pixels.begin());
    return s;
  }
  // Declared before the compositor, which is handed a pointer to it, so that it is destroyed after
  // it.
  platform::BoxFontService service;
  TOstrel o;
};

TEST_F(LayersInCompositor, EachLayerOpensItsFontAtFourTimesItsCell) {
  Init();
  ASSERT_EQ(service.Requests().size(), kCells.size());
  // Expected ems are nine tenths of four times the cell, rounded down: 28 gives 112, then 100.8,
  // so 100.
  const std::array<int, 7> ems = {100, 115, 90, 72, 86, 57, 115};
  for (std::size_t i = 0; i < kCells.size(); ++i) {
    EXPECT_EQ(service.Requests()[i].emHeight, ems[i]) << "layer " << i;
    int w = 0, h = 0;
    o.GetCellSize(static_cast<int>(i), w, h);
    EXPECT_EQ(w, kCells[i]);
  }
}

// One 48 x 48 picture is resized to cells from 16 to 32 pixels, so the corners are probed to show
// that it fills each cell exactly.
TEST_F(LayersInCompositor, UserGlyphReplacesTheCharacterInEveryLayer) {
  Init();
  TImage picture;
  picture.Create(48, 48, 0x468c23ffu);  // coverage 100 everywhere
  for (int layer = 0; layer < static_cast<int>(kCells.size()); ++layer) {
    o.AddUserGlyph(layer, kAtSign, picture);
  }
  o.AddUserGlyph(7, kAtSign, picture);  // no such layer: ignored
  for (int layer = 0; layer < static_cast<int>(kCells.size()); ++layer) {
    o.PrepareText(layer, kAtSign);
    const Screen s = ComposeText(layer, kAtSign);
    const int cell = kCells[layer];
    // Coverage 100 of white over black, across the whole cell and nowhere else.
    EXPECT_EQ(s.At(10, 20)[0], 100) << "layer " << layer;
    EXPECT_EQ(s.At(10 + cell - 1, 20 + cell - 1)[0], 100) << "layer " << layer;
    EXPECT_EQ(s.At(10 + cell, 20)[0], 0) << "layer " << layer;
    // Preparing a character that has a user glyph takes no cache entry.
    EXPECT_EQ(o.Layer(layer)->CacheFill(), 0);
  }
}

TEST_F(LayersInCompositor, TextBlanksAfterAFlushUntilPreparedAgain) {
  Init(2);
  o.PrepareText(4, kA);
  const Screen drawn = ComposeText(4, kA);
  EXPECT_EQ(drawn.At(10 + 5, 20 + 5)[0], 255);
  // あ holds one of the two entries and い takes the other, so う finds the cache full and flushes
  // it, あ included.
  o.PrepareText(4, std::string(kI) + std::string(kU));
  EXPECT_EQ(ComposeText(4, kA).Blue(), Screen(256, 192).Blue());
  o.PrepareText(4, kA);
  EXPECT_EQ(ComposeText(4, kA).Blue(), drawn.Blue());
}

TEST_F(LayersInCompositor, TextCutAtTheScreenEdgesAndTileRuns) {
  Init();
  const std::string text = std::string(kA) + "ab\n" + std::string(kI) + std::string(kU);
  o.PrepareText(1, text);
  // With 32-pixel cells the text is 64 wide and 66 high (34 + 32): (230, 170) runs off the right
  // and bottom edges, while (100, 60) is whole and crosses only tiles.
  const std::array<std::pair<int, int>, 4> positions = {
      {{-20, -10}, {230, 170}, {100, 60}, {-5, 150}}};
  for (const auto& [x, y] : positions) {
    const Screen composed = ComposeText(1, text, x, y);
    Screen direct(256, 192);
    // The reference bypasses the compositor. A zero window size means the whole text, and the
    // pitch, step and opacity must equal ComposeText's.
    o.Layer(1)->DrawString(o.BlitContext(), direct.pixels.data(), 256, 192, x, y, 0, 0, 0, 0, text,
                           0xffffff, 1.0f, 32, 34, false);
    EXPECT_EQ(composed.Blue(), direct.Blue()) << x << "," << y;
  }
}

TEST_F(LayersInCompositor, SetFontRedrawsTheTextsOfThatLayerOnly) {
  Init();
  o.PrepareText(1, "a");
  o.PrepareText(2, "a");
  o.BeginCues(true);
  o.AddText(0, 0, 2, "a", 32, 34, 0xffffff, 1.0f);
  o.AddText(0, 100, 1, "a", 32, 34, 0xffffff, 1.0f);
  platform::Rect bounding;
  std::vector<platform::Rect> rows(static_cast<std::size_t>(o.GetTileRows()));
  o.Compose(&bounding, rows);
  EXPECT_EQ(bounding.top, 0);
  TFontParameter bold;
  bold.weight = 5;
  o.SetFont(1, bold);
  // Composing the same list again redraws layer 1's text, now bolder, and not layer 2's.
  o.BeginCues(true);
  o.AddText(0, 0, 2, "a", 32, 34, 0xffffff, 1.0f);
  o.AddText(0, 100, 1, "a", 32, 34, 0xffffff, 1.0f);
  o.Compose(&bounding, rows);
  // The font change redraws the whole next composition.
  EXPECT_EQ(bounding.top, 0);
  // Layer 1's text starts at row 100 in a 32-pixel cell and ends by row 132, so a bottom of 192
  // shows a repaint beyond both texts.
  EXPECT_EQ(bounding.bottom, o.GetHeight());
  EXPECT_EQ(o.Layer(1)->OutlineRadius(), 2);
  EXPECT_EQ(o.Layer(2)->OutlineRadius(), 1);
}

TEST(EnumFontFaces, ListsFacesInCp932AndLeavesOutTheRest) {
  // IPAGothic, ＭＳ ゴシック, and one name with no CP932 form.
  platform::BoxFontService service(
      {"IPAGothic", "\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",
       "Noto \xf0\x9f\x98\x80"});
  TFontNameList list;
  ASSERT_TRUE(TOstrel::EnumFontFaces(service, list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.names[0], "IPAGothic");
  EXPECT_EQ(list.names[1], "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");

  service.SetFaces({"Noto \xf0\x9f\x98\x80"});
  // Faces exist but none converts: the call still succeeds and clears the earlier names.
  EXPECT_TRUE(TOstrel::EnumFontFaces(service, list));
  EXPECT_EQ(list.Count(), 0);

  // With no faces at all the call fails and must leave the caller's list as it was, so a known
  // name is planted first.
  list.Reset(1);
  list.names[0] = "kept";
  service.SetFaces({});
  EXPECT_FALSE(TOstrel::EnumFontFaces(service, list));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.names[0], "kept");
}

}  // namespace
