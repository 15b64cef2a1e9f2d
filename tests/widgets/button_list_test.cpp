// The button-list engine, tick by tick: the look drawn (read from the cues), the click
// mask, the system sounds and Update's result for each tick's input.
#include "widgets/button_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/button_fixture.h"

namespace {

using widgets_test::ButtonStage;

// Each look has its own slot, so the slot numbers in the cues tell which look was drawn.
constexpr int kNormal = 10, kRollover = 11, kDown = 12, kDisabled = 13;

// A button whose hit and drawn rectangles are the same 50 x 40 area and which clicks on release.
// The id is used as a bit in the list's masks, so buttons of one list take 1, 2, 4 and so on.
// Sound 1 in the expectations is a press, 3 a rollover.
TButton Plain(uint32_t id, int16_t x, int16_t y) {
  TButton b;
  b.Id = id;
  b.HitX = b.DstX = x;
  b.HitY = b.DstY = y;
  b.HitW = b.DstW = 50;
  b.HitH = b.DstH = 40;
  b.ImageNormal = {kNormal, 0, 0};
  b.ImageRollover = {kRollover, 0, 0};
  b.ImageDown = {kDown, 0, 0};
  b.ImageDisabled = {kDisabled, 0, 0};
  b.PressSound = 1;
  b.RolloverSound = 3;
  b.ClickOnRelease = 1;
  return b;
}

// Serves as IsEnabled or IsVisible to switch a button off.
bool Never(TOstrel&, TSoundManager&, TSettings&, uint32_t, const TInputState&) { return false; }

// One tick's input: where the pointer is and what the left button (or a key) does.
enum Act { Idle, Press, Hold, Release, Tap /* press and release in one tick */ };
// The input of one tick and what must come of it: clicked is compared with ClickedMask, hit with
// Update's result.
struct Step {
  int x, y;
  Act act;
  std::vector<int> looks;  // image slots drawn, in button order
  uint32_t clicked;
  std::vector<int> sounds;
  bool hit;
};

// Press sets event and held, Hold only held, Tap only the event. Release and Idle both set
// neither: what makes a release is that the tick before was held. With a key given, the act goes
// to that key and the mouse button is left alone.
void Apply(TInputState& in, const Step& s, TInputKey* key) {
  in.BeginFrame();
  in.X = s.x;
  in.Y = s.y;
  const bool down = s.act == Press || s.act == Hold;
  const bool event = s.act == Press || s.act == Tap;
  if (key) {
    TInputState::KeyPair& k = in.KeyPairFor(*key);
    k.Pressed = event;
    k.Held = down;
  } else {
    in.Buttons[ButtonLeft].Clicked = event;
    in.Buttons[ButtonLeft].Held = down;
  }
}

// Takes the buttons by value because the list works directly on the buttons it is given; the copy
// keeps the caller's unpressed for a later run. Cues and sounds are drained in each tick, so an
// expectation covers that tick only.
void RunTicks(ButtonStage& stage, std::vector<TButton> buttons, const std::vector<Step>& steps,
              TInputKey* key = nullptr) {
  TButtonList list{buttons};
  TInputState in;
  for (size_t t = 0; t < steps.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "tick " << t);
    const Step& s = steps[t];
    Apply(in, s, key);
    // Comes before each Update, as the list expects once a tick; two calls with no Update between
    // them would reset it.
    list.ResetIfStale();
    EXPECT_EQ(list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr), s.hit);
    EXPECT_EQ(stage.TakeImageSlots(), s.looks);
    EXPECT_EQ(list.ClickedMask, s.clicked);
    EXPECT_EQ(stage.TakeSounds(), s.sounds);
  }
}

// Used for both x and y: 120 lies inside a Plain button placed at 100, 100, and 300 lies outside
// it in both directions.
const int kIn = 120, kOut = 300;

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

TEST(ButtonList, OneButtonTickByTick) {
  const Scenario scenarios[] = {
      {"press and release inside",
       {{kIn, kIn, Idle, {kRollover}, 0, {3}, true},
        {kIn, kIn, Press, {kRollover}, 0, {1}, true},  // the press tick still shows Rollover
        {kIn, kIn, Hold, {kDown}, 0, {}, true},
        {kIn, kIn, Release, {kDown}, 1, {}, true},
        {kIn, kIn, Idle, {kRollover}, 0, {}, true}}},
      {"press and release in one tick click on the next",
       {{kIn, kIn, Tap, {kRollover}, 0, {1, 3}, true}, {kIn, kIn, Idle, {kDown}, 1, {}, true}}},
      {"drag out and release outside",
       {{kIn, kIn, Press, {kRollover}, 0, {1, 3}, true},
        {kOut, kOut, Hold, {kNormal}, 0, {}, false},
        {kOut, kOut, Release, {kNormal}, 0, {}, false},
        {kIn, kIn, Idle, {kRollover}, 0, {3}, true}}},
      {"drag out and back in",
       {{kIn, kIn, Press, {kRollover}, 0, {1, 3}, true},
        {kOut, kOut, Hold, {kNormal}, 0, {}, false},
        {kIn, kIn, Hold, {kDown}, 0, {3}, true},
        {kIn, kIn, Release, {kDown}, 1, {}, true}}},
      {"press outside then move in",
       {{kOut, kOut, Press, {kNormal}, 0, {}, false},
        {kIn, kIn, Hold, {kRollover}, 0, {3}, true},
        {kIn, kIn, Release, {kRollover}, 0, {}, true}}},
      {"band edges",  // the hit rectangle is 100..149 x 100..139
       {{100, 100, Idle, {kRollover}, 0, {3}, true},
        {149, 139, Idle, {kRollover}, 0, {}, true},
        {150, 120, Idle, {kNormal}, 0, {}, false},
        {120, 140, Idle, {kNormal}, 0, {}, false},
        {99, 120, Idle, {kNormal}, 0, {}, false}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // A new stage and a new list for each scenario, so no press or hover carries over into the
    // next.
    ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
    RunTicks(stage, {Plain(1, 100, 100)}, s.steps);
  }
}

TEST(ButtonList, TheDiagonalBandBoundsTheHit) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton b = Plain(1, 100, 100);
  // The band is tested on x + y, with the lower bound included and the upper one not: 129 + 100 =
  // 229 misses, 130 + 100 = 230 hits, and 110 + 139 = 249 still hits.
  b.BandMin = 230;
  b.BandMax = 250;
  RunTicks(stage, {b},
           {{129, 100, Idle, {kNormal}, 0, {}, false},
            {130, 100, Idle, {kRollover}, 0, {3}, true},
            {149, 100, Idle, {kRollover}, 0, {}, true},
            {110, 140, Idle, {kNormal}, 0, {}, false},  // outside the rectangle
            {110, 139, Idle, {kRollover}, 0, {3}, true},
            {111, 139, Idle, {kNormal}, 0, {}, false}});  // x + y = 250
}

TEST(ButtonList, DisabledEmptyAndInvisibleButtons) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton disabled = Plain(1, 100, 100);
  disabled.IsEnabled = Never;
  // A disabled button under the pointer draws its disabled look and still counts as hit.
  RunTicks(
      stage, {disabled},
      {{kIn, kIn, Press, {kDisabled}, 0, {}, true}, {kIn, kIn, Release, {kDisabled}, 0, {}, true}});
  // An id of 0 marks an empty entry. Like the hidden button it draws nothing, makes no sound and
  // does not count as hit, even when pressed.
  TButton empty = Plain(0, 100, 100);
  TButton hidden = Plain(2, 100, 100);
  hidden.IsVisible = Never;
  RunTicks(stage, {empty, hidden}, {{kIn, kIn, Press, {}, 0, {}, false}});
}

// Counts by the bit number of the id: id 1 goes to entry 0 and id 2 to entry 1. Four entries allow
// ids up to 8.
int gClicks[4];
void CountClick(TOstrel&, TSoundManager&, TSettings&, uint8_t*, uint32_t id, const TInputState&) {
  ++gClicks[LowestSetBit(id)];
}

TEST(ButtonList, OfTwoLatchedButtonsTheHigherIndexFires) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  // Both rectangles contain (120, 120), so both buttons show their hover look and sound their
  // press and rollover. Yet the mask holds only bit 2, and only the second callback runs.
  TButton a = Plain(1, 100, 100), b = Plain(2, 110, 110);
  a.ClickOnRelease = b.ClickOnRelease = 0;
  a.OnClick = b.OnClick = CountClick;
  gClicks[0] = gClicks[1] = 0;
  RunTicks(stage, {a, b}, {{kIn, kIn, Press, {kRollover, kRollover}, 2, {1, 3, 1, 3}, true}});
  EXPECT_EQ(gClicks[0], 0);
  EXPECT_EQ(gClicks[1], 1);
}

TEST(ButtonList, AHoveredExclusiveButtonEndsTheWalk) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton a = Plain(1, 100, 100), b = Plain(2, 110, 110), c = Plain(4, 400, 400);
  // While the first button is hovered, the later ones are not even drawn, although the second also
  // lies under the pointer. Once the pointer leaves, all three are drawn again.
  a.Exclusive = 1;
  RunTicks(stage, {a, b, c},
           {{kIn, kIn, Idle, {kRollover}, 0, {3}, true},
            {kOut, kOut, Idle, {kNormal, kNormal, kNormal}, 0, {}, false}});
}

TEST(ButtonList, AutoRepeatClicksAfterFifteenTicksThenEverySecond) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton b = Plain(1, 100, 100);
  b.AutoRepeat = 1;
  TButtonList list{std::span<TButton>(&b, 1)};
  TInputState in;
  in.X = in.Y = kIn;
  in.Buttons[ButtonLeft] = {1, 1};
  std::vector<int> clicks;
  // Runs ticks 0 to 20 with the button held from tick 0: the first click comes at 15, then two
  // ticks apart at 17 and 19.
  for (int t = 0; t < 21; ++t) {
    list.ResetIfStale();
    list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
    if (list.ClickedMask) clicks.push_back(t);
    // Stands at the end of the loop, not the start, so that the first Update still sees the press
    // set up above.
    in.BeginFrame();
  }
  EXPECT_EQ(clicks, (std::vector<int>{15, 17, 19}));
  in.ReleaseButton(ButtonLeft);
  list.ResetIfStale();
  list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
  EXPECT_EQ(list.ClickedMask, 1u);  // and the release over it
}

TEST(ButtonList, BoundKeysActWithoutThePointer) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton b = Plain(1, 100, 100);
  // The pointer stays outside in all three runs, so each hover, press and click here comes from
  // the key.
  b.KeyBindings = ButtonKeyDown;
  b.ClickOnRelease = 0;
  TInputKey down = KeyDown;
  // Keys hover and press the button but never make the pointer's hit.
  RunTicks(stage, {b},
           {{kOut, kOut, Press, {kRollover}, 1, {1, 3}, false},
            {kOut, kOut, Hold, {kRollover}, 0, {}, false},
            {kOut, kOut, Release, {kNormal}, 0, {}, false}},
           &down);
  // A release by key is no release over the button: a click-on-release button bound to a
  // key never clicks by it.
  b.ClickOnRelease = 1;
  RunTicks(stage, {b},
           {{kOut, kOut, Press, {kRollover}, 0, {1, 3}, false},
            {kOut, kOut, Release, {kNormal}, 0, {}, false}},
           &down);
  // A checked button reached by a key clicks even when disabled.
  TButton checked = b;
  checked.ClickOnRelease = 0;
  // The checked button draws its down look in the idle tick as well, and its disabled look does
  // not appear.
  checked.IsChecked = AlwaysTrue;
  checked.IsEnabled = Never;
  RunTicks(
      stage, {checked},
      {{kOut, kOut, Press, {kDown}, 1, {1, 3}, false}, {kOut, kOut, Idle, {kDown}, 0, {}, false}},
      &down);
}

TEST(ButtonList, AStickyClickOnPressButtonLatchesAgainOnRelease) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton b = Plain(1, 100, 100);
  b.ClickOnRelease = 0;
  // Without Sticky, a press dragged outside falls back to the normal look. Here the down look
  // stays, though the tick outside is no hit, and the release back inside clicks a second time.
  b.Sticky = 1;
  RunTicks(stage, {b},
           {{kIn, kIn, Press, {kRollover}, 1, {1, 3}, true},
            {kOut, kOut, Hold, {kDown}, 0, {}, false},  // still pressed while held
            {kIn, kIn, Release, {kDown}, 1, {3}, true}});
}

TEST(ButtonList, ResetIfStaleForgetsAPressAcrossAMissedTick) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton b = Plain(1, 100, 100);
  // The span refers to b itself, so the test can read b.Pressed after the list has changed it.
  TButtonList list{std::span<TButton>(&b, 1)};
  TInputState in;
  in.X = in.Y = kIn;
  in.PressButton(ButtonLeft, SourceMouse);
  list.ResetIfStale();
  list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
  EXPECT_EQ(list.PressedMask, 1u);
  // The first of these calls follows an Update and changes nothing; the second finds no Update
  // since the first and resets.
  list.ResetIfStale();  // a tick without Update
  list.ResetIfStale();
  EXPECT_EQ(b.Pressed, 0);
  EXPECT_EQ(list.PressedMask, 1u);  // Reset keeps the pressed mask
  in.BeginFrame();
  in.ReleaseButton(ButtonLeft);
  // The release over the button gives no click although PressedMask was kept: the button's own
  // Pressed has been cleared.
  list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
  EXPECT_EQ(list.ClickedMask, 0u);
  // Once a tick, the state survives.
  in.PressButton(ButtonLeft, SourceMouse);
  list.ResetIfStale();
  list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
  in.BeginFrame();
  in.ReleaseButton(ButtonLeft);
  list.ResetIfStale();
  list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
  EXPECT_EQ(list.ClickedMask, 1u);
}

TEST(ButtonList, FadeSetsTheOpacityAndCanDrawKeepsTheImageBack) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  TButton b = Plain(1, 100, 100);
  b.Fade = 0.25f;
  b.ImageNormal = {kNormal, 7, 9};
  TButtonList list{std::span<TButton>(&b, 1)};
  TInputState in;
  list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
  ASSERT_EQ(stage.renderer.BuildingCues().size(), 1u);
  const TCue& cue = stage.renderer.BuildingCues()[0];
  // Opacity is 1 - Fade, so 0.25 gives 0.75. The second and third values of ImageNormal become the
  // source position.
  EXPECT_FLOAT_EQ(cue.opacity, 0.75f);
  EXPECT_EQ(cue.source_x, 7);
  EXPECT_EQ(cue.source_y, 9);
  EXPECT_EQ(cue.width, 50);
  EXPECT_EQ(cue.blend, 0);
  // Empties the cue list, so the check after the next Update sees only what that Update draws.
  stage.TakeImageSlots();
  // Static so that the hook can write to it without a capture; a lambda with a capture would not
  // convert to a plain function pointer.
  static int hooked = 0;
  b.CanDraw = [] { return false; };
  b.DrawHookNormal = [](TOstrel&, TSoundManager&, TSettings&, uint32_t id, uint16_t x, uint16_t,
                        uint16_t slot, uint16_t sx, uint16_t, uint16_t w, uint16_t,
                        const TInputState&) { hooked = static_cast<int>(id + x + slot + sx + w); };
  b.ImageNormal = {kNormal, -1, 0};  // a -1 draws nothing, the hook still runs
  list.Update(stage.renderer, stage.sound, in, stage.settings, nullptr);
  EXPECT_TRUE(stage.TakeImageSlots().empty());
  // The source x of -1 reaches the hook as an unsigned 16-bit 65535, so the sum is 1 + 100 + 10 +
  // 65535 + 50 = 65696.
  EXPECT_EQ(hooked, 1 + 100 + kNormal + 0xFFFF + 50);
}

// The callbacks take no pointer to their list, so the test leaves it here before calling Update.
TButtonList* gSelfResetting;
// Runs from inside Update, while the list is still at work on these buttons. Setting the ids to 0
// turns them all into empty entries under it.
void ResetOwnList(TOstrel&, TSoundManager&, TSettings&, uint8_t* changed, uint32_t,
                  const TInputState&) {
  gSelfResetting->Reset();
  for (TButton& b : gSelfResetting->Items) b.Id = 0;  // and rebuild it empty
  *changed = 1;
}

TEST(ButtonList, ACallbackMayResetAndRebuildItsOwnList) {
  ButtonStage stage({kNormal, kRollover, kDown, kDisabled});
  // Both buttons lie under the pointer, and the second clicks on the press itself, so the callback
  // runs within the single Update below.
  std::vector<TButton> buttons = {Plain(1, 100, 100), Plain(2, 100, 100)};
  buttons[1].OnClick = ResetOwnList;
  buttons[1].ClickOnRelease = 0;
  TButtonList list{buttons};
  gSelfResetting = &list;
  TInputState in;
  in.X = in.Y = kIn;
  in.PressButton(ButtonLeft, SourceMouse);
  uint8_t changed = 0;
  list.Update(stage.renderer, stage.sound, in, stage.settings, &changed);
  EXPECT_EQ(changed, 1);
  // The click that ran the callback is still reported after the reset, while hover and pressed
  // state stay cleared.
  EXPECT_EQ(list.ClickedMask, 2u);
  EXPECT_EQ(list.HoverMask, 0u);
  EXPECT_EQ(buttons[0].Pressed, 0);
}

TEST(ButtonList, LowestSetBitAndTheSharedCallbacks) {
  // Zero gives 31, the same as the top bit alone, so a caller has to rule out an empty mask first.
  // 0x30 has bits 4 and 5 set and gives 4.
  EXPECT_EQ(LowestSetBit(0), 31);
  EXPECT_EQ(LowestSetBit(1), 0);
  EXPECT_EQ(LowestSetBit(8), 3);
  EXPECT_EQ(LowestSetBit(0x80000000u), 31);
  EXPECT_EQ(LowestSetBit(0x30), 4);
  ButtonStage stage({});
  TInputState in;
  EXPECT_TRUE(AlwaysTrue(stage.renderer, stage.sound, stage.settings, 1, in));
  DoNothing(stage.renderer, stage.sound, stage.settings, nullptr, 1, in);
}

}  // namespace
