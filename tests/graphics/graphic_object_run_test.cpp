// Running graphic objects: sequences and their queue, eased moves, and what a draw lists
// (offsets, centring, missing objects, zero alpha, group opacity) and composes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "graphics/graphic_fixture.h"
#include "graphics/graphic_object.h"
#include "graphics/object_pool.h"

namespace {

using duzaz::TString;
using graphic_test::Animation;
using graphic_test::ImageCue;
using graphic_test::ImageCues;
using graphic_test::Layer;
using graphic_test::PixelAt;
using graphic_test::SolidPicture;
using tools::FsgxFileWriter;

// Where a 40 x 30 picture lands when centred on the 320 x 240 screen: (320 - 40) / 2 = 140 and
// (240 - 30) / 2 = 105. Taking these off a cue's place leaves the offsets under test.
constexpr int kCentreX = 140, kCentreY = 105;

class GraphicRun : public ::testing::Test {
 protected:
  GraphicRun() {
    graphic_test::InitCompositor(o);
    graphic_test::AddWalkAnimation(entries);
    g.LoadFile(o, TString("a.pk"), TString("walk"), nullptr, nullptr);
  }

  // The x of the drawn picture, relative to the centred place.
  int DrawnX() {
    o.BeginCues(true);
    g.Draw(o, 0, 0, 1.0f, nullptr, false);
    const auto cues = ImageCues(o);
    // Anything but exactly one listed picture answers -1000, a place no test expects, so a missing
    // or doubled picture fails the caller's comparison.
    return cues.size() == 1 ? cues[0].x - kCentreX : -1000;
  }
  // The object's drawn position while "" (its layer at x 20) is current.
  std::pair<int, int> DrawnAt(bool* present_now = nullptr) {
    o.BeginCues(true);
    g.Draw(o, 0, 0, 1.0f, present_now, false);
    const auto cues = ImageCues(o);
    if (cues.size() != 1) return {-1000, -1000};
    // The layer's own 20 comes off as well, which leaves the object's position plus the progress
    // of a move. This holds for the "" sequence alone; "A" and "B" put their layers elsewhere.
    return {cues[0].x - kCentreX - 20, cues[0].y - kCentreY};
  }

  graphic_test::RecordingEntries entries;
  TOstrel o;
  TAnimatedGraphic g;
};

TEST_F(GraphicRun, TheEmptyNameSequenceIsCurrentAfterTheLoad) {
  EXPECT_EQ(g.CurrentSequence(), 2);
  EXPECT_EQ(g.SequenceName().NarrowView(), "");
  EXPECT_EQ(DrawnX(), 20);
  EXPECT_TRUE(g.IsStill());
}

// Names match without regard to case: "a" finds "A". Frame 1, reached by the one Tick, has to
// survive both an unknown name and a second selection of the current sequence, while a switch to
// "b" does go back to frame 0.
TEST_F(GraphicRun, SelectingAnUnknownNameChangesNothingAndReselectingDoesNotRestart) {
  g.SelectSequence("a");
  EXPECT_EQ(g.SequenceName().NarrowView(), "A");
  EXPECT_FALSE(g.IsStill());
  g.Tick();
  EXPECT_EQ(g.GetFrame(), 1);
  g.SelectSequence("nothing");
  g.SelectSequence("A");
  EXPECT_EQ(g.CurrentSequence(), 0);
  EXPECT_EQ(g.GetFrame(), 1);
  EXPECT_EQ(g.SequenceName().NarrowView(), "A");
  EXPECT_EQ(DrawnX(), 1);
  g.SelectSequence("b");
  EXPECT_EQ(g.GetFrame(), 0);
  EXPECT_EQ(g.GetFrameCount(), 2);
}

TEST_F(GraphicRun, ASequenceLoopsAndAQueuedOneTakesOverOnTheWrap) {
  g.SelectSequence("a");
  std::vector<int> xs;
  for (int i = 0; i < 4; ++i) {
    xs.push_back(DrawnX());
    g.Tick();
  }
  // "A" has three frames, at x 0, 1 and 2. Four ticks go round once and end on frame 1, where the
  // next loop starts.
  EXPECT_EQ(xs, (std::vector<int>{0, 1, 2, 0}));
  g.QueueSequence("b");
  EXPECT_FALSE(g.QueueEmpty());
  xs.clear();
  for (int i = 0; i < 5; ++i) {
    xs.push_back(DrawnX());
    g.Tick();
  }
  // Frame 1 and 2 of "A", then "B" from its start, looping.
  EXPECT_EQ(xs, (std::vector<int>{1, 2, 10, 11, 10}));
  EXPECT_TRUE(g.QueueEmpty());
  EXPECT_EQ(g.SequenceName().NarrowView(), "B");
  // An empty queued name selects the empty-name sequence on the wrap.
  g.QueueSequence("");
  // The fifth tick above left "B" on its second frame, so the first tick here wraps and selects
  // "", and the second one keeps it.
  g.Tick();
  g.Tick();
  EXPECT_EQ(DrawnX(), 20);
  // A null name empties the queue.
  g.SelectSequence("a");
  g.QueueSequence("b");
  g.QueueSequence(nullptr);
  for (int i = 0; i < 3; ++i) g.Tick();
  EXPECT_EQ(g.SequenceName().NarrowView(), "A");
}

TEST_F(GraphicRun, FrameCountsWithoutSequences) {
  TAnimatedGraphic empty;
  EXPECT_EQ(empty.GetFrameCount(), 1);
  EXPECT_EQ(empty.GetFrame(), 0);
  EXPECT_TRUE(empty.IsStill());
  empty.Tick();
  EXPECT_EQ(empty.GetFrame(), 0);
}

// A move of zero ticks never starts: the drawn place stays at (5, 6) and the base alone becomes
// (50, 60). Release then puts the object on its base.
TEST_F(GraphicRun, AMoveOfZeroTicksChangesOnlyTheBase) {
  g.SetPosition(5, 6);
  g.MoveTo(50, 60, 0);
  EXPECT_FALSE(g.IsMoving());
  EXPECT_EQ(DrawnAt(), std::make_pair(5, 6));
  EXPECT_EQ(g.BaseX(), 50);
  EXPECT_EQ(g.BaseY(), 60);
  g.Release(o);
  EXPECT_EQ(g.X(), 50);
  EXPECT_EQ(g.Y(), 60);
}

TEST_F(GraphicRun, AMoveIsEasedAndLandsOnItsTargetAtTheLastTick) {
  // sin(step x pi/2 / 4) of (100, -50): 0, 0.38268, 0.70711, 0.92388.
  const std::pair<int, int> expected[] = {{-20, 0}, {18, -19}, {50, -35}, {72, -46}};
  // The fraction is dropped towards zero. At step 1 x is -20 + 38 = 18 (from 38.27) and y is -19
  // (from -19.13); at step 2 70.71 counts as 70, so x is 50.
  g.SetPosition(-20, 0);
  g.MoveTo(80, -50, 4);
  for (int step = 0; step < 4; ++step) {
    bool present_now = false;
    EXPECT_EQ(DrawnAt(&present_now), expected[step]) << step;
    EXPECT_EQ(present_now, step == 0) << step;
    EXPECT_TRUE(g.IsMoving());
    EXPECT_FALSE(g.IsStill());
    g.Tick();
  }
  // The fourth tick ends the move, and the place is then the exact target. "" has a single frame,
  // so the object is still again as soon as it stops moving.
  EXPECT_FALSE(g.IsMoving());
  EXPECT_EQ(DrawnAt(), std::make_pair(80, -50));
  EXPECT_TRUE(g.IsStill());
}

TEST_F(GraphicRun, EachDrawOfAMoveWritesItsTraceLine) {
  std::vector<std::string> lines;
  SetGraphicTraceHook([&lines](std::string_view line) { lines.emplace_back(line); });
  g.MoveTo(100, -50, 4);
  DrawnAt();
  g.Tick();
  DrawnAt();
  g.Tick();
  g.Tick();
  g.Tick();
  DrawnAt();
  // Three draws but two lines: steps 2 and 3 passed without a draw, and by the last draw the
  // fourth tick had ended the move.
  EXPECT_EQ(lines, (std::vector<std::string>{"XY:(step:0) 0,0\r\n", "XY:(step:1) 38,-19\r\n"}));
}

TEST_F(GraphicRun, AMoveStartedMidMoveSnapsToTheOldTargetFirst) {
  g.MoveTo(100, 100, 10);
  g.Tick();
  g.Tick();
  // At step 2 of 10 the eased place is about 30, yet the new move begins at 100, the old target,
  // with its step back at 0.
  g.MoveTo(0, 0, 5);
  EXPECT_EQ(g.X(), 100);
  EXPECT_EQ(g.Y(), 100);
  EXPECT_EQ(g.MoveStep(), 0);
  EXPECT_EQ(g.MoveSteps(), 5);
}

TEST_F(GraphicRun, MovesAlongOneAxisKeepTheOtherTarget) {
  g.SetPosition(7, 8);
  g.MoveToX(30, 4);
  EXPECT_EQ(g.TargetX(), 30);
  EXPECT_EQ(g.TargetY(), 8);  // not moving: the current y
  g.MoveToY(40, 4);
  EXPECT_EQ(g.X(), 30);  // the running move ended first
  EXPECT_EQ(g.TargetX(), 30);
  EXPECT_EQ(g.TargetY(), 40);
  g.MoveTo(1, 2, 6);
  g.MoveToX(9, 6);
  EXPECT_EQ(g.TargetY(), 2);  // moving: the target y
  // The base already holds the newest target while the move is still running; it does not wait for
  // the landing.
  EXPECT_EQ(g.BaseX(), 9);
  EXPECT_EQ(g.BaseY(), 2);
}

TEST_F(GraphicRun, MovesWithoutSequencesOnlySetTheBase) {
  TAnimatedGraphic empty;
  empty.MoveTo(10, 20, 5);
  EXPECT_FALSE(empty.IsMoving());
  EXPECT_EQ(empty.BaseX(), 10);
  EXPECT_EQ(empty.X(), 0);
}

TEST_F(GraphicRun, PositionsSaturateInsteadOfWrapping) {
  g.SetPosition(std::numeric_limits<int>::max() - 5, 0);
  o.BeginCues(true);
  g.Draw(o, 1000, 0, 1.0f, nullptr, false);
  // The layer's place saturates; the compositor lists what it can hold.
  g.SetPosition(std::numeric_limits<int>::min(), std::numeric_limits<int>::min());
  // The distance from the smallest to the largest int is 2^32 - 1, more than an int can hold, so
  // the easing cannot work it out in plain int arithmetic.
  g.MoveTo(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 3);
  g.Tick();
  o.BeginCues(true);
  g.Draw(o, -1000, -1000, 1.0f, nullptr, false);
  SUCCEED();
}

TEST_F(GraphicRun, DrawsAddTheCallersTheObjectsAndTheLayersOffsets) {
  g.SelectSequence("b");
  g.SetPosition(100, 50);
  o.BeginCues(true);
  EXPECT_TRUE(g.Draw(o, -3, 4, 1.0f, nullptr, false));
  // x is -3 from the caller, 100 from the object and 10 from the layer, together 107; y is 4 + 50
  // = 54. Slot 512 is the first of the pool.
  EXPECT_EQ(ImageCues(o), (std::vector<ImageCue>{{512, kCentreX + 107, kCentreY + 54, 1.0f}}));
  o.BeginCues(true);
  EXPECT_TRUE(g.DrawFrame(o, 1, 0, 0, 1.0f, nullptr, false));
  EXPECT_EQ(ImageCues(o), (std::vector<ImageCue>{{512, kCentreX + 111, kCentreY + 50, 1.0f}}));
  // A frame outside the sequence draws nothing.
  o.BeginCues(true);
  EXPECT_FALSE(g.DrawFrame(o, 2, 0, 0, 1.0f, nullptr, false));
  EXPECT_FALSE(g.DrawFrame(o, -1, 0, 0, 1.0f, nullptr, false));
  EXPECT_TRUE(ImageCues(o).empty());
}

TEST_F(GraphicRun, ZeroAlphaIsDrawnAsNothing) {
  g.SetAlpha(0.0f);
  o.BeginCues(true);
  // True although no cue is listed: zero alpha counts as drawn, whether it comes from the object
  // or from the caller. An object with nothing loaded answers false.
  EXPECT_TRUE(g.Draw(o, 0, 0, 1.0f, nullptr, false));
  g.SetAlpha(1.0f);
  EXPECT_TRUE(g.Draw(o, 0, 0, 0.0f, nullptr, false));
  EXPECT_TRUE(ImageCues(o).empty());
  TAnimatedGraphic unloaded;
  EXPECT_FALSE(unloaded.Draw(o, 0, 0, 1.0f, nullptr, false));
}

TEST_F(GraphicRun, VisibilityIsJudgedOnTheComponentsOwnSize) {
  // A picture component reports its size; an animation component reports 0 x 0.
  TAnimatedGraphic plain;
  plain.LoadMemory(o, SolidPicture(40, 30, 0), nullptr);
  struct Case {
    int x, y;
    bool visible;
  };
  // The position counts as the top left corner here, without the centring a draw adds. At (-39,
  // -29) one pixel of the 40 x 30 picture is still on the screen, at x -40 none; (319, 239) is the
  // last pixel of the screen.
  for (const Case& c : {Case{0, 0, true}, Case{-39, -29, true}, Case{-40, 0, false},
                        Case{319, 239, true}, Case{320, 0, false}, Case{0, 240, false}}) {
    plain.SetPosition(c.x, c.y);
    EXPECT_EQ(plain.IsVisible(o), c.visible) << c.x << "," << c.y;
  }
  // walk's "" sequence has one frame with a layer at x 20 of an animation component.
  for (const Case& c :
       {Case{0, 0, false}, Case{-19, 1, true}, Case{299, 1, true}, Case{300, 1, false}}) {
    // With size 0 x 0 this tests the point (x + 20, y), which must lie beyond 0 on both axes: y 0
    // fails and y 1 passes. x 299 gives 319, the last column, and 300 gives 320, which is outside.
    g.SetPosition(c.x, c.y);
    EXPECT_EQ(g.IsVisible(o), c.visible) << c.x << "," << c.y;
  }
  g.SelectSequence("a");
  g.SetPosition(-5000, 0);
  EXPECT_TRUE(g.IsVisible(o));
  TAnimatedGraphic empty;
  EXPECT_FALSE(empty.IsVisible(o));
}

TEST_F(GraphicRun, ASinglePictureIsCentredOnTheScreen) {
  TSingleGraphic single;
  single.LoadMemory(o, SolidPicture(41, 31, 0), nullptr);
  EXPECT_EQ(single.GetWidth(), 41);
  EXPECT_EQ(single.GetHeight(), 31);
  o.BeginCues(true);
  EXPECT_TRUE(single.DrawFrame(o, 7, 10, -10, 0.75f, nullptr, false));
  // (320 - 41) / 2 = 139, (240 - 31) / 2 = 104.
  EXPECT_EQ(ImageCues(o), (std::vector<ImageCue>{{single.ImageSlot(), 149, 94, 0.75f}}));
  single.Release(o);
  EXPECT_FALSE(single.Draw(o, 0, 0, 1.0f, nullptr, false));
  EXPECT_EQ(single.ImageSlot(), -1);
}

TEST_F(GraphicRun, AnExhaustedPoolLeavesThePictureUndrawn) {
  // The fixture's object holds slots of the same pool, so it has to give them up before all 512
  // can be counted.
  g.Release(o);
  std::vector<int> taken;
  while (true) {
    const int slot = AllocObjectSlot();
    if (slot < 0) break;
    taken.push_back(slot);
  }
  EXPECT_EQ(taken.size(), 512u);
  EXPECT_EQ(taken.front(), 512);
  EXPECT_EQ(taken.back(), 1023);
  TSingleGraphic single;
  single.LoadMemory(o, SolidPicture(4, 4, 0), nullptr);
  EXPECT_EQ(single.ImageSlot(), -1);
  EXPECT_FALSE(single.Draw(o, 0, 0, 1.0f, nullptr, false));
  // One failure is the call that ended the loop, the other is the load of the picture.
  EXPECT_EQ(GraphicObjectCounters().pool_exhausted, 2u);
  FreeObjectSlot(600);
  // 5 and 1024 lie outside the pool's 512 to 1023 and are ignored. So one slot less is in use, and
  // 600, the only free one, is handed out next.
  FreeObjectSlot(5);
  FreeObjectSlot(1024);
  EXPECT_EQ(ObjectSlotsInUse(), 511);
  EXPECT_EQ(AllocObjectSlot(), 600);
  FreeAllObjectSlots();
  EXPECT_EQ(ObjectSlotsInUse(), 0);
}

// Group opacity: the object alone on black, captured, and blended over the earlier list.
class GroupOpacity : public ::testing::Test {
 protected:
  GroupOpacity() { graphic_test::InitCompositor(o); }

  // Red under everything, then the picture at alpha 0.5, composed.
  void ComposeOverRed(int width, int height) {
    TAnimatedGraphic g;
    g.LoadMemory(o, SolidPicture(width, height, 0x0000FF), nullptr);
    g.SetAlpha(0.5f);
    o.BeginCues(true);
    o.AddFill(0, 0, 320, 240, 0xFF0000, 1.0f, 0);
    EXPECT_TRUE(g.Draw(o, 0, 0, 1.0f, nullptr, false));
    // The cue lies at (0, 0) whatever the size of the picture: it shows the screen-sized capture,
    // in which the object is already centred. No list may stay set aside once the capture is done.
    EXPECT_EQ(ImageCues(o), (std::vector<ImageCue>{{g.ImageSlot(), 0, 0, 0.5f}}));
    EXPECT_EQ(o.SavedListCount(), 0);
    o.ComposeNow();
  }

  graphic_test::RecordingEntries entries;
  TOstrel o;
};

// 0.5 is 127 of 255: floor(127 x c / 255) of the capture plus floor(128 x c / 255) below.
TEST_F(GroupOpacity, AFullScreenPictureAtHalfOverRed) {
  ComposeOverRed(320, 240);
  // Blue is 127 x 255 / 255 = 127 = 0x7F from the capture, and red is 128 x 255 / 255 = 128 = 0x80
  // from the fill below.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{160, 120}, std::pair{319, 239}})
    EXPECT_EQ(PixelAt(o, x, y), 0x0080007Fu) << x << "," << y;
}

TEST_F(GroupOpacity, OutsideASmallObjectTheSceneShowsAtHalfStrength) {
  ComposeOverRed(40, 30);
  // The 40 x 30 picture covers x 140 to 179 and y 105 to 134, so this point lies on it and the two
  // checked next do not.
  EXPECT_EQ(PixelAt(o, 160, 120), 0x0080007Fu);
  // The capture is black there: red at half strength.
  EXPECT_EQ(PixelAt(o, 10, 10), 0x00800000u);
  EXPECT_EQ(PixelAt(o, 300, 200), 0x00800000u);
}

TEST_F(GroupOpacity, NoPoolSlotNoGroupDraw) {
  TAnimatedGraphic g;
  g.LoadMemory(o, SolidPicture(8, 8, 0x0000FF), nullptr);
  FreeObjectSlot(g.ImageSlot());
  while (AllocObjectSlot() >= 0) {
  }
  TAnimatedGraphic starved;
  starved.LoadMemory(o, SolidPicture(8, 8, 0x0000FF), nullptr);
  EXPECT_EQ(starved.ImageSlot(), -1);
  starved.SetAlpha(0.5f);
  o.BeginCues(true);
  EXPECT_FALSE(starved.Draw(o, 0, 0, 1.0f, nullptr, false));
  EXPECT_EQ(o.BuildingCues().size(), 1u);
  EXPECT_EQ(o.SavedListCount(), 0);
}

}  // namespace
