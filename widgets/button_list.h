// TButton and TButtonList: the table-driven buttons of the message windows and the system
// screens, each list ticked once per logic tick, firing at most one click per tick.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/input_state.h"

class TOstrel;
class TSoundManager;
struct TSettings;

// The callbacks a button table holds. Ids are the button's bit; draw hooks get the look's
// drawing rectangle and image reference as the unsigned 16-bit values the table holds.
using TButtonClick = void (*)(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                              uint8_t* savesChanged, uint32_t id, const TInputState& input);
using TButtonPredicate = bool (*)(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                                  uint32_t id, const TInputState& input);
using TButtonDrawHook = void (*)(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                                 uint32_t id, uint16_t x, uint16_t y, uint16_t slot,
                                 uint16_t sourceX, uint16_t sourceY, uint16_t width,
                                 uint16_t height, const TInputState& input);
using TButtonCanDraw = bool (*)();

// An image of a look: slot and source position; any -1 draws nothing.
struct TButtonImage {
  int16_t Slot = -1, X = -1, Y = -1;
  bool Drawable() const { return Slot != -1 && X != -1 && Y != -1; }
};

// Keys a button can be bound to (TButton::KeyBindings).
enum TButtonKey : uint16_t {
  ButtonKeyUp = 1,
  ButtonKeyDown = 2,
  ButtonKeyLeft = 4,
  ButtonKeyRight = 8,
  ButtonKeyPageUp = 0x10,
  ButtonKeyPageDown = 0x20,
};

// One button: a static table sets everything up to Fade; whatever it leaves out means
// "none" (no band, no image, no sound, no callback). The run-time fields start at zero.
struct TButton {
  uint32_t Id = 0;  // one bit; 0 is an empty entry
  int16_t HitX = 0, HitY = 0, HitW = 0, HitH = 0;
  // The hit also needs BandMin <= x + y and x + y < BandMax; -1 leaves a side open.
  int16_t BandMin = -1, BandMax = -1;
  int16_t DstX = 0, DstY = 0, DstW = 0, DstH = 0;
  TButtonImage ImageNormal, ImageRollover, ImageDown, ImageDisabled;
  TButtonClick OnClick = nullptr;
  TButtonPredicate IsChecked = nullptr;  // true draws the pressed look
  TButtonPredicate IsEnabled = nullptr;  // null: enabled
  TButtonPredicate IsVisible = nullptr;  // null: visible
  int16_t RolloverSound = -1;            // system sounds of bank 0; -1 none
  int16_t PressSound = -1;
  uint16_t KeyBindings = 0;  // TButtonKey bits
  uint8_t ClickOnRelease = 0;
  uint8_t AutoRepeat = 0;
  TButtonDrawHook DrawHookNormal = nullptr, DrawHookRollover = nullptr, DrawHookDown = nullptr,
                  DrawHookDisabled = nullptr;
  TButtonCanDraw CanDraw = nullptr;  // false keeps the image back (the hook still runs)
  uint8_t Exclusive = 0;             // a hovered exclusive button ends the walk
  uint8_t Sticky = 0;                // a click-on-press button stays pressed while held
  float Fade = 0;                    // images drawn with opacity 1 - Fade

  uint8_t Hovered = 0;
  uint8_t Pressed = 0;
  uint8_t ClickLatched = 0;
  uint8_t WasHovered = 0;
  int32_t RepeatCounter = 0;
};

// A fixed array of buttons and what its last Update saw.
struct TButtonList {
  std::span<TButton> Items;
  uint8_t UpdatedLastFrame = 0;
  uint32_t ClickedMask = 0, HoverMask = 0, PressedMask = 0;

  // One tick: hit tests, state machines, sounds and image cues, then at most one click
  // (the latched button with the highest index). True when the pointer hit a button that
  // was walked, enabled or not.
  bool Update(TOstrel& renderer, TSoundManager& sound, const TInputState& input,
              TSettings& settings, uint8_t* savesChanged);
  // Called before Update every tick: a list that missed a tick forgets hover and press.
  void ResetIfStale();
  // The run-time state of every button, the click and hover masks; not the pressed mask.
  void Reset();
};

// Index of the lowest set bit; 31 for 0 (callers check their own bounds).
int LowestSetBit(uint32_t value);
// Shared by many tables.
bool AlwaysTrue(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint32_t id,
                const TInputState& input);
void DoNothing(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint8_t* savesChanged,
               uint32_t id, const TInputState& input);
