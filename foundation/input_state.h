// TInputState: the snapshot of pointer, buttons and keys that each tick of the logic reads.
#pragma once

#include <array>
#include <cstdint>

namespace platform {
struct HeldInput;
}

enum TInputButton : int {
  ButtonLeft = 0,    // left mouse button, Enter, Space
  ButtonRight = 1,   // right mouse button, Esc
  ButtonMiddle = 2,  //
  ButtonX1 = 3,      // the two side buttons of the mouse
  ButtonX2 = 4,
};
inline constexpr int kInputButtonCount = 5;

// Where a button's last press came from.
enum TInputSource : std::uint8_t { SourceMouse = 0, SourceKeyboard = 1 };

enum TInputKey : int { KeyUp = 0, KeyDown, KeyLeft, KeyRight, KeyPageUp, KeyPageDown };
inline constexpr int kInputKeyCount = 6;

// A plain record: the window procedure writes it as events arrive, the frame loop clears its
// events after every tick (BeginFrame), and the logic reads it. Events live until the next
// BeginFrame; the Held bytes follow the physical buttons and keys.
struct TInputState {
  struct ButtonPair {
    std::uint8_t Clicked = 0;  // pressed since the last BeginFrame
    std::uint8_t Held = 0;     // down now
    friend bool operator==(const ButtonPair&, const ButtonPair&) = default;
  };
  struct KeyPair {
    std::uint8_t Pressed = 0;
    std::uint8_t Held = 0;
    friend bool operator==(const KeyPair&, const KeyPair&) = default;
  };

  std::int32_t X = 0, Y = 0;  // design-frame units
  std::int32_t PrevX = 0, PrevY = 0;
  std::array<ButtonPair, kInputButtonCount> Buttons{};
  std::array<std::uint8_t, kInputButtonCount> Source{};
  std::array<KeyPair, 4> Arrows{};  // Up, Down, Left, Right
  std::array<std::uint8_t, 4> Digit{};
  std::array<KeyPair, 2> Pages{};  // PageUp, PageDown
  float Wheel = 0;

  friend bool operator==(const TInputState&, const TInputState&) = default;

  // Keeps the position and the Held bytes; clears every event.
  void BeginFrame();
  bool IsInside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) const;
  void AddWheel(float notches) { Wheel += notches; }
  void ClickButton(TInputButton button, TInputSource source);
  void PressButton(TInputButton button, TInputSource source);
  void ReleaseButton(TInputButton button) { Buttons[button].Held = 0; }
  void PressKey(TInputKey key);
  void ReleaseKey(TInputKey key) { KeyPairFor(key).Held = 0; }
  // n in 1 to 4; any other n does nothing.
  void PressDigit(int n);

  KeyPair& KeyPairFor(TInputKey key);
  const KeyPair& KeyPairFor(TInputKey key) const;

  // Clears the Held bytes of everything no longer physically down: releases that a dialog
  // or a loss of focus swallowed would otherwise leave them stuck.
  void ReleaseStuck(const platform::HeldInput& real);
};

// The program's two snapshots: the live one, and the copy taken after each tick. The program
// instantiates one of these; tests make their own.
struct TInputSnapshots {
  TInputState current;   // the program's gInput
  TInputState previous;  // the program's gPreviousInput
  void Reset() { *this = TInputSnapshots{}; }
};
