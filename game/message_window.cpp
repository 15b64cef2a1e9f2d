// Message windows: the layout table, the choice of a row, the drawing of the windows into
// the display list, and the frame buttons.
#include "game/message_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/settings.h"
#include "game/framed_text.h"
#include "game/game_host.h"
#include "game/voices.h"
#include "graphics/compositor.h"
#include "script/game_state.h"

namespace {

// Lays message windows out from a table of rows and turns them into renderer calls, together with
// the input that belongs to them. ChooseMessageLayout tests the rows in order against script
// locals and a trial layout; a window carries a row index, and DrawOneWindow looks the row up for
// its geometry. Drawing and link hit-testing run in the same pass and share line positions. One
// PendingLink gathers the hit, which DrawMessageWindows turns into the cursor and the pending-link
// globals. The frame buttons act through the settings.
constexpr TWindowLayout kLayoutRows[] = {
    {.FrameImage = "system/frame_base",
     .Kind = 0,
     .Place = 0,
     .Variant = -1,
     .Width = 26,
     .Lines = 3,
     .TextX = 320,
     .TextY = 832,
     .TextLayer = 0,
     .Pitch = 26,
     .LineStep = 36,
     .FramePositions = {},
     .NameX = 120,
     .NameY = 832,
     .Surface = kFirstFramePictureSlot},
};
constexpr int kLayoutRowCount = static_cast<int>(std::size(kLayoutRows));

// A writable copy of the constant rows, since GetWindowLayout hands out non-const pointers. The
// array never moves and ResetWindowLayouts overwrites it in place, so those pointers stay valid
// after a reset.
std::array<TWindowLayout, kLayoutRowCount>& LayoutTable() {
  static std::array<TWindowLayout, kLayoutRowCount> rows = [] {
    std::array<TWindowLayout, kLayoutRowCount> made;
    std::copy(std::begin(kLayoutRows), std::end(kLayoutRows), made.begin());
    return made;
  }();
  return rows;
}

// Shift-JIS double-byte characters, written as escapes so that the encoding of the source file
// cannot change them.
constexpr char kOpeningBracket[] = "\x81\x75";  // 「
constexpr char kNameOpen[] = "\x81\x79";        // 【
constexpr char kNameClose[] = "\x81\x7a";       // 】
constexpr int kClickWaitIconX = 1128, kClickWaitIconY = 648;
constexpr int kClickWaitIconCell = 32, kClickWaitIconFrames = 30;

// A script float as the integer the selectors compare: truncated, and 0 for what has no
// integer (NaN, out of range).
int32_t Truncated(float value) {
  // The comparison is negated so that NaN, which compares false, also gives 0. The limit is the
  // largest float below 2^31, which keeps the cast defined; -1.9 becomes -1.
  if (!(std::fabs(value) < 2147483520.0f)) return 0;
  return static_cast<int32_t>(value);
}

// A span too short for the index reads as 0, so empty locals select kind 0, place 0 and text layer
// 0.
int32_t LocalAt(std::span<const float> locals, size_t index) {
  return index < locals.size() ? Truncated(locals[index]) : 0;
}

bool RowMatches(const TWindowLayout& row, std::span<const float> locals) {
  const int32_t variant = LocalAt(locals, 243);
  return LocalAt(locals, 240) == row.Kind && LocalAt(locals, 241) == row.Place &&
         (row.Variant == -1 || row.Variant == variant) && LocalAt(locals, 244) == row.TextLayer;
}

bool MessageFits(const TWindowLayout& row, const TSettings& settings, const TTextCells& text) {
  // The line capacity comes from gLayoutMaxLines and not from the row, so a text too tall for the
  // row can be counted past row.Lines and refused.
  const int lines = std::clamp(gLayoutMaxLines + 1, 1, formatted_text::kMaxLines);
  TFormattedText scratch;
  if (!scratch.Allocate(row.Width, lines)) return false;
  scratch.SetCellsAndLayout(settings, text);
  // A line may run one character over the width: with Width 26 a longest line of 27 passes and 28
  // fails. The line count has no such allowance.
  return scratch.LongestLine() <= row.Width + 1 && scratch.LineCount() <= row.Lines;
}

// Bytes a laid-out cell takes in the revealed text: one for a single-byte cell, else two.
size_t CellBytes(uint16_t cell) { return (cell & 0xFF) == 0 ? 1 : 2; }

// An index of -1 means that no link was hit; test the index, not the target.
struct PendingLink {
  int index = -1;
  int32_t target = -1;
};

struct WindowPlace {
  const TWindowLayout* row;
  int fx, fy;
  int cellW, cellH;
  int colour;
};

// Draws line l's revealed text in runs that are wholly inside or outside links.
void DrawLineRuns(TOstrel& renderer, const TSettings& settings, const TFramedText& window,
                  const WindowPlace& place, int line, int x, int y) {
  const std::string_view text = window.LineText(line);
  const int pitch = place.row->Pitch;
  size_t runStart = 0;
  int runColumn = 0, column = 0;
  bool runInLink = false;
  // Draws the bytes from runStart up to end, placed by column rather than by byte, because
  // one-byte and two-byte cells both advance one pitch. An empty range draws nothing.
  auto flush = [&](size_t end) {
    if (end > runStart) {
      DrawTextRun(renderer, settings, x + runColumn * pitch, y, window.TextLayer,
                  text.substr(runStart, end - runStart), pitch, place.row->LineStep,
                  runInLink ? kLinkColour : place.colour);
    }
  };
  // The revealed text is a prefix of the line's cells: walk the cells for the columns.
  const std::span<const uint16_t> cells = window.LineCells(line);
  // Links are looked up by character index in the whole message, so the column is added to the
  // index of the line's first character.
  const int64_t lineStart = window.LineStartIndex(line);
  for (size_t at = 0; at < text.size() && column < static_cast<int>(cells.size()); ++column) {
    const bool inLink =
        !window.Links.empty() && window.LinkIndexOfCharacter(lineStart + column) >= 0;
    if (at == 0) {
      runInLink = inLink;
    } else if (inLink != runInLink) {
      flush(at);
      runStart = at;
      runColumn = column;
      runInLink = inLink;
    }
    // Advances in bytes while column advances in cells: cell 0x4100 takes one byte and 0x8175
    // takes two, so after both, at is 3 and column is 2.
    at += CellBytes(cells[static_cast<size_t>(column)]);
  }
  // The loop flushes only where the link state changes, so the last run, often the whole line, is
  // still due here.
  flush(text.size());
}

void HitTestLinks(const TFramedText& window, const WindowPlace& place, const TInputState& input,
                  int line, int x, int y, PendingLink& pending) {
  const TWindowLayout& row = *place.row;
  // The gap between characters is split between neighbours. With Pitch 26 and a cell 24 wide, 1 is
  // added, so column 0 covers x - 1 to x + 24. The 64-bit subtraction cannot overflow.
  const int64_t hx = int64_t{input.X} - x + (row.Pitch - place.cellW) / 2;
  const int64_t hy = int64_t{input.Y} - y + (row.LineStep - place.cellH) / 2;
  // Negative hx must go before the division, which truncates toward zero and would put -1 in
  // column 0. The pitch test prevents a division by zero.
  if (hx < 0 || hy < 0 || hy >= row.LineStep || row.Pitch <= 0) return;
  const int64_t column = hx / row.Pitch;
  if (column > formatted_text::kMaxWidth) return;
  const int k = window.LinkIndexAt(static_cast<int>(column), line);
  if (k < 0) return;
  // A later hit overwrites an earlier one, so the window drawn last wins where windows overlap.
  pending.index = k;
  pending.target = window.Links[static_cast<size_t>(k)].Target;
}

void DrawNameAndBracket(TOstrel& renderer, const TSettings& settings, const TFramedText& window,
                        const WindowPlace& place, int bracketX, int bracketY) {
  const TWindowLayout& row = *place.row;
  const std::string_view name = window.NameLine.LineText(0);
  // A name of a single dot draws the bracket without a name.
  if (name != ".") {
    std::string decorated(name);
    DecorateSpeakerName(renderer, decorated, window.LayoutRow);
    DrawTextRun(renderer, settings, place.fx + row.NameX, place.fy + row.NameY, window.TextLayer,
                decorated, row.Pitch, row.LineStep, place.colour);
  }
  DrawTextRun(renderer, settings, bracketX, bracketY, window.TextLayer, kOpeningBracket, row.Pitch,
              row.LineStep, place.colour);
}

void DrawWindowText(TOstrel& renderer, const TSettings& settings, const TInputState& input,
                    const TFramedText& window, const WindowPlace& place, PendingLink& pending) {
  const TWindowLayout& row = *place.row;
  // Bit 2 of Alignment centres the lines vertically: one line in a row of 3 with LineStep 36 moves
  // down by 36 * 2 / 2 = 36.
  const int dy = (window.Alignment & 2) ? row.LineStep * (row.Lines - window.LineCount()) / 2 : 0;
  bool bracket = false;
  int bracketX = 0, bracketY = 0;
  for (int l = 0; l < row.Lines; ++l) {
    // Bit 1 centres each line by itself: 10 characters in a width of 26 at pitch 26 shift by 208.
    // A line of 27 gives -13 and hangs over both sides equally.
    const int dx = (window.Alignment & 1) ? row.Pitch * (row.Width - window.LineLength(l)) / 2 : 0;
    const int x = row.TextX + dx + place.fx;
    const int y = l * row.LineStep + dy + place.fy + row.TextY;
    DrawLineRuns(renderer, settings, window, place, l, x, y);
    // The bracket stands one pitch left of the first line's text. It waits for that line's first
    // revealed character, and the name waits with it.
    if (l == 0 && !window.LineText(0).empty()) {
      bracket = true;
      bracketX = x - row.Pitch;
      bracketY = y;
    }
    HitTestLinks(window, place, input, l, x, y, pending);
  }
  if (window.NameLine.LineCount() > 0 && bracket) {
    DrawNameAndBracket(renderer, settings, window, place, bracketX, bracketY);
  }
}

void DrawOneWindow(TOstrel& renderer, const TSettings& settings, const TInputState& input,
                   bool drawText, bool drawIcon, const TFramedText& window, PendingLink& pending) {
  const TWindowLayout* row = GetWindowLayout(window.LayoutRow);
  if (row == nullptr) return;
  WindowPlace place{row, 0, 0, 0, 0, 0};
  renderer.GetCellSize(row->TextLayer, place.cellW, place.cellH);
  // Positions outside 0 to 8 fall back to 0, which keeps the index inside FramePositions.
  const int position =
      window.FramePosition >= 0 && window.FramePosition < 9 ? window.FramePosition : 0;
  place.fx = row->FramePositions[static_cast<size_t>(position)].X;
  place.fy = row->FramePositions[static_cast<size_t>(position)].Y;
  // A higher FrameOpacity makes the frame fainter: 0 gives alpha 1.0, 1 gives 0.5 and 2 gives 0.
  const float alpha = 1.0f - static_cast<float>(settings.FrameOpacity) * 0.5f;
  DrawWindowFrame(renderer, settings, input, place.fx, place.fy, row->Surface, alpha);
  // Without text the links are not hit-tested either, so such a window cannot change the cursor or
  // take a click.
  if (!drawText) return;
  place.colour =
      (window.AlreadyRead ? settings.TextColorNormal : settings.TextColorNewText) & 0xFFFFFF;
  DrawWindowText(renderer, settings, input, window, place, pending);
  DrawNewTextMark(renderer, window.AlreadyRead != 0);
  if (drawIcon) DrawClickWaitIcon(renderer, gTickCount);
}

// The frame buttons' table: the pictures are full-screen, so each button's image source
// is its own rectangle.
TButton FrameButton(uint32_t id, int16_t y, int16_t h, TButtonClick onClick,
                    TButtonPredicate checked, TButtonPredicate enabled) {
  TButton b;
  b.Id = id;
  b.HitX = b.DstX = 1164;
  b.HitY = b.DstY = y;
  b.HitW = b.DstW = 42;
  b.HitH = b.DstH = h;
  b.ImageNormal = {kFrameButtonNormalSlot, 1164, y};
  b.ImageRollover = {kFrameButtonRolloverSlot, 1164, y};
  b.ImageDown = {kFrameButtonDownSlot, 1164, y};
  b.OnClick = onClick;
  b.IsChecked = checked;
  b.IsEnabled = enabled;
  b.PressSound = 1;
  b.ClickOnRelease = 1;
  return b;
}

bool PlayIsInteractive(TSettings& settings) { return !settings.LogMode && !IsForcedAuto(); }

void ToggleAuto(TOstrel&, TSoundManager&, TSettings& s, uint8_t*, uint32_t, const TInputState&) {
  s.ToggleAutoMode();
}
void ToggleSkip(TOstrel&, TSoundManager&, TSettings& s, uint8_t*, uint32_t, const TInputState&) {
  s.ToggleSkip();
}
// The frame buttons run only in ticks the backlog viewer does not take, so the log is
// open here only when a gesture of this same tick opened it: the button has nothing more
// to do then.
void OpenBacklog(TOstrel&, TSoundManager&, TSettings& s, uint8_t*, uint32_t, const TInputState&) {
  s.LogMode = 1;
}
void ToggleSound(TOstrel&, TSoundManager&, TSettings& s, uint8_t*, uint32_t, const TInputState&) {
  s.ToggleSoundEnable();
}
bool AutoOn(TOstrel&, TSoundManager&, TSettings& s, uint32_t, const TInputState&) {
  return s.AutoMode != 0;
}
bool SkipOn(TOstrel&, TSoundManager&, TSettings& s, uint32_t, const TInputState&) {
  return s.Skip != 0;
}
// The sound button shows as checked while sound is off, the reverse of the auto and skip buttons.
bool SoundOff(TOstrel&, TSoundManager&, TSettings& s, uint32_t, const TInputState&) {
  return s.SoundEnable == 0;
}
bool ModeButtonEnabled(TOstrel&, TSoundManager&, TSettings& s, uint32_t, const TInputState&) {
  return PlayIsInteractive(s);
}
// Unlike the auto and skip buttons, this one stays enabled while LogMode is set.
bool BacklogButtonEnabled(TOstrel&, TSoundManager&, TSettings&, uint32_t, const TInputState&) {
  return !IsForcedAuto();
}

}  // namespace

TWindowLayout* GetWindowLayout(int i) {
  return i >= 0 && i < kLayoutRowCount ? &LayoutTable()[static_cast<size_t>(i)] : nullptr;
}

void ResetWindowLayouts() {
  std::copy(std::begin(kLayoutRows), std::end(kLayoutRows), LayoutTable().begin());
}

bool MessageFitsLayout(const TWindowLayout& row, const TSettings& settings,
                       std::span<const float> locals, const TTextCells& text) {
  return RowMatches(row, locals) && MessageFits(row, settings, text);
}

void ClearMessageWindows(std::span<const float> locals) {
  if (LocalAt(locals, 246) == 0) gAllText.DeleteAll();
}

int ChooseMessageLayout(const TSettings& settings, std::span<const float> locals,
                        const TTextCells& text) {
  for (int i = 0; const TWindowLayout* row = GetWindowLayout(i); ++i) {
    if (MessageFitsLayout(*row, settings, locals, text)) return i;
  }
  // A message that fits no row still gets row 0; DrawWindowText then draws its first row.Lines
  // lines and leaves out the rest.
  return 0;
}

void DrawMessageWindows(TOstrel& renderer, const TSettings& settings, TInputState& input,
                        bool drawText, bool drawIcon, TFramedText* window) {
  PendingLink pending;
  if (window != nullptr) {
    DrawOneWindow(renderer, settings, input, drawText, drawIcon, *window, pending);
  } else {
    // Runs from the highest index down, so window 0 is added last and its link replaces one found
    // in an earlier window.
    for (int i = gAllText.Count() - 1; i >= 0; --i) {
      DrawOneWindow(renderer, settings, input, drawText, drawIcon, *gAllText.At(i), pending);
    }
  }
  if (pending.index < 0) {
    GameHost().SetArrowCursor();
    return;
  }
  GameHost().SetPointerCursor(2);
  if (input.Buttons[ButtonLeft].Clicked) {
    // The click must be read before this call, which clears the tick's events so that later code
    // does not act on the same press.
    input.BeginFrame();
    GameHost().SetArrowCursor();
    gPendingLinkTarget = pending.target;
    gPendingLinkIndex = pending.index;
  }
}

void DrawTextRun(TOstrel& renderer, const TSettings& settings, int x, int y, int layer,
                 std::string_view text, int pitch, int lineStep, int colour) {
  renderer.PrepareText(layer, text);
  switch (settings.FontDecoration) {
    case 0:
      renderer.AddText(x, y, layer, text, pitch, lineStep, colour, 1.0f);
      break;
    case 1:
      renderer.AddText(x + 2, y + 2, layer, text, pitch, lineStep, 0x000000, 1.0f);
      renderer.AddText(x, y, layer, text, pitch, lineStep, colour, 1.0f);
      break;
    case 2: {
      int dx = 0, dy = 0;
      // When the layer gives no outline offset, the text is still drawn, just plain.
      if (renderer.GetOutlineOffset(layer, dx, dy)) {
        renderer.AddTextOutline(x + dx, y + dy, layer, text, pitch, lineStep, 0x000000, 1.0f);
      }
      renderer.AddText(x, y, layer, text, pitch, lineStep, colour, 1.0f);
      break;
    }
    default:
      break;
  }
}

bool DrawWindowFrame(TOstrel& renderer, const TSettings& settings, const TInputState&, int x, int y,
                     int surface, float alpha) {
  if (!IsForcedAuto()) {
    // The top byte of the colour is the frame's own opacity. The unsigned cast keeps the shift
    // from extending the sign: 0x80 in that byte gives 128 / 255, about 0.5, before alpha scales
    // it.
    const auto background = static_cast<uint32_t>(settings.TextColorBackground) >> 24;
    renderer.AddImage(x, y, surface, static_cast<float>(background) / 255.0f * alpha, 0, 0);
  }
  renderer.AddImage(x, y, kWindowOverlaySlot, 1.0f, 0, 0);
  return true;
}

bool DecorateSpeakerName(TOstrel&, std::string& name, int) {
  name = std::string(kNameOpen) + name + kNameClose;
  return false;
}

void DrawNewTextMark(TOstrel& renderer, bool alreadyRead) {
  if (alreadyRead || IsForcedAuto()) return;
  renderer.AddImage(0, 0, kNewTextMarkSlot, 1.0f, 0, 0);
}

void DrawClickWaitIcon(TOstrel& renderer, int32_t tickCount) {
  if (IsForcedAuto()) return;
  // Each picture lasts two ticks and the cycle 60. Tick 7 gives frame 3, at source x 96. The
  // unsigned cast keeps the frame from going negative if the count does.
  const int frame = static_cast<int>((static_cast<uint32_t>(tickCount) / 2) % kClickWaitIconFrames);
  renderer.AddImagePart(kClickWaitIconX, kClickWaitIconY, kClickWaitIconSlot,
                        frame * kClickWaitIconCell, 0, kClickWaitIconCell, kClickWaitIconCell, 1.0f,
                        0, 0);
}

void DrawTextButton(TOstrel& renderer, const TSettings& settings, const TInputState& input,
                    bool enabled, uint8_t& hover, int state, int x, int y, int layer,
                    std::string_view text, int pitch, int lineStep) {
  if (!enabled) {
    DrawTextRun(renderer, settings, x, y, layer, text, pitch, lineStep, kDisabledTextColour);
    return;
  }
  if (state == 0) {
    // The length is in bytes and a two-byte character fills one pitch, so a byte counts half: 10
    // bytes at pitch 26 are 130 pixels.
    const auto width = static_cast<int32_t>(static_cast<int64_t>(text.size()) * pitch / 2);
    // Hover is set but never cleared here, so several texts can share one flag and light up
    // together. The caller must zero it before the hit-test pass and run that pass before drawing.
    if (!hover) hover = input.IsInside(x, y, width, lineStep) ? 1 : 0;
  } else if (state == 1) {
    DrawTextRun(renderer, settings, x, y, layer, text, pitch, lineStep,
                hover ? kTextButtonHoverColour : kTextButtonColour);
  }
}

TButtonList& GetFrameButtons() {
  // The rectangles stack without gaps or overlap, 824 + 30 = 854 and so on down to 945. Array and
  // list are both static, so each call returns the same buttons.
  static std::array<TButton, 4> buttons = {
      FrameButton(1, 824, 30, ToggleAuto, AutoOn, ModeButtonEnabled),
      FrameButton(2, 854, 30, ToggleSkip, SkipOn, ModeButtonEnabled),
      FrameButton(4, 884, 30, OpenBacklog, nullptr, BacklogButtonEnabled),
      FrameButton(8, 914, 31, ToggleSound, SoundOff, nullptr),
  };
  static TButtonList list{buttons};
  return list;
}

bool HandleMessageWindowInput(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                              const TInputState& input, uint8_t* savesChanged) {
  // The tick's first step (PollSaveLoadRequests) has checked the list for staleness.
  TButtonList& buttons = GetFrameButtons();
  if (buttons.Update(renderer, sound, input, settings, savesChanged)) return true;
  // The buttons come first, so a tick they take never replays the voice. A click that cannot
  // replay returns false and is left to the caller.
  const bool middle = input.Buttons[ButtonMiddle].Clicked && settings.MiddleClick == 0;
  const bool right = input.Buttons[ButtonRight].Clicked && settings.RightClick == 5;
  if ((middle || right) && CanReplayMessageVoice(settings)) {
    ReplayMessageVoice(sound, settings);
    return true;
  }
  return false;
}
