// A text that only grew repaints only what its new characters reach: the tiles repainted and
// reported, and the frame equal to the list composed afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/compositor_fixture.h"

namespace {

using namespace compositor_test;
using platform::Rect;

constexpr int kW = 256, kH = 192;
// Two-byte characters the scene's layers know (prepared below), and one they never learn.
constexpr std::string_view kKanji = "\x88\x9f";
constexpr std::string_view kKana = "\x82\xa0";

std::vector<std::uint8_t> Pixels(TOstrel& o) {
  const auto p = o.LockBackBuffer();
  return {p.begin(), p.end()};
}

// `o` composes each list against the last and may be poisoned between frames; `twin` does
// the same unpoisoned; `afresh` composes every list with no list before it.
struct Scene {
  TOstrel o, twin, afresh;
  Scene() {
    for (TOstrel* t : {&o, &twin, &afresh}) {
      InitScene(*t, kW, kH);
      for (int layer = 0; layer < 3; ++layer) {
        t->PrepareText(layer, kKanji);
        t->PrepareText(layer, kKana);
      }
    }
  }
  // The opaque picture over the black fill, a half-opaque fill, then the text.
  static CueList List(std::string text, int pitch = 24, int line_step = 26, int kind = CueText) {
    return [=](TOstrel& t) {
      t.AddImage(0, 0, kOpaqueSlot, 1.0f, BlendNormal, 0);
      t.AddFill(10, 40, 200, 100, 0x203040, 0.5f, BlendNormal);
      if (kind == CueText) {
        t.AddText(20, 50, 0, text, pitch, line_step, 0xffffff, 1.0f);
      } else {
        t.AddTextOutline(19, 49, 2, text, pitch, line_step, 0x000000, 1.0f);
      }
    };
  }
  // Composes the list in all three; the twin's frame must equal the afresh one.
  Composed Compose(const CueList& list) {
    const Composed c = BuildAndCompose(o, list);
    EXPECT_EQ(BuildAndCompose(twin, list).bounding, c.bounding);
    afresh.BeginCues(true);
    list(afresh);
    afresh.ComposeNow();
    EXPECT_TRUE(Pixels(twin) == Pixels(afresh)) << "the incremental frame differs";
    return c;
  }
};

std::string Repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

TEST(TextGrowth, OneMoreCharacterRepaintsOnlyItsCell) {
  Scene scene;
  scene.Compose(Scene::List(Repeat(kKanji, 3)));
  Poison(scene.o);
  const Composed c = scene.Compose(Scene::List(Repeat(kKanji, 4)));
  // The fourth cell: x 20 + 72 = 92 to 116, y 50 to 74 (tile columns 2 and 3, rows 1 and
  // 2, whose other pixels stay as they were).
  const Rect cell{92, 50, 116, 74};
  EXPECT_EQ(c.bounding, cell);
  EXPECT_EQ(RepaintedMask(scene.o), MaskOf(kW, kH, {cell}));
  EXPECT_EQ(c.rows[1], (Rect{92, 50, 116, 64}));
  EXPECT_EQ(c.rows[2], (Rect{92, 64, 116, 74}));
}

TEST(TextGrowth, AnOutlineReachesItsRadius) {
  Scene scene;
  // Cells of the framed layer are 26 wide and start one pixel up and left: the fifth of
  // pitch 19 lies at x 19 + 76 = 95 to 121, y 49 to 75.
  scene.Compose(Scene::List(Repeat(kKanji, 4), 19, 26, CueTextOutline));
  Poison(scene.o);
  const Composed c = scene.Compose(Scene::List(Repeat(kKanji, 5), 19, 26, CueTextOutline));
  EXPECT_EQ(c.bounding, (Rect{95, 49, 121, 75}));
  EXPECT_EQ(RepaintedMask(scene.o), MaskOf(kW, kH, {Rect{95, 49, 121, 75}}));
}

TEST(TextGrowth, ALeadByteCompletedRepaintsItsCharacter) {
  Scene scene;
  const std::string text = Repeat(kKanji, 2);
  scene.Compose(Scene::List(text + std::string(kKana.substr(0, 1))));
  Poison(scene.o);
  const Composed c = scene.Compose(Scene::List(text + std::string(kKana)));
  // The third cell: x 68 to 92.
  EXPECT_EQ(c.bounding, (Rect{68, 50, 92, 74}));
}

TEST(TextGrowth, ANewLineUncoversGlyphsTheOldExtentCut) {
  Scene scene;
  // A line step of 10 under cells of 24: the text's extent ends at y 60 and cuts its glyphs,
  // which reach y 74 within the tiles the extent touches; a second line extends it.
  scene.Compose(Scene::List(Repeat(kKanji, 6), 24, 10));
  // The extent now reaches tile row 2 (y 64 on), where the first line's glyphs show for the
  // first time: the row's tiles under the six cells (x 20 to 164) are repainted whole.
  Poison(scene.o);
  const Composed c =
      scene.Compose(Scene::List(Repeat(kKanji, 6) + "\n" + std::string(kKanji), 24, 10));
  EXPECT_EQ(c.rows[2], (Rect{0, 64, 192, 96}));
  // The second line's new cell, x 44 to 68 and y 60 to 84, lies in tiles reached before.
  Poison(scene.o);
  const Composed d =
      scene.Compose(Scene::List(Repeat(kKanji, 6) + "\n" + Repeat(kKanji, 2), 24, 10));
  EXPECT_EQ(d.bounding, (Rect{44, 60, 68, 84}));
  scene.Compose(Scene::List(Repeat(kKanji, 6) + "\n" + Repeat(kKanji, 2) + "\n" + "a", 24, 10));
}

TEST(TextGrowth, ShrunkOrReplacedTextsRedrawTheWholeCue) {
  Scene scene;
  scene.Compose(Scene::List(Repeat(kKanji, 4)));
  Poison(scene.o);
  Composed c = scene.Compose(Scene::List(Repeat(kKanji, 3)));
  EXPECT_EQ(c.bounding, (Rect{0, 32, 128, 96}));
  Poison(scene.o);
  c = scene.Compose(Scene::List(Repeat(kKana, 3)));
  EXPECT_EQ(c.bounding, (Rect{0, 32, 96, 96}));
}

// A character the layer learns while its text is on the screen draws from then on: the
// text that shows it, kept over a frame and then grown, is drawn again in full.
TEST(TextGrowth, ALayerThatChangedRedrawsTheWholeText) {
  Scene scene;
  const std::string unknown = "\x82\xa2";
  const std::string text = unknown + std::string(kKanji);
  scene.Compose(Scene::List(text));
  for (TOstrel* t : {&scene.o, &scene.twin, &scene.afresh}) t->PrepareText(0, unknown);
  // Kept unchanged, the text keeps the blank it was drawn with (the afresh frame does not).
  for (TOstrel* t : {&scene.o, &scene.twin}) BuildAndCompose(*t, Scene::List(text));
  Poison(scene.o);
  const Composed c = scene.Compose(Scene::List(text + std::string(kKanji)));
  EXPECT_EQ(c.bounding, (Rect{0, 32, 96, 96}));
}

}  // namespace
