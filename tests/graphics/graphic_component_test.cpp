// The scene: layer order and the z sort, the effect split, sprite spreading, scrolling with
// its clamps, drag and wheel, releases, and dumps with their hostile table.
#include "graphics/graphic_component.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "graphics/graphic_fixture.h"
#include "graphics/object_pool.h"
#include "tools/little_endian.h"

namespace {

using duzaz::TString;
using graphic_test::ImageCues;
using graphic_test::SolidPicture;

// Where a 40 x 30 picture lands on the 320 x 240 screen with nothing moved: (320 - 40) / 2 = 140
// and (240 - 30) / 2 = 105.
constexpr int kCentreX = 140, kCentreY = 105;

// Offers sixteen pictures, p0 to p15, and turns the compositor's image cues back into picture
// numbers and places, so that a test can state a drawing as a short list.
class Scene : public ::testing::Test {
 protected:
  Scene() {
    graphic_test::InitCompositor(o);
    for (int i = 0; i < 16; ++i)
      entries.Add("a.pk", "p" + std::to_string(i) + ".sg", SolidPicture(40, 30, 0x10000u * i));
  }

  // Loads picture `id` into the object and remembers which slot draws it.
  void Load(TAnimatedGraphic& g, int id) {
    g.LoadFile(o, TString("a.pk"), TString(("p" + std::to_string(id)).c_str()), nullptr, nullptr);
    // Assumes that the load took the last two slots in use and that the picture is in the first of
    // them: after one load into an empty pool, 2 - 2 gives the first object slot. A test that
    // frees objects and loads again must clear the map first.
    picture_of_slot[ObjectSlotsInUse() - 2 + kFirstObjectSlot] = id;
  }
  // The pictures in the order drawn, with their places.
  struct Drawn {
    // The place is measured from the centred position, so an unmoved picture reads as (0, 0).
    int id, x, y;
    bool operator==(const Drawn&) const = default;
  };
  // Reads the cues back without composing them, so this checks order and places but no pixels.
  std::vector<Drawn> Draw(TGraphicComponent& scene, int x = 0, int y = 0) {
    o.BeginCues(true);
    scene.Draw(o, x, y, nullptr, false);
    std::vector<Drawn> drawn;
    // A slot that was not entered in the map makes at() throw, so an unexpected picture fails the
    // test instead of passing as number 0.
    for (const auto& cue : ImageCues(o))
      drawn.push_back({picture_of_slot.at(cue.slot), cue.x - kCentreX, cue.y - kCentreY});
    return drawn;
  }
  std::vector<int> Ids(TGraphicComponent& scene) {
    std::vector<int> ids;
    for (const Drawn& d : Draw(scene)) ids.push_back(d.id);
    return ids;
  }

  graphic_test::RecordingEntries entries;
  TOstrel o;
  std::map<int, int> picture_of_slot;
};

TEST_F(Scene, ResizeMakesReleasedObjectsAndFreesThePool) {
  TGraphicComponent scene;
  // The arguments are backgrounds, sprites, sprite spacing, effects and overlays; the third is a
  // distance, not a count.
  scene.Resize(1, 32, 0, 4, 8);
  EXPECT_EQ(scene.LayerCount(kBackgroundLayer), 1);
  EXPECT_EQ(scene.LayerCount(kSpriteLayer), 32);
  EXPECT_EQ(scene.LayerCount(kEffectLayer), 4);
  EXPECT_EQ(scene.LayerCount(kOverlayLayer), 8);
  Load(scene.GetSprite(3), 1);
  EXPECT_EQ(ObjectSlotsInUse(), 2);
  scene.SetScroll(5, 5);
  // Resizing drops the loaded sprite, gives its pool slots back and puts the scroll at 0, even
  // where a layer grows.
  scene.Resize(2, 3, 100, 1, 0);
  EXPECT_EQ(ObjectSlotsInUse(), 0);
  EXPECT_FALSE(scene.GetSprite(0).IsLoaded());
  EXPECT_EQ(scene.Spacing(), 100);
  int x = 1, y = 1;
  scene.GetScroll(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
  // Negative counts are taken as 0, and the scene with no objects must still draw without failing.
  scene.Resize(-1, -5, 0, 0, 0);
  EXPECT_EQ(scene.LayerCount(kBackgroundLayer), 0);
  EXPECT_EQ(scene.LayerCount(kSpriteLayer), 0);
  Draw(scene);
}

// Callers get a reference for whatever index they pass. One shared object answers for the bad
// indices of the layers tried here, and it refuses to load, so a wrong index takes no pool slots
// and draws nothing.
TEST_F(Scene, AnIndexOutsideALayerGivesTheFallbackThatLoadsNothing) {
  TGraphicComponent scene;
  scene.Resize(1, 2, 0, 0, 0);
  TAnimatedGraphic& fallback = scene.GetSprite(2);
  EXPECT_EQ(&fallback, &scene.GetSprite(-1));
  EXPECT_EQ(&fallback, &scene.GetEffect(0));
  fallback.LoadFile(o, TString("a.pk"), TString("p1"), nullptr, nullptr);
  EXPECT_FALSE(fallback.IsLoaded());
  EXPECT_EQ(ObjectSlotsInUse(), 0);
  EXPECT_TRUE(Draw(scene).empty());
}

// The sort must be stable, or objects of equal z could change places. Here z 0 is index 3, the two
// 1s are indices 1 and 4, and the two 5s are indices 0 and 2.
TEST_F(Scene, ObjectsOfEqualZKeepTheirIndexOrder) {
  TGraphicComponent scene;
  scene.Resize(0, 5, 0, 0, 0);
  const int z[] = {5, 1, 5, 0, 1};
  for (int i = 0; i < 5; ++i) scene.GetSprite(i).SetZOrder(z[i]);
  const auto order = scene.SortLayer(kSpriteLayer);
  EXPECT_EQ(std::vector<int>(order.begin(), order.end()), (std::vector<int>{3, 1, 4, 0, 2}));
}

// Half of the effects, rounded down, are drawn before the sprites and the rest after them: 1
// splits into 0 and 1, 3 into 1 and 2, 4 into 2 and 2.
TEST_F(Scene, LayersAreDrawnInTheirOrderWithTheEffectsSplitAroundTheSprites) {
  // Backgrounds are pictures 0 and 1, the sprite is 2, effects from 10 on.
  struct Case {
    int effects;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {1, {0, 1, 2, 10}},
      {2, {0, 1, 10, 2, 11}},
      {3, {0, 1, 10, 2, 11, 12}},
      {4, {0, 1, 10, 11, 2, 12, 13}},
  };
  for (const Case& c : cases) {
    TGraphicComponent scene;
    scene.Resize(2, 1, 0, c.effects, 1);
    // Starts the map anew, so that an entry from the case before cannot answer for a slot of this
    // one.
    picture_of_slot.clear();
    // Loaded back to front, so the slots run against the drawing order and cannot be what decides
    // it.
    Load(scene.GetBackground(1), 1);
    Load(scene.GetBackground(0), 0);
    scene.GetBackground(1).SetZOrder(1);
    Load(scene.GetSprite(0), 2);
    // Effects loaded in reverse; their z gives the order.
    for (int i = c.effects - 1; i >= 0; --i) {
      Load(scene.GetEffect(i), 10 + i);
      scene.GetEffect(i).SetZOrder(i);
    }
    Load(scene.GetOverlay(0), 15);
    // The overlay comes last however the effects are split.
    auto with_overlay = c.ids;
    with_overlay.push_back(15);
    EXPECT_EQ(Ids(scene), with_overlay) << c.effects;
  }
}

// A sprite's shift is its rank in z order, less half of the count minus one, times the spacing:
// three sprites at spacing 100 get -100, 0 and 100, two get -50 and 50.
TEST_F(Scene, SpritesSpreadAroundTheCentreInZOrder) {
  TGraphicComponent scene;
  scene.Resize(0, 3, 100, 0, 0);
  const int z[] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    Load(scene.GetSprite(i), i);
    scene.GetSprite(i).SetZOrder(z[i]);
  }
  scene.SetOffset(3, 4);
  scene.SetScroll(1, 2);
  // z ranks 0, 1, 2 are sprites 1, 2, 0, at x - 100, x and x + 100 (x = 10 + 3 - 1).
  EXPECT_EQ(Draw(scene, 10, 20), (std::vector<Drawn>{{1, -88, 22}, {2, 12, 22}, {0, 112, 22}}));
  // Spacing 0: all at the same place; two sprites sit at -50 and +50.
  scene.Resize(0, 2, 100, 0, 0);
  picture_of_slot.clear();
  Load(scene.GetSprite(0), 4);
  Load(scene.GetSprite(1), 5);
  // The y of 0 also shows that Resize cleared the offset and the scroll set above.
  EXPECT_EQ(Draw(scene), (std::vector<Drawn>{{4, -50, 0}, {5, 50, 0}}));
  scene.Resize(0, 2, 0, 0, 0);
  picture_of_slot.clear();
  Load(scene.GetSprite(0), 4);
  Load(scene.GetSprite(1), 5);
  EXPECT_EQ(Draw(scene, 7, 0), (std::vector<Drawn>{{4, 7, 0}, {5, 7, 0}}));
}

TEST_F(Scene, BackgroundsAndOverlaysTakeTheOffsetAndTheScroll) {
  TGraphicComponent scene;
  scene.Resize(1, 0, 0, 0, 1);
  Load(scene.GetBackground(0), 1);
  Load(scene.GetOverlay(0), 2);
  scene.SetOffset(10, 20);
  scene.SetScroll(-5, 7);
  // x is 100 + 10 + 5 = 115 and y is 100 + 20 - 7 = 113; a negative scroll moves the picture to
  // the right.
  EXPECT_EQ(Draw(scene, 100, 100), (std::vector<Drawn>{{1, 115, 113}, {2, 115, 113}}));
}

TEST_F(Scene, ScrollBoundsAreOrderedAndClampTheScroll) {
  TGraphicComponent scene;
  scene.SetScroll(500, -500);
  // The x pair is given in reverse and gets swapped. Setting bounds also pulls the present scroll
  // into them: 500 becomes 100 and -500 becomes 0.
  scene.SetScrollBounds(100, 0, -100, 0);
  int x0, y0, x1, y1, x, y;
  scene.GetScrollBounds(x0, y0, x1, y1);
  EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{-100, 0, 100, 0}));
  scene.GetScroll(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 0));
  // SetScroll itself is not clamped.
  scene.SetScroll(1000, 1000);
  scene.GetScroll(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1000, 1000));
}

TEST_F(Scene, TheWheelScrollsByThirtyTwoANotchWithinTheBounds) {
  TGraphicComponent scene;
  scene.SetScrollBounds(0, -100, 0, 100);
  struct Step {
    int notches, y;
  };
  // The steps build on one another, and a positive notch lowers y: -64 - 64 is held at -100, then
  // +64 gives -36, then +160 is held at 100. The last two rows need more than 32 bits for notches
  // times 32 and must still end at the right bound.
  const Step steps[] = {{1, -32},
                        {1, -64},
                        {2, -100},
                        {-2, -36},
                        {-5, 100},
                        {0, 100},
                        {std::numeric_limits<int>::min(), 100},
                        {std::numeric_limits<int>::max(), -100}};
  for (const Step& s : steps) {
    scene.ScrollWheel(s.notches);
    int x, y;
    scene.GetScroll(x, y);
    EXPECT_EQ(y, s.y) << s.notches;
  }
}

// The scroll follows the distance from the drag's start, against the pointer's direction: from 100
// to 80 gives 20, from 100 to 90 gives 10.
TEST_F(Scene, ADragScrollsByThePointersDistanceAndTheWheelMovesItsStart) {
  TGraphicComponent scene;
  scene.SetScrollBounds(-50, -50, 50, 50);
  scene.DragTo(0, 0);  // no drag: nothing
  EXPECT_FALSE(scene.IsDragging());
  scene.BeginDrag(100, 100);
  EXPECT_TRUE(scene.IsDragging());
  scene.DragTo(80, 90);
  int x, y;
  scene.GetScroll(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(20, 10));
  // The distances are 100 and -100, both held at the bounds. They are measured from the start
  // again and not added to the 20 and 10 reached before.
  scene.DragTo(0, 200);
  scene.GetScroll(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(50, -50));
  // The wheel moves the drag start too: the same pointer place now scrolls 32 further up.
  scene.ScrollWheel(1);
  scene.DragTo(100, 100);
  scene.GetScroll(x, y);
  // With the pointer back at its start, the scroll is the wheel's -32 alone, so the earlier
  // clamping to 50 and -50 has left nothing behind.
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, -32));
  scene.EndDrag();
  EXPECT_FALSE(scene.IsDragging());
  scene.BeginDrag(1, 1);
  // Turning scroll mode on ends a drag in progress.
  scene.SetScrollMode(true);
  EXPECT_TRUE(scene.IsScrollMode());
  EXPECT_FALSE(scene.IsDragging());
}

TEST_F(Scene, ReleaseAllResetsTheViewAndReleasesEveryLayer) {
  TGraphicComponent scene;
  scene.Resize(1, 2, 0, 1, 1);
  Load(scene.GetBackground(0), 0);
  Load(scene.GetSprite(1), 1);
  Load(scene.GetEffect(0), 2);
  Load(scene.GetOverlay(0), 3);
  scene.SetOffset(4, 4);
  // The bounds must hold 50 before the scroll is set and checked, so that the zeros below come
  // from ReleaseAll.
  scene.SetScrollBounds(0, 0, 100, 100);
  scene.SetScroll(50, 50);
  scene.SetScrollMode(true);
  scene.ReleaseAll(o);
  int x, y, x0, y0, x1, y1;
  scene.GetOffset(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
  scene.GetScroll(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
  scene.GetScrollBounds(x0, y0, x1, y1);
  EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(scene.IsScrollMode());
  EXPECT_EQ(ObjectSlotsInUse(), 0);
  EXPECT_TRUE(Draw(scene).empty());
}

// A scene without objects, or with unloaded ones, counts as still. The overlay's move of two ticks
// is enough to change both answers, and after the second tick it stands at its target.
TEST_F(Scene, StillnessAndMovesOverAllLayers) {
  TGraphicComponent scene;
  EXPECT_TRUE(scene.AllStill());
  EXPECT_FALSE(scene.AnyMoving());
  scene.Resize(1, 1, 0, 1, 1);
  EXPECT_TRUE(scene.AllStill());
  Load(scene.GetOverlay(0), 1);
  scene.GetOverlay(0).MoveTo(10, 0, 2);
  EXPECT_TRUE(scene.AnyMoving());
  EXPECT_FALSE(scene.AllStill());
  scene.Tick();
  scene.Tick();
  EXPECT_FALSE(scene.AnyMoving());
  EXPECT_TRUE(scene.AllStill());
  EXPECT_EQ(scene.GetOverlay(0).X(), 10);
}

// Dumps.

std::vector<std::uint8_t> DumpOf(const TGraphicComponent& scene) {
  // The buffer is exactly DumpSize() long and Dump must report filling it, so the two cannot drift
  // apart unnoticed.
  std::vector<std::uint8_t> out(scene.DumpSize());
  EXPECT_EQ(scene.Dump(out), out.size());
  return out;
}

TEST_F(Scene, AnEmptySceneDumpsItsCountsAndBounds) {
  TGraphicComponent scene;
  scene.Resize(0, 0, -7, 0, 3);
  scene.SetScrollBounds(1, 2, 3, 4);
  std::vector<std::uint8_t> expected;
  // The order is backgrounds, sprites, spacing and effects, then the four bounds; a dump with
  // objects has them between the two groups. The three overlays leave no trace, and the spacing of
  // -7 keeps its bit pattern.
  for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(-7), 0u, 1u, 2u, 3u, 4u})
    tools::AppendU32(expected, v);
  EXPECT_EQ(DumpOf(scene), expected);
}

TEST_F(Scene, ARoundTripKeepsTheSavedLayersAndEmptiesTheOverlays) {
  TGraphicComponent scene;
  scene.Resize(1, 3, 50, 2, 8);
  Load(scene.GetBackground(0), 0);
  Load(scene.GetSprite(2), 1);
  // One tick into a move of eight, the dump is taken midway. The restored sprite stands at the
  // target, 200, and no longer moves.
  scene.GetSprite(2).MoveTo(200, 10, 8);
  scene.Tick();
  Load(scene.GetEffect(1), 2);
  Load(scene.GetOverlay(5), 3);
  scene.SetScrollBounds(-10, -20, 30, 40);
  scene.SetScroll(5, 6);
  scene.SetOffset(1, 1);
  scene.SetScrollMode(true);
  const auto dump = DumpOf(scene);
  // Three objects hold "a.pk" and "pN.sg" besides the empty dumps.
  EXPECT_EQ(dump.size(), 32 + 6 * kMinGraphicDumpBytes + 3 * (4 + 5));

  TGraphicComponent restored;
  // The saved layers start empty and take their counts from the dump, while the overlay count is
  // the scene's own and stays at 8.
  restored.Resize(0, 0, 0, 0, 8);
  ASSERT_EQ(restored.Restore(&o, nullptr, nullptr, dump), dump.size());
  EXPECT_EQ(restored.LayerCount(kSpriteLayer), 3);
  EXPECT_EQ(restored.LayerCount(kEffectLayer), 2);
  EXPECT_EQ(restored.LayerCount(kOverlayLayer), 8);
  EXPECT_FALSE(restored.GetOverlay(5).IsLoaded());
  EXPECT_EQ(restored.Spacing(), 50);
  EXPECT_TRUE(restored.GetSprite(2).IsLoaded());
  EXPECT_FALSE(restored.GetSprite(2).IsMoving());
  EXPECT_EQ(restored.GetSprite(2).X(), 200);
  EXPECT_EQ(restored.GetEffect(1).Name().NarrowView(), "p2.sg");
  int x, y, x0, y0, x1, y1;
  restored.GetScroll(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
  restored.GetOffset(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
  EXPECT_FALSE(restored.IsScrollMode());
  restored.GetScrollBounds(x0, y0, x1, y1);
  EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{-10, -20, 30, 40}));
  // Equal bytes mean that the move, the scroll, the offset and the scroll mode were not part of
  // the first dump.
  EXPECT_EQ(DumpOf(restored), dump);
}

// The game orders every pair of bounds it sets, so a dump with a reversed pair is refused and
// changes nothing; ordered ones are stored as read.
TEST_F(Scene, RestoredBoundsMustBeOrdered) {
  // Either axis alone is enough for a refusal, and an equal pair counts as ordered. The rows with
  // the 32-bit limits call for comparing the ends, since their difference would overflow.
  const struct {
    std::array<int, 4> bounds;
    bool accepted;
  } cases[] = {
      {{50, 60, -50, 0}, false},
      {{0, 60, 0, -60}, false},
      {{INT32_MAX, 0, INT32_MIN, 0}, false},
      {{-50, -60, 50, 60}, true},
      {{5, 5, 5, 5}, true},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> dump;
    // With four zero fields there are no objects, so the bounds follow at byte 16.
    for (std::uint32_t v : {0u, 0u, 0u, 0u}) tools::AppendU32(dump, v);
    for (int bound : c.bounds) tools::AppendU32(dump, static_cast<std::uint32_t>(bound));
    TGraphicComponent scene;
    scene.SetScrollBounds(1, 2, 3, 4);
    // Restore returns the bytes it used, and 0 for a refusal.
    EXPECT_EQ(scene.Restore(&o, nullptr, nullptr, dump), c.accepted ? dump.size() : 0u)
        << c.bounds[0] << " " << c.bounds[1] << " " << c.bounds[2] << " " << c.bounds[3];
    std::array<int, 4> now{};
    scene.GetScrollBounds(now[0], now[1], now[2], now[3]);
    EXPECT_EQ(now, c.accepted ? c.bounds : (std::array<int, 4>{1, 2, 3, 4}));
  }
}

TEST_F(Scene, HostileDumpsChangeNothing) {
  TGraphicComponent saved;
  saved.Resize(1, 2, 0, 1, 0);
  Load(saved.GetSprite(1), 1);
  const auto dump = DumpOf(saved);

  std::vector<std::vector<std::uint8_t>> hostile;
  // The dump cut at each length short of the whole, beginning with no bytes.
  for (std::size_t n = 0; n < dump.size(); ++n)
    hostile.emplace_back(dump.begin(), dump.begin() + static_cast<long>(n));
  // These are the places of the background, sprite and effect counts. Byte 8 is left out because
  // it holds the spacing, where any number is acceptable.
  for (std::size_t field : {0u, 4u, 12u}) {
    for (std::uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 1025u, 5u}) {
      auto d = dump;
      tools::SetU32(d, field, count);
      hostile.push_back(d);
    }
  }
  {
    // The second object's names lose their NULs.
    auto d = dump;
    // Starts behind the counts and the empty background and stops before the 16 bytes of bounds,
    // so that no zero byte is left to end a name.
    for (std::size_t i = 16 + kMinGraphicDumpBytes; i < d.size() - 16; ++i)
      if (d[i] == 0) d[i] = 'x';
    hostile.push_back(d);
  }

  TGraphicComponent scene;
  scene.Resize(1, 1, 9, 0, 2);
  Load(scene.GetBackground(0), 2);
  scene.SetScrollBounds(0, 0, 10, 10);
  const auto before = DumpOf(scene);
  const int slots = ObjectSlotsInUse();
  // Clears the record of file reads, so that what it holds at the end can only come from the
  // restores.
  entries.ForgetReads();
  for (const auto& d : hostile) EXPECT_EQ(scene.Restore(&o, nullptr, nullptr, d), 0u) << d.size();
  // Even the sound dump is refused without a compositor.
  EXPECT_EQ(scene.Restore(nullptr, nullptr, nullptr, dump), 0u);
  EXPECT_EQ(DumpOf(scene), before);
  // The overlays are not in the dump that was just compared, so they need a check of their own.
  EXPECT_EQ(scene.LayerCount(kOverlayLayer), 2);
  EXPECT_EQ(ObjectSlotsInUse(), slots);
  // No read at all means that a dump is refused before the first object is loaded, which is what
  // leaves the old scene whole.
  EXPECT_TRUE(entries.Reads().empty());
}

TEST_F(Scene, AFramePastTheSequenceInASceneDumpDrawsFrameZero) {
  TGraphicComponent saved;
  saved.Resize(1, 0, 0, 0, 0);
  Load(saved.GetBackground(0), 1);
  auto dump = DumpOf(saved);
  // The frame field of the first object: counts, "a.pk", "p1.sg", "", the parameters.
  tools::SetU32(dump, 16 + 5 + 6 + 1 + 32, 1000);
  TGraphicComponent scene;
  ASSERT_EQ(scene.Restore(&o, nullptr, nullptr, dump), dump.size());
  // Restore loads the picture without the fixture's Load, so its slot is entered by hand.
  picture_of_slot[kFirstObjectSlot] = 1;
  EXPECT_EQ(Draw(scene), (std::vector<Drawn>{{1, 0, 0}}));
  scene.Tick();
  EXPECT_EQ(scene.GetBackground(0).GetFrame(), 0);
}

}  // namespace
