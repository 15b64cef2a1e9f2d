// The input snapshot's operations.
#include "foundation/input_state.h"

#include "platform/shell.h"

// Turns presses into event flags that last until BeginFrame and Held bytes that outlive it. Held
// falls through a release call or through ReleaseStuck, which checks it against the real devices.
// BeginFrame must follow the logic's reading, or that tick's events are lost.
void TInputState::BeginFrame() {
  PrevX = X;
  PrevY = Y;
  for (ButtonPair& b : Buttons) b.Clicked = 0;
  Source.fill(0);
  for (KeyPair& k : Arrows) k.Pressed = 0;
  for (KeyPair& k : Pages) k.Pressed = 0;
  Digit.fill(0);
  Wheel = 0;
}

bool TInputState::IsInside(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) const {
  // The right and bottom edges lie outside, and the 64-bit sums keep left + width from overflowing
  // near the int32 limit.
  return X >= left && X < std::int64_t{left} + width && Y >= top && Y < std::int64_t{top} + height;
}

void TInputState::ClickButton(TInputButton button, TInputSource source) {
  Buttons[button].Clicked = 1;
  Source[button] = source;
}

void TInputState::PressButton(TInputButton button, TInputSource source) {
  ClickButton(button, source);
  Buttons[button].Held = 1;
}

TInputState::KeyPair& TInputState::KeyPairFor(TInputKey key) {
  // Page keys count from KeyPageUp: KeyPageDown gives 5 - 4 = 1, the second of Pages.
  return key >= KeyPageUp ? Pages[key - KeyPageUp] : Arrows[key];
}

const TInputState::KeyPair& TInputState::KeyPairFor(TInputKey key) const {
  return key >= KeyPageUp ? Pages[key - KeyPageUp] : Arrows[key];
}

void TInputState::PressKey(TInputKey key) {
  KeyPair& pair = KeyPairFor(key);
  pair.Pressed = 1;
  pair.Held = 1;
}

void TInputState::PressDigit(int n) {
  if (n >= 1 && n <= 4) Digit[static_cast<std::size_t>(n - 1)] = 1;
}

void TInputState::ReleaseStuck(const platform::HeldInput& real) {
  using platform::ButtonBit;
  using platform::Key;
  using platform::MouseButton;
  const auto mouse = [&](MouseButton b) { return (real.buttons & ButtonBit(b)) != 0; };
  // Entries follow TInputButton's order, since b indexes both arrays; one source still down, such
  // as Space, keeps left held.
  const bool down[kInputButtonCount] = {
      mouse(MouseButton::Left) || real.IsHeld(Key::Enter) || real.IsHeld(Key::Space),
      mouse(MouseButton::Right) || real.IsHeld(Key::Escape),
      mouse(MouseButton::Middle),
      mouse(MouseButton::Extra1),
      mouse(MouseButton::Extra2),
  };
  for (int b = 0; b < kInputButtonCount; ++b) {
    // Held is cleared here but never set, so a button found down creates no press.
    if (!down[b]) Buttons[b].Held = 0;
  }
  const Key keys[kInputKeyCount] = {Key::Up,    Key::Down,   Key::Left,
                                    Key::Right, Key::PageUp, Key::PageDown};
  for (int k = 0; k < kInputKeyCount; ++k) {
    if (!real.IsHeld(keys[k])) KeyPairFor(static_cast<TInputKey>(k)).Held = 0;
  }
}
