// Composition: which pixels a frame repaints (read from a poisoned back buffer), what it
// reports, and that the result always equals the list drawn cue by cue from scratch.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "graphics/compositor.h"
#include "graphics/compositor_fixture.h"

namespace {

using namespace compositor_test;
using platform::Rect;

constexpr int kW = 256, kH = 192;

std::vector<std::uint8_t> Pixels(TOstrel& o) {
  const auto p = o.LockBackBuffer();
  return {p.begin(), p.end()};
}

// Composes `before`, poisons the buffer, composes `after`; checks that the frame equals the
// list drawn from scratch where repainted and the frame before elsewhere.
struct PoisonRun {
  std::vector<std::uint8_t> mask;
  Composed second;
};

PoisonRun ComposeOverPoison(TOstrel& o, const CueList& before, const CueList& after) {
  // A twin composes the same lists without the poison: its frame must equal the list drawn
  // from scratch (blends over kept pixels read the poison in `o`).
  TOstrel twin;
  InitScene(twin, o.GetWidth(), o.GetHeight());
  for (TOstrel* t : {&o, &twin}) BuildAndCompose(*t, before);
  Poison(o);
  PoisonRun run;
  run.second = BuildAndCompose(o, after);
  run.mask = RepaintedMask(o);
  const Composed twin_report = BuildAndCompose(twin, after);
  EXPECT_EQ(twin_report.bounding, run.second.bounding);
  EXPECT_TRUE(Pixels(twin) == DrawnFromScratch(twin, twin.ComposedCues()))
      << "the composed frame differs from the list drawn from scratch";
  return run;
}

std::size_t Count(const std::vector<std::uint8_t>& mask) {
  return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), 1));
}

// The first pixel where the masks differ, for a readable failure.
std::string FirstDifference(const std::vector<std::uint8_t>& got,
                            const std::vector<std::uint8_t>& want, int width) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "at (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
             "): repainted " + std::to_string(got[i]);
    }
  }
  return "none";
}

void Fills(TOstrel& o, int count, int moved = -1) {
  for (int i = 1; i < count; ++i) {
    const bool m = i == moved;
    o.AddFill(m ? 150 : 20 * i, m ? 120 : 10 * i, 30, 25, 0x111111 * i, i % 2 ? 1.0f : 0.5f,
              BlendNormal);
  }
}

Rect FillRect(int i) { return {20 * i, 10 * i, 20 * i + 30, 10 * i + 25}; }

// A frame at rest: a picture (a sprite's frame, chosen by its source column) below a text
// and a translucent band that do not change.
void BlinkScene(TOstrel& o, int source_x) {
  o.AddFill(10, 10, 50, 50, 0x804020, 1.0f, BlendNormal);
  o.AddImagePart(128, 96, kOpaqueSlot, source_x, 0, 32, 32, 1.0f, BlendNormal, 0);
  o.AddText(40, 136, 0, "abc", 24, 24, 0xffffff, 1.0f);
  o.AddFill(0, 160, kW, 32, 0x203040, 0.5f, BlendNormal);
}

// The same at rest with a wait mark above everything, whose frame changes too.
void BlinkAndMarkScene(TOstrel& o, int source_x, int mark_x) {
  BlinkScene(o, source_x);
  o.AddImagePart(200, 64, kOpaqueSlot, mark_x, 0, 16, 16, 1.0f, BlendNormal, 0);
}

struct RepaintCase {
  const char* name;
  CueList before, after;
  std::function<std::vector<std::uint8_t>()> expected;
};

TEST(ComposeRepaints, ExactlyThePixelsThatChanged) {
  const CueList base = [](TOstrel& o) {
    o.AddFill(10, 10, 50, 50, 0x804020, 1.0f, BlendNormal);
    o.AddImage(40, 30, kOpaqueSlot, 1.0f, BlendNormal, 0);
  };
  const RepaintCase cases[] = {
      {"the same list twice", base, base, [] { return MaskOf(kW, kH, {}); }},
      {"a semi-transparent fill appended", base,
       [&](TOstrel& o) {
         base(o);
         o.AddFill(70, 40, 30, 20, 0x102030, 0.5f, BlendNormal);
       },
       [] {
         return MaskOf(kW, kH, {{70, 40, 100, 60}});
       }},
      // The fills after it stay where they are; only where fills 8 and 9 lie over its new
      // place is the tile drawn whole again.
      {"cue 3 of 10 changed", [](TOstrel& o) { Fills(o, 10); }, [](TOstrel& o) { Fills(o, 10, 3); },
       [] {
         return MaskOf(kW, kH, {TilesOf(FillRect(3)), {150, 120, 180, 145}, {160, 96, 192, 128}});
       }},
      {"a picture below a text and a band shows another part", [](TOstrel& o) { BlinkScene(o, 0); },
       [](TOstrel& o) { BlinkScene(o, 32); },
       [] {
         return MaskOf(kW, kH, {{128, 96, 160, 128}});
       }},
      // The text and the band between the two changes stay as they are; the mark's old tile
      // is drawn again whole.
      {"a picture and a mark above the text and the band both change",
       [](TOstrel& o) { BlinkAndMarkScene(o, 0, 0); },
       [](TOstrel& o) { BlinkAndMarkScene(o, 32, 16); },
       [] {
         return MaskOf(kW, kH, {{128, 96, 160, 128}, {192, 64, 224, 96}});
       }},
      {"an alpha picture removed leaves its clear band alone",
       [](TOstrel& o) { o.AddImage(0, 0, kBandsSlot, 1.0f, BlendNormal, 0); }, [](TOstrel&) {},
       [] {
         return MaskOf(kW, kH, {{32, 0, 128, 96}});
       }},
      {"a palette RLE picture removed leaves its clear band alone",
       [](TOstrel& o) { o.AddImage(4, 8, kBandsRleSlot, 1.0f, BlendNormal, 0); }, [](TOstrel&) {},
       [] {
         return MaskOf(kW, kH, {{32, 0, 160, 128}});
       }},
      {"only the text of the last cue changed",
       [&](TOstrel& o) {
         base(o);
         o.AddText(40, 40, 0, "abc", 24, 24, 0xffffff, 1.0f);
       },
       [&](TOstrel& o) {
         base(o);
         o.AddText(40, 40, 0, "abd", 24, 24, 0xffffff, 1.0f);
       },
       // 36 x 24 at (40, 40): the tiles of columns 1 and 2 in row 1.
       [] {
         return MaskOf(kW, kH, {{32, 32, 96, 64}});
       }},
      {"a picture that keeps no pixels neither draws nor hides", [&](TOstrel& o) { base(o); },
       [&](TOstrel& o) {
         base(o);
         o.AddImage(0, 0, kNoPixelsSlot, 1.0f, BlendNormal, 0);
       },
       [] { return MaskOf(kW, kH, {}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOstrel o;
    InitScene(o, kW, kH);
    const PoisonRun run = ComposeOverPoison(o, c.before, c.after);
    const auto want = c.expected();
    EXPECT_EQ(Count(run.mask), Count(want));
    EXPECT_TRUE(run.mask == want) << FirstDifference(run.mask, want, kW);
    if (Count(want) == 0) {
      EXPECT_EQ(run.second.bounding, (Rect{kW, kH, 0, 0}));
      for (const Rect& r : run.second.rows) EXPECT_EQ(r, (Rect{kW, kH, 0, 0}));
    }
  }
}

TEST(ComposeReports, TheRunsOfTheAppendedCueOnly) {
  TOstrel o;
  InitScene(o, kW, kH);
  BuildAndCompose(o, [](TOstrel&) {});
  const Composed c = BuildAndCompose(
      o, [](TOstrel& t) { t.AddFill(70, 40, 30, 20, 0x102030, 0.5f, BlendNormal); });
  EXPECT_EQ(c.returned, 6);
  EXPECT_EQ(c.bounding, (Rect{64, 32, 128, 64}));
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(c.rows[r], (r == 1 ? Rect{64, 32, 128, 64} : Rect{kW, kH, 0, 0})) << r;
  }
}

TEST(ComposeCover, AnOpaquePictureHidesTheCuesBelowItInItsWholeTiles) {
  struct Case {
    float opacity;
    int blend;
    int slot;
    std::uint16_t top;
  };
  const Case cases[] = {
      {1.0f, BlendNormal, kOpaqueSlot, 5},   {0.999f, BlendNormal, kOpaqueSlot, 0},
      {1.0f, BlendAdd, kOpaqueSlot, 0},      {1.0f, BlendNormal, kBandsSlot, 5},
      {1.0f, BlendNormal, kNoPixelsSlot, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    TOstrel o;
    InitScene(o, kW, kH);
    auto list = [&](int moved) {
      return [&, moved](TOstrel& t) {
        Fills(t, 5, moved);  // cues 1 to 4
        t.AddImage(32, 32, c.slot, c.opacity, c.blend, 0);
      };
    };
    ComposeOverPoison(o, list(-1), list(2));
    const auto top = o.TopMap();
    const int across = o.GetTileColumns();
    // The picture spans tiles 1 to 3 across and 1 to 2 down; the bands picture is opaque
    // only in its second and fourth column of tiles (x 64 ... 96 and 128 ... 160).
    EXPECT_EQ(top[1 * across + 1], c.slot == kBandsSlot ? 0 : c.top);
    EXPECT_EQ(top[1 * across + 2], c.top);
    EXPECT_EQ(top[2 * across + 2], c.top);
    EXPECT_EQ(top[0], 0);
  }
}

// The tiles a picture covers are kept from one composition to the next while its cue stays
// the same, even when the list is forgotten in between (ComposeNow); an effect that changes
// the picture in place (a mirror unpacks it and leaves its blocks mixed) must uncover the
// cues below it.
void ExpectCoveredAnewAfterAMirror(int slot, bool forgotten) {
  TOstrel o;
  InitScene(o, kW, kH);
  std::vector<TCue> composed_list;
  const auto compose = [&] {
    o.BeginCues(true);
    o.AddFill(0, 0, kW, kH, 0xff0000, 1.0f, BlendNormal);
    o.AddImage(32, 32, slot, 1.0f, BlendNormal, 0);
    const auto cues = o.BuildingCues();
    composed_list.assign(cues.begin(), cues.end());
    if (forgotten) {
      o.ComposeNow();
    } else {
      o.Compose(nullptr, {});
    }
  };
  const int across = o.GetTileColumns();
  compose();
  compose();
  // Cue 0 is the black fill BeginCues adds, 1 the red fill, 2 the picture.
  ASSERT_EQ(o.TopMap()[1 * across + 2], 2) << "the opaque band covers tile (2, 1)";
  o.MirrorSlot(slot, true, false);
  compose();
  EXPECT_EQ(o.TopMap()[1 * across + 2], 1);
  const auto pixels = o.LockBackBuffer();
  const std::vector<std::uint8_t> composed(pixels.begin(), pixels.end());
  o.UnlockBackBuffer();
  EXPECT_TRUE(composed == DrawnFromScratch(o, composed_list));
}

TEST(ComposeCover, AKeptPictureIsCoveredAnewOnceItsSlotChanges) {
  for (const int slot : {kBandsSlot, kBandsRleSlot}) {
    for (const bool forgotten : {false, true}) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << (forgotten ? ", list forgotten" : ""));
      ExpectCoveredAnewAfterAMirror(slot, forgotten);
    }
  }
}

TEST(ComposeReports, RowCountsZeroAndPastTheTileRows) {
  TOstrel o;
  InitScene(o, kW, kH);
  o.BeginCues(true);
  Rect bound;
  EXPECT_EQ(o.Compose(&bound, {}), 0);
  EXPECT_EQ(bound, (Rect{0, 0, kW, kH}));

  const Rect marker{1, 2, 3, 4};
  std::vector<Rect> rows(10, marker);
  o.BeginCues(true);
  o.AddFill(0, 100, 40, 80, 0xff, 1.0f, BlendNormal);
  EXPECT_EQ(o.Compose(&bound, rows), 6);
  EXPECT_EQ(rows[3], (Rect{0, 96, 64, 128}));
  EXPECT_EQ(rows[5], (Rect{0, 160, 64, 192}));
  EXPECT_EQ(rows[0], (Rect{kW, kH, 0, 0}));
  for (int r = 6; r < 10; ++r) EXPECT_EQ(rows[r], marker);

  // With fewer rows than tile rows, the rows below go to the last entry.
  std::vector<Rect> two(2);
  o.BeginCues(true);
  o.AddFill(0, 0, 10, 10, 0xff, 1.0f, BlendNormal);
  EXPECT_EQ(o.Compose(&bound, two), 2);
  EXPECT_EQ(two[0], (Rect{0, 0, 32, 32}));
  EXPECT_EQ(two[1], (Rect{0, 96, 64, 192}));
}

TEST(ComposeReports, ALogicalSizeNotAMultipleOfTheTileStaysInsideTheScreen) {
  TOstrel o;
  InitScene(o, 200, 150);
  ComposeOverPoison(
      o, [](TOstrel&) {},
      [](TOstrel& t) {
        t.AddFill(150, 100, 500, 500, 0x00ff00, 0.5f, BlendAdd);
        t.AddImage(120, 90, kBandsRleSlot, 0.7f, BlendNormal, 0);
        t.AddRefresh(190, 140, 50, 50, 1);
      });
  Composed c = BuildAndCompose(o, [](TOstrel& t) {
    t.AddFill(150, 100, 500, 500, 0x00ff00, 0.5f, BlendAdd);
    t.AddRefresh(190, 140, 50, 50, 2);
  });
  EXPECT_LE(c.bounding.right, 200);
  EXPECT_LE(c.bounding.bottom, 150);
  EXPECT_EQ(c.rows.size(), 5u);
  // The picture's clear band (x 120 ... 152) leaves the tiles of column 3 alone.
  EXPECT_EQ(c.rows[4], (Rect{128, 128, 200, 150}));
}

TEST(ComposeFill, KnownAnswers) {
  struct Case {
    const char* name;
    std::uint8_t under;
    int colour;
    float opacity;
    int blend;
    std::array<std::uint8_t, 4> want;  // B, G, R, T
  };
  const Case cases[] = {
      {"add over white saturates", 0xff, 0x204060, 0.5f, BlendAdd, {0xff, 0xff, 0xff, 0}},
      {"add over black halves", 0x00, 0x204060, 0.5f, BlendAdd, {0x30, 0x20, 0x10, 0}},
      {"opacity above 1 is 1", 0x40, 0x102030, 1.5f, BlendNormal, {0x30, 0x20, 0x10, 0}},
      {"opacity below 0 draws nothing", 0x40, 0x102030, -0.5f, BlendNormal, {0x40, 0x40, 0x40, 0}},
      // a = 127: red 255 * 127 / 255 = 127 plus 255 * 128 / 255 = 128.
      {"half red over white", 0xff, 0xff0000, 0.5f, BlendNormal, {128, 128, 255, 0}},
      {"another blend mode draws nothing", 0x40, 0xffffff, 1.0f, 2, {0x40, 0x40, 0x40, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOstrel o;
    o.Initialize(4, 4, 1, 8, 0, {}, 1.0f, false);
    std::vector<std::uint8_t> px(64);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 0 : c.under;
    EXPECT_TRUE(o.Fill(1, 1, 2, 2, c.colour, c.opacity, px, c.blend));
    EXPECT_EQ((std::array{px[20], px[21], px[22], px[23]}), c.want);
    EXPECT_EQ(px[0], c.under);
  }
  TOstrel o;
  o.Initialize(4, 4, 1, 8, 0, {}, 1.0f, false);
  std::vector<std::uint8_t> px(64);
  EXPECT_FALSE(o.Fill(4, 0, 2, 2, 0, 1.0f, px, BlendNormal));
  EXPECT_FALSE(o.Fill(-2, 0, 2, 2, 0, 1.0f, px, BlendNormal));
}

TEST(ComposeClip, ToScreenTable) {
  struct Case {
    int x, y, w, h;
    bool visible;
    int cx, cy, cw, ch;
  };
  const Case cases[] = {
      {0, 0, 0, 0, true, 0, 0, 100, 80},
      {-10, -5, 30, 20, true, 0, 0, 20, 15},
      {90, 70, 30, 30, true, 90, 70, 10, 10},
      {100, 0, 5, 5, false, 100, 0, -5, 5},
      {-40, 0, 30, 5, false, 0, 0, -10, 5},
      {INT32_MIN, 0, INT32_MAX, 5, false, 0, 0, INT32_MIN, 5},
  };
  TOstrel o;
  o.Initialize(100, 80, 1, 8, 0, {}, 1.0f, false);
  for (const auto& c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    EXPECT_EQ(o.ClipToScreen(x, y, w, h), c.visible) << c.x;
    if (c.visible) {
      EXPECT_EQ(std::tie(x, y, w, h), std::tie(c.cx, c.cy, c.cw, c.ch));
    }
  }
}

TEST(TextMeasure, Table) {
  struct Case {
    const char* text;
    bool outline;
    int w, h;
  };
  const Case cases[] = {
      {"ab", false, 24, 24},
      {"a\nbc", false, 24, 48},
      {"a\n", false, 12, 24},
      {"a\x82", false, 12, 24},
      {"\x82\xa0", false, 24, 24},
      {"\xb1"
       "A",
       false, 24, 24},
      {"ab", true, 26, 26},
      {"\x82\xa0\x82\xa0", true, 50, 26},
  };
  TTextLayer layer;
  layer.Create(24, 24, 0, DecorationFrame, 16, "", 4);
  for (const auto& c : cases) {
    int w = 0, h = 0;
    layer.Measure(w, h, c.text, 24, 24, c.outline);
    EXPECT_EQ(std::tie(w, h), std::tie(c.w, c.h)) << c.text;
  }
  TTextLayer bold;
  bold.Create(24, 24, 5, DecorationFrame, 16, "", 4);
  int w = 0, h = 0;
  bold.Measure(w, h, "ab", 24, 24, true);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(28, 28));
}

}  // namespace
