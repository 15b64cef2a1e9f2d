/*
 * Drives TInputState through its press, click, release, wheel and frame calls, then compares
 * single fields or the whole record with a hand-built one. A press leaves two marks, an event for
 * the current frame and a held state. BeginFrame drops the events, a release drops only the held
 * state, and ReleaseStuck drops held states that the given buttons and keys no longer back. Each
 * test builds its own record, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "foundation/input_state.h"
#include "platform/shell.h"

namespace {

TEST(InputState, BeginFrameClearsTheEventsAndKeepsWhatIsHeld) {
  TInputState in;
  in.X = 100, in.Y = -4;
  in.PressButton(ButtonRight, SourceKeyboard);
  in.ClickButton(ButtonX2, SourceMouse);
  in.PressKey(KeyDown);
  in.PressKey(KeyPageUp);
  // Digits count from 1 in the array: digit 3 is looked for at Digit[2] below.
  in.PressDigit(3);
  in.AddWheel(2.5f);
  in.BeginFrame();

  EXPECT_EQ(in.PrevX, 100);
  EXPECT_EQ(in.PrevY, -4);
  EXPECT_EQ(in.X, 100);
  for (int b = 0; b < kInputButtonCount; ++b) {
    EXPECT_EQ(in.Buttons[b].Clicked, 0);
    EXPECT_EQ(in.Source[b], 0);
  }
  EXPECT_EQ(in.Buttons[ButtonRight].Held, 1);
  EXPECT_EQ(in.Buttons[ButtonX2].Held, 0);
  EXPECT_EQ(in.Arrows[1].Pressed, 0);
  EXPECT_EQ(in.Arrows[1].Held, 1);
  EXPECT_EQ(in.Pages[0].Pressed, 0);
  EXPECT_EQ(in.Pages[0].Held, 1);
  EXPECT_EQ(in.Digit[2], 0);
  EXPECT_EQ(in.Wheel, 0.0f);
}

TEST(InputState, EachOperationTouchesOnlyItsOwnBytes) {
  TInputState in;
  in.PressKey(KeyPageDown);
  in.PressButton(ButtonX1, SourceMouse);
  in.PressDigit(0);
  in.PressDigit(5);
  TInputState expected;
  expected.Pages[1] = {1, 1};
  expected.Buttons[ButtonX1] = {1, 1};
  // Digits 0 and 5 must leave no trace, since expected sets no Digit.
  EXPECT_EQ(in, expected);
  in.ReleaseKey(KeyPageDown);
  in.ReleaseButton(ButtonX1);
  EXPECT_EQ(in.Pages[1].Pressed, 1);
  EXPECT_EQ(in.Pages[1].Held, 0);
  EXPECT_EQ(in.Buttons[ButtonX1].Clicked, 1);
}

TEST(InputState, IsInsideIsHalfOpenWithSignedCompares) {
  TInputState in;
  in.X = -1, in.Y = 0;
  // Read as unsigned, -1 would be a huge number and fail the far-edge test.
  EXPECT_TRUE(in.IsInside(-1, 0, 1, 1));
  EXPECT_FALSE(in.IsInside(0, 0, 1280, 960));
  in.X = 1279, in.Y = 959;
  EXPECT_TRUE(in.IsInside(0, 0, 1280, 960));
  EXPECT_FALSE(in.IsInside(0, 0, 1279, 960));
  EXPECT_FALSE(in.IsInside(0, 0, 1280, 959));
}

TEST(InputState, ReleaseStuckClearsOnlyWhatIsNoLongerDown) {
  using platform::Key;
  TInputState in;
  for (int b = 0; b < kInputButtonCount; ++b)
    in.PressButton(static_cast<TInputButton>(b), SourceMouse);
  for (int k = 0; k < kInputKeyCount; ++k) in.PressKey(static_cast<TInputKey>(k));
  // Enter keeps the left button down; the mouse keeps the middle one.
  in.ReleaseStuck({platform::ButtonBit(platform::MouseButton::Middle), {Key::Enter, Key::Left}});
  // Index 0 stays held through Enter alone, index 2 through the mouse bit; nothing passed in backs
  // the other three.
  const std::uint8_t held[kInputButtonCount] = {1, 0, 1, 0, 0};
  for (int b = 0; b < kInputButtonCount; ++b) {
    EXPECT_EQ(in.Buttons[b].Held, held[b]) << b;
    EXPECT_EQ(in.Buttons[b].Clicked, 1) << "events stay for their tick";
  }
  EXPECT_EQ(in.Arrows[2].Held, 1);
  EXPECT_EQ(in.Arrows[0].Held, 0);
  EXPECT_EQ(in.Pages[1].Held, 0);
}

TEST(InputSnapshots, ResetZeroesBoth) {
  TInputSnapshots s;
  s.current.PressButton(ButtonLeft, SourceKeyboard);
  // Both records must be filled first, or Reset could skip previous unnoticed.
  s.previous = s.current;
  EXPECT_EQ(s.previous.Source[ButtonLeft], SourceKeyboard);
  s.Reset();
  const TInputState zero;
  EXPECT_EQ(s.current, zero);
  EXPECT_EQ(s.previous, zero);
}

}  // namespace
