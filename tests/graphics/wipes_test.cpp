// Wipe patterns: the lines and blocks of each step, what they report, the dissolve order, and
// wipe cues as composition draws them.
#include "graphics/wipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "graphics/compositor.h"
#include "graphics/compositor_fixture.h"

namespace {

using platform::Rect;
using namespace compositor_test;

constexpr int W = 1280, H = 960;
const std::array<int, 64> kNoOrder{};

// Lines (rows, or columns with across) that the pieces of a step cover, each drawn once.
std::vector<int> LinesOf(const std::vector<WipePiece>& pieces, bool across) {
  // Lines are kept in piece order, repeats included, so comparing with a list without repeats also
  // catches a line drawn twice.
  std::vector<int> lines;
  for (const WipePiece& p : pieces) {
    EXPECT_EQ(p.opacity, 1.0f);
    if (across) {
      EXPECT_EQ(p.rect.top, 0);
      EXPECT_EQ(p.rect.bottom, H);
      for (int x = p.rect.left; x < p.rect.right; ++x) lines.push_back(x);
    } else {
      EXPECT_EQ(p.rect.left, 0);
      EXPECT_EQ(p.rect.right, W);
      for (int y = p.rect.top; y < p.rect.bottom; ++y) lines.push_back(y);
    }
  }
  return lines;
}

std::vector<int> Range(int from, int to, std::initializer_list<int> without = {}) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) {
    if (std::find(without.begin(), without.end(), i) == without.end()) v.push_back(i);
  }
  return v;
}

std::vector<int> Within(const std::vector<int>& lines, int from, int to) {
  std::vector<int> v;
  for (int l : lines) {
    if (l >= from && l < to) v.push_back(l);
  }
  std::sort(v.begin(), v.end());
  return v;
}

struct StepCase {
  int pattern, step;
  bool across;
  // Lines expected within [from, to).
  int from, to;
  std::vector<int> lines;
  std::vector<Rect> reports;
};

TEST(WipePieces, BandsLineByLine) {
  const StepCase cases[] = {
      {1, 0, false, 0, 32, Range(0, 32, {19}), {{0, 0, W, 256}}},
      {1, 0, false, 240, H, {247}, {{0, 0, W, 256}}},
      {1, 3, false, 0, 48, {}, {{0, 48, W, 304}}},
      {1, 3, false, 48, 64, Range(48, 64), {{0, 48, W, 304}}},
      {2, 0, false, H - 32, H, Range(H - 32, H, {H - 20}), {{0, H - 256, W, H}}},
      {2, 0, false, 0, H - 256, {}, {{0, H - 256, W, H}}},
      {3, 0, true, 0, 32, Range(0, 32, {19}), {{0, 0, 256, H}}},
      {3, 0, true, 240, W, {247}, {{0, 0, 256, H}}},
      {4, 0, true, W - 32, W, Range(W - 32, W, {W - 20}), {{W - 256, 0, W, H}}},
      {5, 0, false, 0, 8, Range(0, 8), {{0, 0, W, 64}}},
      {5, 0, false, 56, H, {56}, {{0, 0, W, 64}}},
      {6, 1, false, H - 16, H, Range(H - 16, H - 8), {{0, H - 72, W, H - 8}}},
      {7, 2, true, 16, 24, Range(16, 24), {{16, 0, 80, H}}},
      {8, 0, true, W - 8, W, Range(W - 8, W), {{W - 64, 0, W, H}}},
      // Bands are cut to the screen and still reported.
      {1, -1, false, 0, 16, Range(0, 16, {3}), {{0, 0, W, 240}}},
      {2, 59, false, 0, H, Range(0, 16), {{0, 0, W, 16}}},
      {1, 60, false, 0, H, {}, {}},
      {0, 0, false, 0, H, {}, {}},
      {10, 0, false, 0, H, {}, {}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " step " << c.step);
    const WipeSteps steps{c.pattern, c.step, c.step};
    EXPECT_EQ(Within(LinesOf(WipePieces(steps, W, H, kNoOrder), c.across), c.from, c.to), c.lines);
    EXPECT_EQ(WipeReports(steps, W, H, kNoOrder), c.reports);
  }
}

TEST(WipePieces, EveryStepSoFarIsTheLinesBehindTheBandAndTheBand) {
  for (int pattern = 1; pattern <= 8; ++pattern) {
    for (int step : {0, 3, 17}) {
      SCOPED_TRACE(testing::Message() << pattern << " " << step);
      const bool across = (pattern - 1) % 4 >= 2;
      std::vector<int> every;
      // Step -20 lies before any band reaches the screen: 16 strips of 16 lines first touch it at
      // step -15.
      for (int s = -20; s <= step; ++s) {
        const auto lines = LinesOf(WipePieces({pattern, s, s}, W, H, kNoOrder), across);
        every.insert(every.end(), lines.begin(), lines.end());
      }
      std::sort(every.begin(), every.end());
      // Bands of neighbouring steps overlap, so the union repeats lines. The state below is sorted
      // but not stripped of repeats, so it passes only if each line is drawn once.
      every.erase(std::unique(every.begin(), every.end()), every.end());
      auto state = LinesOf(WipePieces({pattern, kEveryStep, step}, W, H, kNoOrder), across);
      std::sort(state.begin(), state.end());
      EXPECT_EQ(state, every);
      // Steps 2 to step drawn at once are those steps' lines.
      std::vector<int> some;
      for (int s = 2; s <= step; ++s) {
        const auto lines = LinesOf(WipePieces({pattern, s, s}, W, H, kNoOrder), across);
        some.insert(some.end(), lines.begin(), lines.end());
      }
      std::sort(some.begin(), some.end());
      some.erase(std::unique(some.begin(), some.end()), some.end());
      if (step >= 2) {
        auto since = LinesOf(WipePieces({pattern, 2, step}, W, H, kNoOrder), across);
        std::sort(since.begin(), since.end());
        EXPECT_EQ(since, some);
      }
    }
  }
}

// Sorting a copy and comparing it with 0 to 63 catches a repeated block and a missing one alike,
// and leaves the order itself alone.
bool IsPermutation(const std::array<int, 64>& order) {
  std::array<int, 64> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::array<int, 64> identity{};
  std::iota(identity.begin(), identity.end(), 0);
  return sorted == identity;
}

TEST(DissolveOrder, IsAPermutationWhateverTheGeneratorSays) {
  std::array<int, 64> order{};
  // Each draw picks an index among the blocks left and the list closes up behind it: a constant 0
  // gives 0, 1, 2 and so on, while 32767 takes the last one left each time.
  BuildDissolveOrder(order, [] { return 0; });
  std::array<int, 64> identity{};
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(order, identity);
  BuildDissolveOrder(order, [] { return 32767; });
  EXPECT_TRUE(IsPermutation(order));
  EXPECT_EQ(order[0], 63);
  EXPECT_EQ(order[63], 0);
  // 99999 scaled to 64 entries would be 195, so the pick has to be held inside the list.
  for (int wild : {-5, 99999}) {
    BuildDissolveOrder(order, [wild] { return wild; });
    EXPECT_TRUE(IsPermutation(order));
  }
  DissolveRandom random;
  BuildDissolveOrder(order, [&] { return random.Next(); });
  EXPECT_TRUE(IsPermutation(order));
  // 41, 18467, 6334: indices 0 of 64, 35 of 63, 11 of 62.
  EXPECT_EQ(order[0], 0);
  // 18467 x 63 / 32768 is 35.5, so index 35 of the blocks left. Block 0 is gone, which makes it
  // block 36; then index 11 is block 12.
  EXPECT_EQ(order[1], 36);
  EXPECT_EQ(order[2], 12);
}

TEST(DissolveRandom, FifteenBitsFromTheSequence) {
  DissolveRandom r;
  EXPECT_EQ(r.Next(), 41);
  EXPECT_EQ(r.Next(), 18467);
  EXPECT_EQ(r.Next(), 6334);
  DissolveRandom seeded(7);
  for (int i = 0; i < 1000; ++i) {
    const int v = seeded.Next();
    ASSERT_GE(v, 0);
    // A value above 32767 could scale to an index past the last block left.
    ASSERT_LE(v, 32767);
  }
}

TEST(WipePieces, DissolveStages) {
  std::array<int, 64> order{};
  std::iota(order.begin(), order.end(), 0);
  // Reversed, so stage 0 takes blocks 63 and 62 and a block number cannot be mistaken for its
  // place in the order.
  std::reverse(order.begin(), order.end());
  auto block = [](int b) {
    return Rect{b % 8 * 160, b / 8 * 120, b % 8 * 160 + 160, b / 8 * 120 + 120};
  };
  using Pieces = std::vector<std::pair<Rect, float>>;
  auto pieces = [&](WipeSteps steps) {
    Pieces out;
    for (const WipePiece& p : WipePieces(steps, W, H, order)) out.emplace_back(p.rect, p.opacity);
    return out;
  };
  EXPECT_EQ(pieces({9, 0, 0}), (Pieces{{block(63), 0.5f}, {block(62), 0.5f}}));
  // A step draws its own stage at half opacity and the stage before it in full. Step 5 takes order
  // entries 8 and 9 (blocks 55 and 54) in full and entries 10 and 11 at half. The 32 stages end at
  // step 31, so step 32 only completes the last pair.
  EXPECT_EQ(pieces({9, 5, 5}),
            (Pieces{{block(55), 1.0f}, {block(54), 1.0f}, {block(53), 0.5f}, {block(52), 0.5f}}));
  EXPECT_EQ(pieces({9, 32, 32}), (Pieces{{block(1), 1.0f}, {block(0), 1.0f}}));
  EXPECT_TRUE(pieces({9, 33, 33}).empty());
  EXPECT_TRUE(pieces({9, -1, -1}).empty());
  EXPECT_EQ(pieces({9, kEveryStep, 2}), (Pieces{{block(63), 1.0f},
                                                {block(62), 1.0f},
                                                {block(61), 1.0f},
                                                {block(60), 1.0f},
                                                {block(59), 0.5f},
                                                {block(58), 0.5f}}));
  EXPECT_EQ(WipeReports({9, 0, 0}, W, H, order), (std::vector<Rect>{block(63), block(62)}));
}

// A compositor of 256 x 192 with a picture in slot 10 and slot 11 holding the screen's
// first composition.
class WipeCues : public testing::Test {
 protected:
  void SetUp() override {
    InitScene(o, 256, 192);
    BuildAndCompose(o, [](TOstrel& t) {
      t.AddFill(0, 0, 256, 192, 0x2040c0, 1.0f, BlendNormal);
      t.AddImage(20, 30, kOpaqueSlot, 1.0f, BlendNormal, 0);
    });
    // The finished scene becomes slot 10, the picture that Step wipes in over black.
    o.CaptureScreen(10, false);
  }
  Composed Step(int pattern, int step) {
    return BuildAndCompose(o, [&](TOstrel& t) { t.AddWipe(10, pattern, step); });
  }
  std::vector<std::uint8_t> Screen() {
    const auto p = o.LockBackBuffer();
    return {p.begin(), p.end()};
  }
  TOstrel o;
};

TEST_F(WipeCues, ABandStepDrawsItsLinesAndReportsItsBand) {
  Step(1, 0);
  // Poisoned after step 0, so that the mask shows what step 1 alone draws.
  Poison(o);
  const Composed c = Step(1, 1);
  EXPECT_EQ(c.bounding, (Rect{0, 16, 256, 192}));
  EXPECT_EQ(c.rows[0], (Rect{0, 16, 256, 32}));
  EXPECT_EQ(c.rows[5], (Rect{0, 160, 256, 192}));
  const auto repainted = RepaintedMask(o);
  // Row 16 (strip 0) and strip 1 but for its line 3 (row 35) are drawn, row 15 not again.
  EXPECT_EQ(repainted[16 * 256], 1);
  EXPECT_EQ(repainted[15 * 256], 0);
  EXPECT_EQ(repainted[(16 + 16 + 3) * 256], 0);
  EXPECT_EQ(repainted[(16 + 16 + 4) * 256], 1);
}

TEST_F(WipeCues, WrongPatternsAndKeptPicturesDrawNothing) {
  for (int pattern : {0, 10, -3}) {
    Poison(o);
    // A list with nothing to compare with: the black fill covers every tile.
    o.BeginCues(false);
    o.ComposeNow();
    const Composed c = Step(pattern, 2);
    // The black fill below is repainted; the wipe adds nothing to it.
    EXPECT_EQ(c.bounding, (Rect{0, 0, 256, 192}));
    EXPECT_EQ(Screen(), DrawnFromScratch(o, o.ComposedCues()));
  }
  // A slot whose picture is kept in palette RLE draws nothing either.
  BuildAndCompose(o, [](TOstrel& t) { t.AddWipe(kBandsRleSlot, 1, 0); });
  const auto before = Screen();
  BuildAndCompose(o, [](TOstrel& t) { t.AddWipe(kBandsRleSlot, 1, 1); });
  // Step 1 of a working wipe would add lines, so an unchanged screen shows that the slot is passed
  // over.
  EXPECT_EQ(Screen(), before);
}

TEST_F(WipeCues, TheDissolveOrderIsBuiltAtStepZeroAndSurvivesReloads) {
  int calls = 0;
  o.SetDissolveSource([&] {
    ++calls;
    return 0;
  });
  Step(9, 0);
  EXPECT_EQ(calls, 64);
  std::array<int, 64> identity{};
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(o.Slot(10)->DissolveOrder(), identity);
  // The same step again takes the order it has; a later step never rebuilds it.
  Step(9, 0);
  Step(9, 1);
  EXPECT_EQ(calls, 64);
  // From here a rebuild would put block 63 first, so an unchanged identity proves that neither the
  // capture nor step 2 built a new order.
  o.SetDissolveSource([] { return 32767; });
  o.CaptureScreen(10, false);
  EXPECT_EQ(o.Slot(10)->DissolveOrder(), identity);
  Step(9, 2);
  EXPECT_EQ(o.Slot(10)->DissolveOrder(), identity);
  // Going back to step 0 from a later one starts a new dissolve and draws a new order.
  Step(9, 0);
  EXPECT_EQ(o.Slot(10)->DissolveOrder()[0], 63);
}

TEST_F(WipeCues, DissolveReportsItsBlocksRowByRow) {
  o.SetDissolveSource([] { return 0; });
  Step(9, 0);
  const Composed c = Step(9, 1);
  // Stage 0 (blocks 0 and 1) at full opacity, stage 1 (blocks 2 and 3) at half: 32 x 24 each.
  EXPECT_EQ(c.bounding, (Rect{0, 0, 128, 24}));
  EXPECT_EQ(c.rows[0], (Rect{0, 0, 128, 24}));
  // Blocks are 24 rows high and the first tile row is 32, so nothing reaches the second.
  EXPECT_TRUE(c.rows[1].IsEmpty());
  EXPECT_EQ(Screen(), DrawnFromScratch(o, o.ComposedCues()));
}

TEST_F(WipeCues, SkippedStepsAreCaughtUp) {
  for (int pattern = 1; pattern <= 9; ++pattern) {
    SCOPED_TRACE(pattern);
    Step(pattern, 0);
    Step(pattern, 1);
    // Steps 2 and 3 were never composed. For pattern 1, drawing step 4 alone would start at row 64
    // and leave row 35, skipped by step 1, black; for the dissolve, stage 1 would stay at half
    // opacity.
    Step(pattern, 4);
    Step(pattern, 5);
    EXPECT_EQ(Screen(), DrawnFromScratch(o, o.ComposedCues()));
    o.ComposeNow();
  }
}

// After the interruption at step 3 the ground below is repainted, so drawing the newest step alone
// would lose the lines of steps 0 to 2; the wipe must be drawn from its first step again.
TEST_F(WipeCues, AWipeKeepsItsProgressWhenTheListIsForgotten) {
  for (int pattern = 1; pattern <= 9; ++pattern) {
    SCOPED_TRACE(pattern);
    for (int step = 0; step < 6; ++step) {
      if (step == 3) {
        // A capture of another scene forgets the list and repaints everything below.
        o.BeginCues(true);
        o.AddFill(0, 0, 50, 50, 0xffffff, 1.0f, BlendNormal);
        o.ComposeNow();
        o.CaptureScreen(12, false);
      }
      BuildAndCompose(o, [&](TOstrel& t) {
        t.AddImage(0, 0, kOpaqueSlot, 1.0f, BlendNormal, 0);
        t.AddWipe(10, pattern, step);
      });
      ASSERT_EQ(Screen(), DrawnFromScratch(o, o.ComposedCues())) << "step " << step;
    }
  }
}

TEST_F(WipeCues, AWipeThatEndsOrChangesItsPatternUncoversWhatItDrew) {
  Step(3, 0);
  Step(3, 1);
  BuildAndCompose(o, [](TOstrel&) {});
  EXPECT_EQ(Screen(), DrawnFromScratch(o, o.ComposedCues()));
  Step(1, 0);
  Step(1, 1);
  // Pattern 1 had reached row 192 while the first band of pattern 5 ends at row 64, so the rows
  // below must return to black.
  Step(5, 0);
  EXPECT_EQ(Screen(), DrawnFromScratch(o, o.ComposedCues()));
}

TEST_F(WipeCues, AnUnchangedWipeRedrawsWhereACueAboveItChanged) {
  for (int stamp = 0; stamp < 3; ++stamp) {
    BuildAndCompose(o, [&](TOstrel& t) {
      t.AddWipe(10, 5, 3);
      // The half-transparent fill moves 30 columns a pass. Where it leaves, and where it overlaps
      // its old place, the wipe must be drawn again first, or the red would stay or blend twice.
      // The fill covers rows 5 to 44 and the band of step 3 starts at row 24, so the rows of
      // earlier steps are needed too.
      t.AddFill(10 + 30 * stamp, 5, 40, 40, 0xff0000, 0.5f, BlendNormal);
    });
    EXPECT_EQ(Screen(), DrawnFromScratch(o, o.ComposedCues()));
  }
}

}  // namespace
