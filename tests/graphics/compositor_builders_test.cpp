// The compositor's cue builders, list stack, slot release, font change and tables.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "graphics/compositor.h"
#include "graphics/compositor_fixture.h"
#include "tools/sg_writer.h"

namespace {

using namespace compositor_test;

// Each test gets a new compositor with the scene of InitScene at scale 1. The tests rely on its
// limits: 64 slots, of which slot 9 is empty, and room for 256 cues. Text layer 7 is out of range.
class Builders : public ::testing::Test {
 protected:
  void SetUp() override { InitScene(o, 1280, 960); }
  // Asked again at each check, so that the list is seen as it stands after the last push, pop or
  // release.
  std::span<const TCue> Cues() const { return o.BuildingCues(); }
  TOstrel o;
};

TEST_F(Builders, BeginCuesStartsWithOneOpaqueBlackFillOrNothing) {
  o.BeginCues(true);
  ASSERT_EQ(Cues().size(), 1u);
  const TCue& c = Cues()[0];
  EXPECT_EQ(c.kind, CueFill);
  EXPECT_EQ(c.blend, BlendNormal);
  EXPECT_EQ(std::tie(c.x, c.y, c.width, c.height, c.colour), std::make_tuple(0, 0, 1280, 960, 0));
  EXPECT_EQ(c.opacity, 1.0f);
  // Beginning again also throws away the cues built so far, here the black fill.
  o.BeginCues(false);
  EXPECT_TRUE(Cues().empty());
}

// The black start covers the whole screen at every scale; the cues after it are scaled.
TEST(BeginCues, TheBlackFillCoversTheScreenAtEveryScale) {
  for (const auto& [width, height, scale] :
       {std::make_tuple(1024, 768, 0.8f), std::make_tuple(640, 480, 0.5f),
        std::make_tuple(1280, 960, 1.0f)}) {
    TOstrel scaled;
    scaled.Initialize(width, height, 64, 256, 0, {}, scale, false);
    scaled.BeginCues(true);
    // The same 1280 x 960 as the scene's full size: at 0.8 it becomes 1024 x 768, exactly the
    // screen. The black fill is already in screen pixels, and scaling it too would leave it 819
    // wide.
    scaled.AddFill(0, 0, 1280, 960, 7, 1.0f, BlendNormal);
    const auto cues = scaled.BuildingCues();
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(std::tie(cues[0].x, cues[0].y, cues[0].width, cues[0].height),
              std::make_tuple(0, 0, width, height))
        << scale;
    EXPECT_EQ(std::tie(cues[1].width, cues[1].height), std::make_tuple(width, height)) << scale;
  }
}

// Opacities past the ends: NaN and 0 or less draw nothing, more than 1 draws as 1.
TEST_F(Builders, FillOpacityOutsideItsRangeIsCut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Colour 200 lies in the low byte, which is the first byte of the pixel. Over a background of
  // 10, a full draw gives 200 in normal mode and 210 in add mode, and 10 means nothing was drawn.
  for (const auto& [opacity, blend, expected] :
       {std::make_tuple(nan, BlendNormal, 10), std::make_tuple(nan, BlendAdd, 10),
        std::make_tuple(-1.0f, BlendNormal, 10), std::make_tuple(-1.0f, BlendAdd, 10),
        std::make_tuple(2.0f, BlendNormal, 200), std::make_tuple(2.0f, BlendAdd, 210)}) {
    std::vector<std::uint8_t> pixels(1280 * 960 * 4, 10);
    // The return value is true even when the opacity leaves nothing to draw, so it does not tell
    // whether pixels changed.
    EXPECT_TRUE(o.Fill(5, 5, 2, 2, 200, opacity, pixels, blend));
    EXPECT_EQ(pixels[(5 * 1280 + 5) * 4], expected) << opacity << " " << blend;
  }
}

// A reset cue is not all zeroes: a colour of 0 would be black and an opacity of 0 would draw
// nothing, so these two go back to white and 1.
TEST(Cue, ResetKeepsWhiteAndFullOpacity) {
  TCue c;
  c.x = 5;
  c.Reset();
  EXPECT_EQ(c.colour, 0xffffff);
  EXPECT_EQ(c.opacity, 1.0f);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.text[0], '\0');
}

struct ScaleCase {
  float scale;
  int x, w;
  int want_x, want_w;
};

// A length is the scaled end minus the scaled start, both cut toward zero. At 0.8, x 10 and width
// 15 give 8 and 20 - 8 = 12; x -3 and width 2 give -2 and 0 - (-2) = 2. With x 0 and width 1 both
// ends fall on 0, and the fill is kept with width 0.
TEST(BuilderScaling, CoordinatesTruncateAndLengthsScaleByTheirEnds) {
  const ScaleCase cases[] = {
      {1.0f, 10, 15, 10, 15}, {1.0f, -7, 40000, -7, 40000}, {0.8f, 3, 1, 2, 1}, {0.8f, 1, 1, 0, 1},
      {0.8f, 10, 15, 8, 12},  {0.8f, -3, 2, -2, 2},         {0.8f, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    TOstrel o;
    o.Initialize(1280, 960, 4, 256, 1, {}, c.scale, false);
    o.BeginCues(false);
    // The same numbers serve for both axes, so each case checks x with width and y with height.
    o.AddFill(c.x, c.x, c.w, c.w, 0, 1.0f, BlendNormal);
    const TCue& cue = o.BuildingCues()[0];
    EXPECT_EQ(std::tie(cue.x, cue.width), std::tie(c.want_x, c.want_w)) << c.scale << " " << c.x;
    EXPECT_EQ(std::tie(cue.y, cue.height), std::tie(c.want_x, c.want_w));
  }
}

TEST(BuilderScaling, AdjacentRectanglesStayAdjacent) {
  for (float scale : {1.0f, 0.8f, 0.625f}) {
    TOstrel o;
    o.Initialize(1280, 960, 4, 256, 1, {}, scale, false);
    o.BeginCues(false);
    // The row starts left of zero and crosses it, where cutting toward zero changes direction. At
    // 0.8 the rectangle at -5 of width 3 runs from -4 to -1; scaling its width alone would give 2
    // and leave a gap of one pixel before the next.
    int x = -13;
    for (int w : {7, 1, 3, 10, 25, 1, 1, 64}) {
      o.AddFill(x, 0, w, 1, 0, 1.0f, BlendNormal);
      x += w;
    }
    const auto cues = o.BuildingCues();
    for (std::size_t i = 1; i < cues.size(); ++i)
      EXPECT_EQ(cues[i - 1].x + cues[i - 1].width, cues[i].x) << scale << " at " << i;
  }
}

TEST_F(Builders, ImagesNeedASlotInRangeWithFramesAndALengthThatSurvivesScaling) {
  o.BeginCues(false);
  o.AddImage(0, 0, 64, 1.0f, BlendNormal, 0);
  o.AddImage(0, 0, -1, 1.0f, BlendNormal, 0);
  o.AddImage(0, 0, 9, 1.0f, BlendNormal, 0);  // empty
  EXPECT_TRUE(Cues().empty());
  // Slots 64 and -1 are counted; the empty slot 9 is refused without being counted, since its
  // number is in range.
  EXPECT_EQ(o.GetCounters().slots_out_of_range, 2u);
  o.AddImagePart(5, 6, kOpaqueSlot, 7, 8, 9, 10, 0.5f, BlendAdd, 3);
  ASSERT_EQ(Cues().size(), 1u);
  const TCue& c = Cues()[0];
  EXPECT_EQ(std::tie(c.kind, c.x, c.y, c.source_x, c.source_y, c.width, c.height, c.slot_or_layer,
                     c.blend, c.redraw_stamp),
            std::make_tuple(CueImage, 5, 6, 7, 8, 9, 10, int{kOpaqueSlot}, int{BlendAdd}, 3));
  EXPECT_EQ(c.opacity, 0.5f);

  TOstrel small;
  small.Initialize(1280, 960, 4, 256, 1, {}, 0.8f, false);
  small.LoadSlot(1, *tools::WriteSgFile(0, false, {2, 2, std::vector<std::uint8_t>(16, 255)}));
  small.BeginCues(false);
  // A length of 1 is cut to 0 at scale 0.8. Blit takes 0 to mean up to the frame's edge, so such a
  // cue could paint far more than was asked; it is refused whether the width or the height
  // vanishes. AddImage, which is given no lengths, still adds its cue.
  small.AddImagePart(0, 0, 1, 0, 0, 1, 5, 1.0f, BlendNormal, 0);
  small.AddImagePart(0, 0, 1, 0, 0, 5, 1, 1.0f, BlendNormal, 0);
  EXPECT_TRUE(small.BuildingCues().empty());
  small.AddImage(0, 0, 1, 1.0f, BlendNormal, 0);
  EXPECT_EQ(small.BuildingCues().size(), 1u);
}

TEST_F(Builders, TextNeedsALayerInRangeAndKeeps255Bytes) {
  o.BeginCues(false);
  o.AddText(0, 0, 7, "a", 24, 24, 0, 1.0f);
  o.AddTextOutline(0, 0, -1, "a", 24, 24, 0, 1.0f);
  EXPECT_TRUE(Cues().empty());
  const std::string long_text(300, 'x');
  std::string other = long_text;
  // Byte 280 lies past the 255 bytes a cue keeps, so this text must compare equal to the first;
  // byte 254, changed below, is the last one kept and must make a difference.
  other[280] = 'y';
  std::string near = long_text;
  near[254] = 'y';
  o.AddText(3, 4, 2, long_text, 24, 30, 0x123456, 0.5f);
  o.AddText(3, 4, 2, other, 24, 30, 0x123456, 0.5f);
  o.AddText(3, 4, 2, near, 24, 30, 0x123456, 0.5f);
  o.AddTextOutline(3, 4, 2, "ab", 24, 30, 0, 1.0f);
  ASSERT_EQ(Cues().size(), 4u);
  const TCue& c = Cues()[0];
  EXPECT_EQ(c.kind, CueText);
  // The length stays that of the whole text, although only 255 bytes are stored; the length of the
  // stored text has to be taken from Text().
  EXPECT_EQ(c.text_length, 300);
  EXPECT_EQ(std::string(c.Text()), std::string(255, 'x'));
  EXPECT_EQ(std::tie(c.width, c.height, c.pitch, c.line_step, c.slot_or_layer, c.colour),
            std::make_tuple(0, 0, 24, 30, 2, 0x123456));
  EXPECT_TRUE(c.Equals(Cues()[1]));
  EXPECT_FALSE(c.Equals(Cues()[2]));
  EXPECT_EQ(Cues()[3].kind, CueTextOutline);
  EXPECT_EQ(Cues()[3].text_length, 2);
}

TEST(Cue, EqualityComparesEveryFieldAndTextOnlyWhenGiven) {
  TCue a, b;
  a.kind = b.kind = CueText;
  a.text[0] = 'p';
  b.text[0] = 'q';
  EXPECT_TRUE(a.Equals(b));  // text length 0: texts not compared
  a.text_length = b.text_length = 1;
  EXPECT_FALSE(a.Equals(b));
  b.text[0] = 'p';
  EXPECT_TRUE(a.Equals(b));
  // Each change gives one field of a fresh copy a value it does not have in `a`, so a listed field
  // that Equals passed over would fail on its own. Colour goes to 0 because it starts as white.
  const std::function<void(TCue&)> changes[] = {
      [](TCue& c) { c.blend = 1; },         [](TCue& c) { c.x = 70000; },
      [](TCue& c) { c.source_y = 1; },      [](TCue& c) { c.height = 2; },
      [](TCue& c) { c.slot_or_layer = 3; }, [](TCue& c) { c.colour = 0; },
      [](TCue& c) { c.opacity = 0.999f; },  [](TCue& c) { c.wipe_pattern = 1; },
      [](TCue& c) { c.wipe_progress = 1; }, [](TCue& c) { c.pitch = 1; },
      [](TCue& c) { c.line_step = 1; },     [](TCue& c) { c.redraw_stamp = 1; },
  };
  for (const auto& change : changes) {
    TCue c = a;
    change(c);
    EXPECT_FALSE(a.Equals(c));
  }
}

TEST_F(Builders, TheCueAfterCapacityIsDroppedAndCounted) {
  o.BeginCues(true);
  for (int i = 0; i < 256; ++i) o.AddFill(i, 0, 1, 1, i, 1.0f, BlendNormal);
  ASSERT_EQ(Cues().size(), 256u);
  // The black fill takes place 0, so fill i lands at place i + 1. Fill 254 is the last that fits,
  // and fill 255 is the one dropped.
  EXPECT_EQ(Cues()[255].colour, 254);
  EXPECT_EQ(o.GetCounters().dropped_cues, 1u);
}

TEST_F(Builders, RefreshIsCutAtTheRightAndBottomEdges) {
  o.BeginCues(false);
  o.AddRefresh(1200, 900, 200, 100, 7);
  o.AddRefresh(10, 20, 30, 40, 0);
  const TCue& c = Cues()[0];
  // From x 1200 only 80 pixels remain to the right edge at 1280, and from y 900 only 60 to the
  // bottom at 960; the start and the stamp are unchanged.
  EXPECT_EQ(std::tie(c.kind, c.x, c.y, c.width, c.height, c.redraw_stamp),
            std::make_tuple(CueRefresh, 1200, 900, 80, 60, 7));
  EXPECT_EQ(std::tie(Cues()[1].width, Cues()[1].height), std::make_tuple(30, 40));
}

TEST_F(Builders, WipesNeedASlotInRange) {
  o.BeginCues(false);
  o.AddWipe(64, 1, 2);
  // Slot 9 has no frames, yet the wipe is accepted: unlike an image cue, a wipe is checked only
  // for the slot's range.
  o.AddWipe(9, 3, 4);
  ASSERT_EQ(Cues().size(), 1u);
  EXPECT_EQ(std::tie(Cues()[0].kind, Cues()[0].slot_or_layer, Cues()[0].wipe_pattern,
                     Cues()[0].wipe_progress),
            std::make_tuple(CueWipe, 9, 3, 4));
}

TEST_F(Builders, PushAndPopNest) {
  o.PopCues();  // empty stack: nothing
  o.BeginCues(false);
  EXPECT_TRUE(Cues().empty());
  o.AddFill(0, 0, 1, 1, 1, 1.0f, BlendNormal);
  // Pushing saves a copy and leaves the list being built as it is, so the second push saves 1, 2
  // and not just 2.
  o.PushCues();
  o.AddFill(0, 0, 1, 1, 2, 1.0f, BlendNormal);
  o.PushCues();
  EXPECT_EQ(o.SavedListCount(), 2);
  o.BeginCues(false);
  o.AddFill(0, 0, 1, 1, 9, 1.0f, BlendNormal);
  o.PopCues();
  o.PopCues();
  EXPECT_EQ(o.SavedListCount(), 0);
  std::vector<int> colours;
  for (const TCue& c : Cues()) colours.push_back(c.colour);
  // Each pop appends the list saved last to the one being built: 9, then 1, 2 from the second
  // push, then 1 from the first.
  EXPECT_EQ(colours, (std::vector<int>{9, 1, 2, 1}));
}

TEST_F(Builders, PopAppendsOnlyWhatFitsAndStillDropsTheSavedList) {
  o.BeginCues(false);
  for (int i = 0; i < 10; ++i) o.AddFill(0, 0, 1, 1, 100 + i, 1.0f, BlendNormal);
  o.PushCues();
  o.BeginCues(false);
  for (int i = 0; i < 250; ++i) o.AddFill(0, 0, 1, 1, i, 1.0f, BlendNormal);
  // 250 cues leave room for six of the ten saved ones, 100 to 105. The other four are counted as
  // dropped, and a second pop could not bring them back.
  o.PopCues();
  ASSERT_EQ(Cues().size(), 256u);
  EXPECT_EQ(Cues()[250].colour, 100);
  EXPECT_EQ(Cues()[255].colour, 105);
  EXPECT_EQ(o.SavedListCount(), 0);
  EXPECT_EQ(o.GetCounters().dropped_cues, 4u);
}

TEST_F(Builders, ReleaseSlotRemovesEveryCueOfTheSlotAndKeepsTheOrder) {
  o.BeginCues(true);
  o.AddImage(0, 0, kBandsSlot, 1.0f, BlendNormal, 0);
  o.AddImage(0, 0, kOpaqueSlot, 1.0f, BlendNormal, 0);
  o.AddImage(1, 0, kOpaqueSlot, 1.0f, BlendNormal, 0);
  // Three cues of the slot in a row, and one more behind the fill, would catch a removal that
  // steps over the cue after the one it has just taken out.
  o.AddImage(2, 0, kOpaqueSlot, 1.0f, BlendNormal, 0);
  o.AddFill(0, 0, 1, 1, 5, 1.0f, BlendNormal);
  o.AddImage(3, 0, kOpaqueSlot, 1.0f, BlendNormal, 0);
  o.ReleaseSlot(kOpaqueSlot);
  ASSERT_EQ(Cues().size(), 3u);
  EXPECT_EQ(Cues()[0].kind, CueFill);
  EXPECT_EQ(Cues()[1].slot_or_layer, kBandsSlot);
  EXPECT_EQ(Cues()[2].colour, 5);
  EXPECT_FALSE(o.Slot(kOpaqueSlot)->HasFrames());
}

TEST_F(Builders, ReleasingASlotOfTheComposedListForgetsThatList) {
  BuildAndCompose(o, [](TOstrel& t) { t.AddImage(0, 0, kOpaqueSlot, 1.0f, BlendNormal, 0); });
  // The helper puts a black fill in front of what the callback adds, so one image makes two cues.
  EXPECT_EQ(o.ComposedCues().size(), 2u);
  o.ReleaseSlot(kBandsSlot);  // not in the list
  EXPECT_EQ(o.ComposedCues().size(), 2u);
  o.ReleaseSlot(kOpaqueSlot);
  EXPECT_TRUE(o.ComposedCues().empty());
  // With nothing to compare with, the next composition repaints every pixel of its list.
  Poison(o);
  // This list holds only the black fill, and the screen under most of it would not change from the
  // list before; a mask of 1 for all 1280 * 960 pixels therefore shows that no comparison was
  // made.
  BuildAndCompose(o, [](TOstrel&) {});
  const auto mask = RepaintedMask(o);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 1280 * 960);
}

TEST_F(Builders, SetFontMarksTheLayersTextCuesInBothLists) {
  BuildAndCompose(o, [](TOstrel& t) {
    t.AddText(0, 0, 1, "a", 24, 24, 0, 1.0f);
    t.AddText(0, 0, 2, "a", 24, 24, 0, 1.0f);
  });
  o.BeginCues(true);
  o.AddTextOutline(0, 0, 1, "b", 24, 24, 0, 1.0f);
  TFontParameter bold;
  bold.weight = 5;
  bold.decoration = DecorationFrame;
  o.SetFont(1, bold);
  // The composed list drew layer 1: it is forgotten (see the next test).
  EXPECT_TRUE(o.ComposedCues().empty());
  // Place 0 is the black fill. Equals compares the stamp, so raising it from 0 to 1 makes the cue
  // differ from an earlier one with the same text and place, and the text is drawn again.
  EXPECT_EQ(o.BuildingCues()[1].redraw_stamp, 1);
  int dx = 0, dy = 0;
  EXPECT_TRUE(o.GetOutlineOffset(1, dx, dy));
  EXPECT_EQ(std::tie(dx, dy), std::make_tuple(-2, -2));
  int w = 0, h = 0;
  o.GetCellSize(1, w, h);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(24, 24));
  // Layer 7 does not exist: both sizes are set to 0 rather than keeping the 24 from the call
  // before.
  o.GetCellSize(7, w, h);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(0, 0));
}

// A font change forgets a composed list that drew the layer (its text was measured with
// the old font, so a narrower outline would leave the old ink's edges unmarked): the next
// composition repaints every pixel. One that did not draw the layer stays.
TEST_F(Builders, AFontChangeOfAComposedLayerRedrawsTheWholeNextComposition) {
  BuildAndCompose(o, [](TOstrel& t) { t.AddText(0, 0, 2, "a", 24, 24, 0, 1.0f); });
  TFontParameter plain;
  plain.decoration = DecorationFrame;
  // Layer 1 is not in the composed list, so both of its cues stay; the same font set on layer 2,
  // which is drawn there, empties the list.
  o.SetFont(1, plain);
  EXPECT_EQ(o.ComposedCues().size(), 2u);
  o.SetFont(2, plain);
  EXPECT_TRUE(o.ComposedCues().empty());
  Poison(o);
  BuildAndCompose(o, [](TOstrel& t) { t.AddText(0, 0, 2, "a", 24, 24, 0, 1.0f); });
  const auto mask = RepaintedMask(o);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 1280 * 960);
}

TEST_F(Builders, SlotSizeIsTheFullPictureOrNothing) {
  // Both start at -1, so the zeroes for a slot out of range must really have been written.
  int w = -1, h = -1;
  o.GetSlotSize(kBandsSlot, w, h);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(128, 96));
  o.GetSlotSize(5000, w, h);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(0, 0));
  // A screen capture is a full picture of the screen's size.
  o.ComposeNow();
  o.CaptureScreen(7, false);
  o.GetSlotSize(7, w, h);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(1280, 960));
}

// Multiply is a * b / 255 cut down: 100 * 200 / 255 is 78.4 and gives 78, and 254 * 1 gives 0.
// Alpha16 is a * 256 / 255 cut down, so 255 becomes 256 and a later division by 256 leaves a fully
// weighted value whole.
TEST(Tables, SpotValuesOfTheProductTables) {
  TOstrel o;
  o.Initialize(64, 64, 1, 4, 0, {}, 1.0f, false);
  const ProductTables& t = *o.BlitContext().tables;
  EXPECT_EQ(t.Multiply(255, 255), 255);
  EXPECT_EQ(t.Multiply(128, 255), 128);
  EXPECT_EQ(t.Multiply(254, 1), 0);
  EXPECT_EQ(t.Multiply(100, 200), 78);
  EXPECT_EQ(t.Multiply(0, 255), 0);
  EXPECT_EQ(t.Alpha16(255), 256);
  EXPECT_EQ(t.Alpha16(128), 128);
  EXPECT_EQ(t.Alpha16(254), 254);
  EXPECT_EQ(t.Alpha16(0), 0);
  EXPECT_EQ(o.BlitContext().tile_width, 32);
  EXPECT_EQ(o.BlitContext().cpu_flags, ProbeCpuFlags());
  // Every compositor shares the one set of tables.
  TOstrel other;
  other.Initialize(64, 64, 1, 4, 0, {}, 1.0f, false);
  // The pointers are compared, not the contents: a second set with equal values would fail.
  EXPECT_EQ(other.BlitContext().tables.get(), o.BlitContext().tables.get());
}

TEST(Lifecycle, AConstructedCompositorBuildsAndComposesNothing) {
  TOstrel o;
  // Cue calls and Compose may come before Initialize: no cue is stored and Compose returns 0.
  // Initialize still works afterwards.
  o.BeginCues(true);
  o.AddFill(0, 0, 10, 10, 0, 1.0f, BlendNormal);
  EXPECT_TRUE(o.BuildingCues().empty());
  platform::Rect bound;
  EXPECT_EQ(o.Compose(&bound, {}), 0);
  o.Initialize(64, 64, 2, 4, 1, {}, 1.0f, false);
  o.PushCues();
  // Destroy sets the width back to 0 but leaves the saved lists, so a caller that counts them
  // afterwards still sees the one pushed here.
  o.Destroy();
  EXPECT_EQ(o.GetWidth(), 0);
  EXPECT_EQ(o.SavedListCount(), 1);  // freed with the compositor
}

}  // namespace
