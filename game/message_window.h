// Message windows on screen: the layout rows, choosing a row for a message, drawing every
// window (frame, text runs, links, name, marks) into the display list, and the frame
// buttons with the window input of a tick.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/input_state.h"
#include "script/text_cells.h"
#include "widgets/button_list.h"

class TFramedText;
class TOstrel;
class TSoundManager;
struct TSettings;

// One layout row: the frame picture, the text's geometry, and the script's selectors (the
// top module's TMP 240, 241, 243 and 244) that choose it.
struct TWindowLayout {
  struct TPosition {
    int32_t X = 0, Y = 0;
  };
  const char* FrameImage = nullptr;
  int32_t Kind = 0;      // TMP 240
  int32_t Place = 0;     // TMP 241
  int32_t Variant = -1;  // TMP 243; -1 matches any
  int32_t Width = 0;     // characters per line
  int32_t Lines = 0;
  int32_t TextX = 0, TextY = 0;               // first character, from the frame position
  int32_t TextLayer = 0;                      // TMP 244
  int32_t Pitch = 0;                          // pixels per character
  int32_t LineStep = 0;                       // pixels per line
  std::array<TPosition, 9> FramePositions{};  // chosen by TMP 242
  int32_t NameX = 0, NameY = 0;               // speaker name, from the frame position
  int32_t Surface = 0;  // image slot of the frame picture, given when the game data loads
};

// Row i of the table, or null past the last row.
TWindowLayout* GetWindowLayout(int i);
// The table as built (the surfaces back to their first slots).
void ResetWindowLayouts();

// Image slots of the window pictures.
inline constexpr int kFrameButtonNormalSlot = 40;
inline constexpr int kFrameButtonRolloverSlot = 41;
inline constexpr int kFrameButtonDownSlot = 42;
inline constexpr int kNewTextMarkSlot = 43;
inline constexpr int kClickWaitIconSlot = 44;
inline constexpr int kWindowOverlaySlot = 45;
inline constexpr int kFirstFramePictureSlot = 240;

// Colours of the texts drawn in the windows and the backlog.
inline constexpr int kLinkColour = 0x40FFFF;
inline constexpr int kTextButtonColour = 0xFFFFC0;
inline constexpr int kTextButtonHoverColour = 0xFF8040;
inline constexpr int kDisabledTextColour = 0xFFFFFF;

// The locals' TMP 246 (kept windows) unless set: every window of gAllText is deleted.
void ClearMessageWindows(std::span<const float> locals);
// The first row whose selectors match the locals and in which the message fits (laid out
// with the settings' name texts in gLayoutMaxLines + 1 lines); row 0 when none does.
int ChooseMessageLayout(const TSettings& settings, std::span<const float> locals,
                        const TTextCells& text);
// One row's test of that choice.
bool MessageFitsLayout(const TWindowLayout& row, const TSettings& settings,
                       std::span<const float> locals, const TTextCells& text);

// Draws the given window, or with null every window of gAllText from the oldest; a left
// press on a link character consumes the tick's input events and sets the pending link.
void DrawMessageWindows(TOstrel& renderer, const TSettings& settings, TInputState& input,
                        bool drawText, bool drawIcon, TFramedText* window);
// One text with the settings' decoration: 0 plain, 1 a shadow, 2 the layer's outline.
void DrawTextRun(TOstrel& renderer, const TSettings& settings, int x, int y, int layer,
                 std::string_view text, int pitch, int lineStep, int colour);
// The frame picture (not in forced auto) and the overlay of slot 45; always true.
bool DrawWindowFrame(TOstrel& renderer, const TSettings& settings, const TInputState& input, int x,
                     int y, int surface, float alpha);
// The name in its lenticular brackets; false (the name is always drawn as given).
bool DecorateSpeakerName(TOstrel& renderer, std::string& name, int row);
void DrawNewTextMark(TOstrel& renderer, bool alreadyRead);
void DrawClickWaitIcon(TOstrel& renderer, int32_t tickCount);
// A text that acts as a button (the backlog): state 0 hit-tests into hover, state 1 draws.
void DrawTextButton(TOstrel& renderer, const TSettings& settings, const TInputState& input,
                    bool enabled, uint8_t& hover, int state, int x, int y, int layer,
                    std::string_view text, int pitch, int lineStep);

// The four frame buttons: auto mode (1), skip (2), backlog (4), sound (8).
TButtonList& GetFrameButtons();
// The frame buttons' tick; true when the pointer is over one, or when the voice replayed
// by the middle or right button.
bool HandleMessageWindowInput(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                              const TInputState& input, uint8_t* savesChanged);
