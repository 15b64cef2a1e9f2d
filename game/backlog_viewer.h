// The backlog viewer: a scrollable page of the messages, links, voiced lines and choices the
// backlog recorded, with its scroll bar and the voice replay of a clicked line; and the input
// actions that run between instructions when the viewer does not (opening the log, showing
// a hidden window, cancelling skip and auto, the right- and middle-click actions).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/formatted_text.h"

struct TTick;
struct TSettings;
struct TInputState;

// Page geometry on the 1280 x 960 design frame.
inline constexpr int kBacklogRows = 24;
inline constexpr int kBacklogTextLayer = 2;
inline constexpr int kBacklogPitch = 25;
inline constexpr int kBacklogLineStep = 30;
inline constexpr int kBacklogTopY = 122;
inline constexpr int kBacklogFrameSlot = 8;
inline constexpr int kBacklogThumbSlot = 9;
inline constexpr int kBacklogArrowSlot = 10;
inline constexpr int kBacklogArrowX = 1210, kBacklogUpArrowY = 109, kBacklogDownArrowY = 891;
inline constexpr int kBacklogArrowSize = 32;
inline constexpr int kBacklogTrackX = 1212, kBacklogTrackY = 142;
inline constexpr int kBacklogTrackWidth = 27, kBacklogTrackHeight = 748;
inline constexpr int kBacklogThumbTravel = 700;
inline constexpr int kBacklogThumbEnd = 24;
// Ticks a held arrow or page key waits after its first step before it repeats.
inline constexpr int kBacklogRepeatStart = 15;
inline constexpr int kBacklogWheelLimit = 100;

// The viewer between ticks. Main thread only.
struct TBacklogViewerState {
  enum TRepeat : int { RepeatUp, RepeatDown, RepeatPageUp, RepeatPageDown };
  // Lines from the newest line at the bottom row: 0, or negative further back.
  int32_t Scroll = 0;
  // 0 while the viewer is not running; its first tick clears the counters.
  uint8_t Started = 0;
  std::array<int32_t, 4> Repeat{};
  uint8_t Dragging = 0;
  int32_t DragY = 0;
  int64_t DragPosition = 0;
};
extern TBacklogViewerState gBacklogViewer;

// One tick of the open log (the backlog holds a record and LogMode is on).
void RunBacklogViewer(TTick& tick);
// The player's commands between instructions while the log is closed.
void RunInputActions(TTick& tick);
// The viewer's state zeroed and its kept page dropped; the entry position the window
// frame buttons scroll (in the game-run record) stays.
void ResetBacklogViewer();
// The page back at the newest line (a new message, a choice menu opening).
void ScrollBacklogToNewest();

// --- the page's arithmetic, for the viewer and its tests

// The text column's x for lines of `width` characters.
int32_t BacklogLeft(int32_t width);
struct TBacklogThumb {
  int64_t Length = 0;    // without the two end pieces
  int64_t Position = 0;  // from the track's top
};
// The thumb for scroll position S over A kept lines (A > 0).
TBacklogThumb BacklogThumb(int64_t scroll, int64_t lines);
// Scroll positions stay between 24 - A (the oldest kept line on the top row; 0 below 24
// lines) and 0 (the newest line at the bottom).
// The scroll position a drag gives: position x A / 700 - A + 24.
int32_t BacklogDragScroll(int64_t dragPosition, int64_t lines);
// S after the wheel turned by `notches` (away from the user positive): back by the
// notches, at most 100 at once.
int32_t BacklogWheelScroll(int32_t scroll, float notches, int64_t lines);

// One record as the page shows it: its lines (laid out and revealed), its mark, the
// speaker's name and the voice a click replays.
struct TBacklogEntry {
  TFormattedText Text;
  TFormattedText Name;  // allocated only for a voiced line
  std::string_view Mark;
  // A name beginning with "." (or none at all) takes its row but is not shown.
  bool HideName = false;
  bool Replayable = false;
  std::string VoiceArchive;
  int32_t VoiceOffset = 0;
  bool HasName() const { return Name.IsAllocated(); }
  int LineCount() const { return Text.IsAllocated() ? Text.LineCount() : 0; }
};
// The entry of a record: nothing when no loaded module has the record's UNIQUE id (the
// walk ends there); an empty entry when the record names no instruction it can show.
std::optional<TBacklogEntry> BuildBacklogEntry(const TSettings& settings, uint32_t uniqueId,
                                               uint32_t messageId, uint32_t subIndex);
