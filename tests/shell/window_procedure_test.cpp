/*
 * Sends platform events through the window procedure and checks what they leave behind in the
 * input snapshot, the settings, the recorded hook calls and the shell. The case tables build a new
 * Window for each row, so no held button or setting carries over. Clicked and the wheel sum last
 * until BeginFrame, which tests call by hand to end a frame, while Held lasts until the release.
 * Time comes from a virtual clock and dialog answers are scripted, so nothing waits for a user.
 */
#include <gtest/gtest.h>

#include <vector>

#include "window_fixture.h"

namespace {

using platform::EventKind;
using platform::Key;
using platform::MouseButton;
using platform::Point;
using platform::Rect;
using platform::ShellEvent;
using platform::Size;
using window_test::Window;

// Events carry the buttons held after the change: a press includes its own bit, and a release no
// longer does.
constexpr std::uint8_t Bit(MouseButton b) { return platform::ButtonBit(b); }

TEST(WindowPointer, ClientPositionsBecomeDesignUnitsTruncatedTowardZero) {
  struct Case {
    Size client;
    std::int32_t offset;
    Point at;
    std::int32_t x, y;
  };
  // The picture is 1280 x 960 units, so the scale is 1280 / client width. At 800 wide, 799 * 1.6 =
  // 1278.4 gives 1278; at 1024 wide, 1023 * 1.25 = 1278.75 also gives 1278, which rounding would
  // turn into 1279. The menu offset is added to y only: 939 + 20 = 959.
  const Case cases[] = {
      {{800, 600}, 0, {400, 300}, 640, 480},     {{800, 600}, 0, {799, 599}, 1278, 958},
      {{1024, 768}, 0, {512, 384}, 640, 480},    {{1024, 768}, 0, {1023, 767}, 1278, 958},
      {{640, 480}, 0, {639, 479}, 1278, 958},    {{640, 480}, 0, {1, 1}, 2, 2},
      {{800, 600}, 0, {-1, -1}, -1, -1},  // captured: -1.6 truncates to -1
      {{800, 600}, 0, {-400, -300}, -640, -480}, {{800, 600}, 0, {900, 700}, 1440, 1120},
      {{1280, 960}, 20, {0, 0}, 0, 20},  // the revealed menu bar: picture row 20
      {{1280, 960}, 20, {5, 939}, 5, 959},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.client.width << " at " << c.at.x << "," << c.at.y);
    Window w(c.client);
    w.hooks.offset = c.offset;
    w.Send(ShellEvent::MouseMove(c.at, 0));
    EXPECT_EQ(w.snapshots.current.X, c.x);
    EXPECT_EQ(w.snapshots.current.Y, c.y);
  }
}

TEST(WindowPointer, MovesTrackTheMenuRevealUnlessFullScreenIsBeingEntered) {
  Window w;
  w.Send(ShellEvent::MouseMove({10, -2}, Bit(MouseButton::Left)));
  // From here the hook reports a switch in progress, so the next move must not reach the menu
  // tracking.
  w.hooks.switching = true;
  w.Send(ShellEvent::MouseMove({11, 3}, 0));
  // Unsigned 16-bit, so a captured move above the client reveals nothing.
  ASSERT_EQ(w.hooks.tracked.size(), 1u);
  // The y of -2 arrives as 65536 - 2 = 65534, far below any menu bar height.
  EXPECT_EQ(w.hooks.tracked[0], (std::pair<int, int>{10, 65534}));
  // Both moves restore the cursor without force, including the one made during the switch.
  EXPECT_EQ(w.hooks.cursor_restores, (std::vector<bool>{false, false}));
}

TEST(WindowButtons, PressOutsideIsIgnoredAndReleaseOutsideHandled) {
  Window w({800, 600});
  const TInputState& in = w.snapshots.current;
  // Column 800 is one past the last column of an 800 wide client; the press at 799, 599 further
  // down is the last pixel inside.
  w.Send(ShellEvent::ButtonDown(MouseButton::Left, {800, 10}, Bit(MouseButton::Left)));
  w.Send(ShellEvent::ButtonDown(MouseButton::Right, {10, -1}, Bit(MouseButton::Right)));
  EXPECT_EQ(in.Buttons[ButtonLeft].Clicked, 0);
  EXPECT_EQ(in.Buttons[ButtonRight].Clicked, 0);

  w.Send(ShellEvent::ButtonDown(MouseButton::Middle, {799, 599}, Bit(MouseButton::Middle)));
  EXPECT_EQ(in.Buttons[ButtonMiddle].Clicked, 1);
  EXPECT_EQ(in.Buttons[ButtonMiddle].Held, 1);
  // The release counts wherever the pointer is; otherwise a button dragged out of the window would
  // stay held.
  w.Send(ShellEvent::ButtonUp(MouseButton::Middle, {-50, 900}, 0));
  EXPECT_EQ(in.Buttons[ButtonMiddle].Held, 0);
  EXPECT_EQ(in.Buttons[ButtonMiddle].Clicked, 1) << "the event lives to the next frame";
}

TEST(WindowButtons, EnterAndALeftClickAreOneButtonWithTheirSources) {
  struct Case {
    ShellEvent down, up;
    TInputButton button;
    std::uint8_t source;
  };
  // Enter and Space act as the left button and Escape as the right one. Only Source tells a key
  // from the mouse.
  const Case cases[] = {
      {ShellEvent::ButtonDown(MouseButton::Left, {5, 5}, 1),
       ShellEvent::ButtonUp(MouseButton::Left, {5, 5}, 0), ButtonLeft, SourceMouse},
      {ShellEvent::KeyDown(Key::Enter, false), ShellEvent::KeyUp(Key::Enter), ButtonLeft,
       SourceKeyboard},
      {ShellEvent::KeyDown(Key::Space, false), ShellEvent::KeyUp(Key::Space), ButtonLeft,
       SourceKeyboard},
      {ShellEvent::ButtonDown(MouseButton::Right, {5, 5}, 2),
       ShellEvent::ButtonUp(MouseButton::Right, {5, 5}, 0), ButtonRight, SourceMouse},
      {ShellEvent::KeyDown(Key::Escape, false), ShellEvent::KeyUp(Key::Escape), ButtonRight,
       SourceKeyboard},
  };
  for (const Case& c : cases) {
    Window w;
    const TInputState& in = w.snapshots.current;
    w.Send(c.down);
    EXPECT_EQ(in.Buttons[c.button].Clicked, 1);
    EXPECT_EQ(in.Buttons[c.button].Held, 1);
    EXPECT_EQ(in.Source[c.button], c.source);
    // The event must touch its own button alone, so every other entry has to stay unclicked.
    for (int b = 0; b < kInputButtonCount; ++b) {
      if (b != c.button) {
        EXPECT_EQ(in.Buttons[b].Clicked, 0) << b;
      }
    }
    w.Send(c.up);
    EXPECT_EQ(in.Buttons[c.button].Held, 0);
  }
}

TEST(WindowButtons, ASideButtonCountsOnlyAsTheLoneMiddleOrSideButtonDown) {
  struct Case {
    MouseButton button;
    std::uint8_t held;  // after the press
    bool pressed;
  };
  const std::uint8_t l = Bit(MouseButton::Left), r = Bit(MouseButton::Right),
                     m = Bit(MouseButton::Middle), x1 = Bit(MouseButton::Extra1),
                     x2 = Bit(MouseButton::Extra2);
  // Among middle and the two side buttons, the pressed one must be the only bit set. x1 with left
  // and right passes, while x1 with x2 or with middle is dropped.
  const Case cases[] = {
      {MouseButton::Extra1, x1, true},
      {MouseButton::Extra2, x2, true},
      {MouseButton::Extra1, static_cast<std::uint8_t>(x1 | l | r), true},  // left, right: ignored
      {MouseButton::Extra1, static_cast<std::uint8_t>(x1 | x2), false},
      {MouseButton::Extra2, static_cast<std::uint8_t>(x2 | x1), false},
      {MouseButton::Extra1, static_cast<std::uint8_t>(x1 | m), false},
      {MouseButton::Extra2, static_cast<std::uint8_t>(x2 | m | l), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.button) << " held " << int(c.held));
    Window w;
    const TInputState& in = w.snapshots.current;
    // The MouseButton value serves directly as the index into Buttons.
    const int b = static_cast<int>(c.button);
    w.Send(ShellEvent::ButtonDown(c.button, {3, 3}, c.held));
    EXPECT_EQ(in.Buttons[b].Clicked, c.pressed ? 1 : 0);
    EXPECT_EQ(in.Buttons[b].Held, c.pressed ? 1 : 0);
    // Held is set by hand so that the release has something to clear even in rows where the press
    // was ignored.
    w.snapshots.current.Buttons[b].Held = 1;
    w.Send(ShellEvent::ButtonUp(c.button, {3, 3}, 0));
    EXPECT_EQ(in.Buttons[b].Held, 0);
  }
}

TEST(WindowKeys, EveryAutoRepeatIsAPressForAllKeysButCtrl) {
  Window w;
  TInputState& in = w.snapshots.current;
  // The pairs point into the live snapshot, so the checks below see each event's effect without
  // looking the key up again.
  const struct {
    Key key;
    const TInputState::KeyPair* pair;
  } keys[] = {{Key::Up, &in.Arrows[0]},    {Key::Down, &in.Arrows[1]},
              {Key::Left, &in.Arrows[2]},  {Key::Right, &in.Arrows[3]},
              {Key::PageUp, &in.Pages[0]}, {Key::PageDown, &in.Pages[1]}};
  for (const auto& k : keys) {
    for (bool repeat : {false, true, true}) {
      w.Send(ShellEvent::KeyDown(k.key, repeat));
      EXPECT_EQ(k.pair->Pressed, 1);
      // Ending the frame between repeats shows that Held survives it, and that the next repeat has
      // to set Pressed again.
      in.BeginFrame();
      EXPECT_EQ(k.pair->Held, 1);
    }
    w.Send(ShellEvent::KeyUp(k.key));
    EXPECT_EQ(k.pair->Held, 0);
  }
  for (bool repeat : {false, true}) {
    w.Send(ShellEvent::KeyDown(Key::Enter, repeat));
    EXPECT_EQ(in.Buttons[ButtonLeft].Clicked, 1);
    in.BeginFrame();
  }
  // BeginFrame has just cleared Clicked, so a click seen after these two keys could only come from
  // them.
  w.Send(ShellEvent::KeyDown(Key::Other, false));
  w.Send(ShellEvent::KeyDown(platform::LetterKey('A'), false));
  EXPECT_EQ(in.Buttons[ButtonLeft].Clicked, 0);
}

TEST(WindowKeys, CtrlSkipsWhileHeld) {
  struct Case {
    const char* what;
    bool ctrl_skip, skip_before;
    std::vector<ShellEvent> events;
    std::vector<bool> skip_after;  // after each event
  };
  const ShellEvent down = ShellEvent::KeyDown(Key::Control, false);
  const ShellEvent repeat = ShellEvent::KeyDown(Key::Control, true);
  const ShellEvent up = ShellEvent::KeyUp(Key::Control);
  // With CtrlSkip on, a first press leaves skipping on, even if it was on already, and a release
  // turns it off whoever started it. A repeat does not start it, so a Ctrl held since before
  // cannot switch it on. With CtrlSkip off, Ctrl leaves Skip alone.
  const Case cases[] = {
      {"press, repeats, release",
       true,
       false,
       {down, repeat, repeat, up},
       {true, true, true, false}},
      {"skip on from the menu", true, true, {down, up}, {true, false}},
      {"release alone ends skipping", true, true, {up}, {false}},
      {"a repeat alone starts nothing", true, false, {repeat}, {false}},
      {"CtrlSkip off", false, false, {down, up}, {false, false}},
      {"CtrlSkip off, skip on", false, true, {down, up}, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    w.settings.CtrlSkip = c.ctrl_skip;
    w.settings.Skip = c.skip_before;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      w.Send(c.events[i]);
      EXPECT_EQ(w.settings.Skip != 0, c.skip_after[i]) << i;
    }
  }
}

TEST(WindowKeys, DigitsOneToFourAreEventsAndOthersNothing) {
  Window w;
  const TInputState& in = w.snapshots.current;
  // The characters on either side of the range, a letter and a non-ASCII character must leave all
  // four entries clear.
  for (char32_t c : {U'0', U'5', U'a', U'\u3042'}) w.Send(ShellEvent::Character(c));
  EXPECT_EQ(in.Digit, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  w.Send(ShellEvent::Character(U'1'));
  w.Send(ShellEvent::Character(U'4'));
  // Digit is indexed from the character 1, so 1 sets entry 0 and 4 sets entry 3.
  EXPECT_EQ(in.Digit, (std::array<std::uint8_t, 4>{1, 0, 0, 1}));
}

TEST(WindowInput, WheelNotchesAddUpUntilTheNextFrame) {
  Window w;
  TInputState& in = w.snapshots.current;
  // Each notch adds to the sum instead of replacing it: three times -1 makes -3.
  for (int i = 0; i < 3; ++i) w.Send(ShellEvent::Wheel(-1.0f, {1, 1}));
  EXPECT_FLOAT_EQ(in.Wheel, -3.0f);
  in.BeginFrame();
  EXPECT_FLOAT_EQ(in.Wheel, 0.0f);
  // Fractions of a notch are kept, not rounded to whole steps.
  w.Send(ShellEvent::Wheel(0.5f, {1, 1}));
  EXPECT_FLOAT_EQ(in.Wheel, 0.5f);
}

TEST(WindowTimer, EachTimerEventIsOneSoundUpdate) {
  Window w;
  w.shell.StartTimer(50);
  w.clock.Advance(500);  // ten periods late: still one event
  w.DrainQueue();
  w.clock.Advance(50);
  w.DrainQueue();
  // The update is given the timer's period, not the time that passed: 500 ms late still yields
  // 0.05 s, not 0.5 s. Missed periods are not made up later, so the second drain adds just one
  // entry.
  EXPECT_EQ(w.hooks.sound_updates, (std::vector<float>{0.05f, 0.05f}));
}

TEST(WindowClose, TheExitDialogDecidesUnlessConfirmationIsOff) {
  struct Case {
    const char* what;
    bool no_confirm;
    std::optional<int> answer;  // scripted; nullopt: dismissed
    bool closes;
  };
  const Case cases[] = {
      {"はい", false, 1, true},
      {"いいえ", false, 0, false},
      {"dismissed", false, std::nullopt, false},
      {"no confirmation", true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    w.settings.NoConfirmDialog = c.no_confirm;
    if (c.answer) w.shell.ScriptDialogAnswer({*c.answer, 0});
    // The request goes through the shell's queue, so the outcome checked below is the one
    // DrainQueue returns for the last event.
    PostCloseRequest(w.shell);
    const TWindowOutcome outcome = w.DrainQueue();
    EXPECT_EQ(outcome == TWindowOutcome::Quit, c.closes);
    // The count is asserted before the first dialog is read, since with confirmation off the list
    // is empty and has no element 0.
    ASSERT_EQ(w.shell.ShownDialogs().size(), c.no_confirm ? 0u : 1u);
    if (!c.no_confirm) {
      EXPECT_EQ(w.shell.ShownDialogs()[0].id, platform::kDialogExit);
    }
  }
}

// Releases that happen while a dialog runs do not reach the window procedure as events. Afterwards
// the snapshot has to be matched against what the shell says is still held, or the button and
// skipping would stay on.
TEST(WindowClose, HeldInputLostDuringTheDialogIsReleasedAfterIt) {
  Window w;
  w.settings.CtrlSkip = 1;
  w.Send(ShellEvent::ButtonDown(MouseButton::Left, {5, 5}, 1));
  w.Send(ShellEvent::KeyDown(Key::Up, false));
  w.Send(ShellEvent::KeyDown(Key::Control, false));
  ASSERT_TRUE(w.settings.Skip);
  w.shell.SetHeldInput({0, {Key::Up}});  // the button and Ctrl went up while the dialog ran
  // Answer 0 declines the exit, so the window lives on with its input state.
  w.shell.ScriptDialogAnswer({0, 0});
  w.Send(ShellEvent::Simple(EventKind::CloseRequest));
  EXPECT_EQ(w.snapshots.current.Buttons[ButtonLeft].Held, 0);
  EXPECT_EQ(w.snapshots.current.Arrows[0].Held, 1);
  EXPECT_FALSE(w.settings.Skip);
  // One toggle came from pressing Ctrl, the other from finding it released after the dialog.
  EXPECT_EQ(w.hooks.skip_toggles, 2);
}

TEST(WindowActivation, FollowsFullScreenAndRestoresSurfaces) {
  Window w({1280, 960}, true);
  ASSERT_TRUE(w.compositor.UsesDirectDraw());
  // Activation has to restore the lost surfaces before the next Present; a count of 0 afterwards
  // shows that Present met none.
  w.shell.LoseSurfaces();
  w.Send(ShellEvent::Simple(EventKind::Activate));
  EXPECT_EQ(w.hooks.reenters, 1);
  const Rect row{0, 0, 1280, 32};
  w.compositor.Present(&row, &row, false);
  EXPECT_EQ(w.compositor.Presenter().GetCounters().lost_surfaces, 0u);

  w.Send(ShellEvent::Deactivate(true));  // to our own dialog
  EXPECT_EQ(w.hooks.leaves, 0);
  w.Send(ShellEvent::Deactivate(false));
  EXPECT_EQ(w.hooks.leaves, 1);

  // While minimized, neither losing nor gaining activation may change full screen, so both
  // counters stay at 1.
  w.shell.SetMinimized(true);
  w.Send(ShellEvent::Deactivate(false));
  w.Send(ShellEvent::Simple(EventKind::Activate));
  EXPECT_EQ(w.hooks.leaves, 1);
  EXPECT_EQ(w.hooks.reenters, 1);
  // Five activation events were sent, and each forced a cursor restore, including those to the
  // game's own dialog and while minimized.
  EXPECT_EQ(w.hooks.cursor_restores, (std::vector<bool>(5, true)));
}

// Activation holds the screen saver off; leaving for another program lets it go, leaving
// for the game's own dialog does not.
TEST(WindowActivation, HoldsTheScreenSaverOffWhileActive) {
  Window w({1280, 960}, false);
  EXPECT_FALSE(w.shell.IsScreenSaverInhibited());
  w.Send(ShellEvent::Simple(EventKind::Activate));
  EXPECT_TRUE(w.shell.IsScreenSaverInhibited());
  w.Send(ShellEvent::Deactivate(true));
  EXPECT_TRUE(w.shell.IsScreenSaverInhibited());
  w.Send(ShellEvent::Deactivate(false));
  EXPECT_FALSE(w.shell.IsScreenSaverInhibited());
  // Being minimized does not matter here, unlike for the return to full screen: activation still
  // holds the saver off.
  w.shell.SetMinimized(true);
  w.Send(ShellEvent::Simple(EventKind::Activate));
  EXPECT_TRUE(w.shell.IsScreenSaverInhibited());
}

TEST(WindowEvents, CommandsAndNotificationsAreHandedOn) {
  Window w;
  w.Send(ShellEvent::Command(40033));
  w.Send(ShellEvent::Notify(EventKind::CdNotify, 1, 2));
  w.Send(ShellEvent::Notify(EventKind::MovieNotify, 7, 0));
  w.Send(ShellEvent::SystemKeyDown(Key::Alt));
  EXPECT_EQ(w.hooks.commands, (std::vector<std::uint32_t>{40033}));
  EXPECT_EQ(w.hooks.cd, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}}));
  EXPECT_EQ(w.hooks.movie, (std::vector<std::uint32_t>{7}));
  // Only the Alt key forces a cursor restore; the command and the two notifications add none.
  EXPECT_EQ(w.hooks.cursor_restores, (std::vector<bool>{true}));
  EXPECT_EQ(w.Send(ShellEvent::Simple(EventKind::Quit)), TWindowOutcome::Quit);
}

// Picture row r shows at client row r - offset, on both paths; rows not asked for stay.
TEST(WindowPaint, PaintsTheAskedRowsShiftedByTheMenuOffset) {
  // Runs once through the memory path and once through surfaces, which must put the same rows on
  // screen.
  for (bool surfaces : {false, true}) {
    SCOPED_TRACE(surfaces ? "surfaces" : "memory");
    Window w({1280, 960}, surfaces);
    ASSERT_EQ(w.compositor.UsesDirectDraw(), surfaces);
    const auto back = w.compositor.LockBackBuffer();
    // Marks column 2 of each picture row with the row number in its lowest byte (2 * 4 = 8), so a
    // painted pixel tells which row it came from. The number wraps at 256, which the rows read
    // below do not reach.
    for (int y = 0; y < 960; ++y)
      back[static_cast<std::size_t>(y) * 1280 * 4 + 8] = static_cast<std::uint8_t>(y);
    w.hooks.offset = 20;
    // The bottom edge is exclusive: rows 100 to 131 are asked for, 32 in all.
    w.shell.Invalidate({0, 100, 1280, 132});
    PaintInvalidated(w.context);
    std::vector<std::int32_t> expected;
    for (int y = 100; y < 132; ++y) expected.push_back(y);
    EXPECT_EQ(w.shell.Screen().PaintedRows(), expected);
    // With an offset of 20, client row 100 shows picture row 120 and client row 131 shows 151. The
    // painted rows themselves stay where they were asked for; only their source moves.
    EXPECT_EQ(w.shell.Screen().Pixel(2, 100) & 0xff, 120u);
    EXPECT_EQ(w.shell.Screen().Pixel(2, 131) & 0xff, 151u);
  }
}

}  // namespace
