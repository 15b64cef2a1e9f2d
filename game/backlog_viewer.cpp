// The backlog viewer: the page of recorded lines walked from the bottom row up, the voice
// replay of a clicked line, the wheel, the scroll bar and the gestures that close the log.
#include "game/backlog_viewer.h"

#include <algorithm>
#include <climits>

#include "foundation/archive.h"
#include "foundation/settings.h"
#include "game/choice_menu.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/message_window.h"
#include "game/read_messages.h"
#include "game/scene_drawing.h"
#include "game/text_instructions.h"
#include "game/voices.h"
#include "graphics/compositor.h"
#include "sound/sound_manager.h"

// Draws one tick of the open log and then takes the input that moves or closes it, so a scroll
// change reaches the page on the next tick. Scroll counts back from the newest line, and the
// running total plus Scroll names the line on the bottom row. The page is rebuilt from the loaded
// script modules, record by record, whenever its key changes, and otherwise reused. Steps that
// want the log closed just set LogMode to 0, and the end of the tick then does the closing. The
// state here is shared by all the input steps.
TBacklogViewerState gBacklogViewer;

namespace {

constexpr int kCloseSound = 2;
constexpr char kLinkMark[] = "\x81\x9c";                                    // ●
constexpr char kChoiceMark[] = "\x81\x9a";                                  // ★
constexpr char kCancelText[] = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";  // キャンセル
constexpr char kOpeningBracket[] = "\x81\x75";                              // 「
constexpr char kNameOpen[] = "\x81\x79";                                    // 【
constexpr char kNameClose[] = "\x81\x7a";                                   // 】

// --- entries

const TScriptFile* ModuleWithId(uint32_t uniqueId) {
  for (const TScriptFile& module : gGameData.ScriptModules) {
    if (module.UniqueId() == uniqueId) return &module;
  }
  return nullptr;
}

// Whether the instruction's own bytes hold an operand of `width` bytes at `at`.
bool Holds(const TScriptInstruction& instruction, size_t at, size_t width = 4) {
  return at + width <= instruction.Bytes().size();
}

// The text operand lies at byte 8. An instruction too short for it leaves the entry without lines,
// which still costs the page one blank row.
void MessageEntry(TBacklogEntry& entry, const TSettings& settings, const TScriptFile& module,
                  const TScriptInstruction& instruction) {
  if (!Holds(instruction, 8)) return;
  LayOutBacklogText(entry.Text, settings, module.TextAt(instruction.U32(8)), {}, kBacklogLines);
}

// Link `link` of a message: its text from the link's first character, revealed to the
// link's length. A link the instruction does not hold, or one starting past the text,
// leaves the entry empty.
void LinkEntry(TBacklogEntry& entry, const TSettings& settings, const TScriptFile& module,
               const TScriptInstruction& instruction, bool voiced, uint32_t link) {
  // A voiced message has the name at 8, the text at 12, the voice at 16 and the link count at 20;
  // an unvoiced one has the text at 8 and the count at 12.
  const size_t textAt = voiced ? 12 : 8;
  const size_t countAt = voiced ? 20 : 12;
  const size_t firstAt = countAt + 4;
  if (!Holds(instruction, textAt) || !Holds(instruction, countAt)) return;
  // Link records follow the count, 8 bytes each, with the first character at +0 and the length at
  // +2. Link 2 of a voiced message starts at 24 + 16 = 40.
  const size_t at = firstAt + 8 * size_t{link};
  if (link >= instruction.U32(countAt) || !Holds(instruction, at, 8)) return;
  const TTextCells text = module.TextAt(instruction.U32(textAt));
  const size_t first = instruction.U16(at);
  if (first >= text.size()) return;
  // Text cells are two bytes wide, so character 5 starts at byte 10.
  const TTextCells from(text.Bytes().subspan(2 * first));
  if (!LayOutBacklogText(entry.Text, settings, from, {}, kBacklogLines)) return;
  entry.Text.Reveal(instruction.U16(at + 2));
  entry.Mark = kLinkMark;
}

// Whether the voice can be replayed: the speaker's switch on, and the file found (the
// patch archive first).
void FindBacklogVoice(TBacklogEntry& entry, const TSettings& settings, std::string_view name) {
  std::string archive(kVoiceArchive);
  std::string file(name);
  // The mask is looked up with the names as the script gives them, before NormaliseArchiveName is
  // handed both strings.
  const int32_t mask = CharacterMaskOf(settings, archive, file);
  if (!IsSpeakerVoiceEnabled(settings, mask)) return;
  NormaliseArchiveName(archive, file, kVoiceExtension);
  int32_t offset = -1;
  if (!FindPatchedEntry(offset, archive, file)) return;
  entry.Replayable = true;
  entry.VoiceArchive = std::move(archive);
  entry.VoiceOffset = offset;
}

// Works on a local entry and moves it out at the end, so a failed layout of the text or the name
// leaves the caller's entry empty rather than half filled. The closing bracket goes into the
// layout here, while DrawRecordPass draws the opening one outside the text column.
void VoicedEntry(TBacklogEntry& entry, const TSettings& settings, const TScriptFile& module,
                 const TScriptInstruction& instruction) {
  if (!Holds(instruction, 16)) return;
  TBacklogEntry made;
  if (!LayOutBacklogText(made.Text, settings, module.TextAt(instruction.U32(12)), kClosingBracket,
                         kBacklogLines) ||
      !LayOutBacklogText(made.Name, settings, module.TextAt(instruction.U32(8)), {}, 1)) {
    return;
  }
  const std::string_view name = made.Name.LineText(0);
  // The empty test must come first, since front() on an empty view is undefined. The view points
  // into made.Name, so it has to be used before the move below.
  made.HideName = name.empty() || name.front() == '.';
  if (!instruction.IsDefault(16)) {
    if (const auto voice = module.NameAt(instruction.U32(16))) {
      FindBacklogVoice(made, settings, *voice);
    }
  }
  entry = std::move(made);
}

// With three choices, indices 0 to 2 show their own text, 3 stands for the cancel line, and 4 or
// more leaves the entry empty and without a mark.
void ChoiceEntry(TBacklogEntry& entry, const TSettings& settings, const TScriptFile& module,
                 const TScriptInstruction& instruction, uint32_t choice) {
  const TChoiceOperands ops = ChoiceOperandsOf(instruction);
  if (choice > static_cast<uint32_t>(ops.Count)) return;
  entry.Mark = kChoiceMark;
  if (choice == static_cast<uint32_t>(ops.Count)) {
    TFormattedText cancel;
    if (cancel.Allocate(gBacklogWidth, kBacklogLines)) {
      cancel.SetBytes(kCancelText);
      cancel.Layout(settings);
      // INT_MAX reveals the whole line at once, as the log has no gradual text display.
      cancel.Reveal(INT_MAX);
      entry.Text = std::move(cancel);
    }
    return;
  }
  const size_t at = ops.At(static_cast<int>(choice), TChoiceOperands::kText);
  LayOutBacklogText(entry.Text, settings, module.TextAt(instruction.U32(at)), {}, kBacklogLines);
}

// --- the page

struct TShownRecord {
  int Row = 0;  // the record's last line
  TBacklogEntry Entry;
};

// What the kept page was built for; another key builds it anew.
struct TPageKey {
  // Whatever BuildPage comes to depend on has to be part of this key, or a stale page stays on
  // screen. Width and Voices are here because entries hold finished layouts and the result of the
  // voice check, not just record numbers.
  int64_t Bottom = 0, Evicted = 0, Running = 0;
  int Count = 0, Head = 0;
  int32_t Width = 0, Voices = 0;
  friend bool operator==(const TPageKey&, const TPageKey&) = default;
};

struct TKeptPage {
  // Empty until the first build and after a reset, which forces PageFor to build.
  std::optional<TPageKey> Key;
  std::vector<TShownRecord> Records;
};

TKeptPage& KeptPage() {
  static TKeptPage page;
  return page;
}

// Once the ring is full, Head is the oldest record and the one before it the newest; until then
// the records run from 0 to Count - 1. With 5 records in a larger ring the oldest is 0 and the
// newest 4.
int OldestIndex(const TReadList& list) { return list.Count() == list.Capacity() ? list.Head() : 0; }
int NewestIndex(const TReadList& list) {
  return list.Count() == list.Capacity() ? list.PreviousIndex(list.Head()) : list.Count() - 1;
}

uint32_t TotalOf(const TReadList& list, int index) {
  uint32_t id = 0, message = 0, sub = 0, total = 0;
  list.Get(index, &id, &message, &sub, &total);
  return total;
}

// The records from the bottom row up, each with its entry, until the rows run out, the
// oldest record is shown or a record's module is not loaded.
std::vector<TShownRecord> BuildPage(const TSettings& settings, int64_t bottom) {
  std::vector<TShownRecord> page;
  const TReadList& list = gBacklog;
  int i = list.FindByTotal(static_cast<uint32_t>(bottom));
  // The record found may end above the bottom line; the next one then holds that line. If there is
  // no newer record, nothing can stand on the bottom row and the page stays empty.
  if (TotalOf(list, i) < bottom) {
    if (i == NewestIndex(list)) return page;
    i = list.NextIndex(i);
  }
  // A record reaching past the bottom line starts below the page. With a total of 105 and a bottom
  // of 100, its last line gets row 28, five rows under the last visible row 23.
  int64_t row = int64_t{TotalOf(list, i)} - bottom + (kBacklogRows - 1);
  const int oldest = OldestIndex(list);
  // Counting the steps bounds the walk to one round of the ring, whatever the row arithmetic
  // gives.
  for (int walked = 0; row >= 0 && walked < list.Count(); ++walked) {
    uint32_t id = 0, message = 0, sub = 0, total = 0;
    list.Get(i, &id, &message, &sub, &total);
    auto entry = BuildBacklogEntry(settings, id, message, sub);
    // Without its module a record's height is unknown, so nothing above it could be placed.
    if (!entry) break;
    // Taken before the entry is moved into the page, because the row step below still needs it.
    const int64_t taken = entry->LineCount() + (entry->HasName() ? 1 : 0);
    if (row < kBacklogRows + taken) {
      page.push_back({static_cast<int>(row), std::move(*entry)});
    }
    // The extra 1 is the blank row between records. A named record of two lines ending on row 23
    // fills rows 23 to 21, and the next record up ends on row 19.
    row -= taken + 1;
    if (i == oldest) break;
    i = list.PreviousIndex(i);
  }
  return page;
}

// The reference points into the kept page and holds until the next rebuild or ResetBacklogViewer.
const std::vector<TShownRecord>& PageFor(const TSettings& settings, const TPageKey& key) {
  TKeptPage& kept = KeptPage();
  if (!kept.Key || !(*kept.Key == key)) {
    kept.Records = BuildPage(settings, key.Bottom);
    kept.Key = key;
  }
  return kept.Records;
}

int RowY(int row) { return kBacklogTopY + kBacklogLineStep * row; }

// An empty text (an empty line, a speaker without a name) adds no cue.
void DrawButtonText(TTick& tick, bool replayable, uint8_t& hover, int pass, int x, int row,
                    std::string_view text) {
  if (text.empty()) return;
  DrawTextButton(tick.renderer, tick.settings, tick.input, replayable, hover, pass, x, RowY(row),
                 kBacklogTextLayer, text, kBacklogPitch, kBacklogLineStep);
}

// One pass over a record's rows: the lines from the last up, the mark on the first line
// drawn, the opening bracket on line 0, then the name row.
void DrawRecordPass(TTick& tick, const TShownRecord& shown, int left, int pass, uint8_t& hover) {
  const TBacklogEntry& e = shown.Entry;
  const int lines = e.LineCount();
  int r = shown.Row;
  bool marked = false;
  for (int l = lines - 1; l >= 0 && r >= 0; --l, --r) {
    // Rows below the page are skipped, but the loop still counts both l and r down, so the mark
    // lands on the lowest visible line.
    if (r >= kBacklogRows) continue;
    if (!marked && !e.Mark.empty()) {
      DrawButtonText(tick, e.Replayable, hover, pass, left - kBacklogPitch, r, e.Mark);
    }
    marked = true;
    DrawButtonText(tick, e.Replayable, hover, pass, left, r, e.Text.LineText(l));
    if (l == 0 && e.HasName()) {
      DrawButtonText(tick, e.Replayable, hover, pass, left - kBacklogPitch, r, kOpeningBracket);
    }
  }
  if (!e.HasName() || r < 0 || r >= kBacklogRows || e.HideName) return;
  const int nameEnd = left + kBacklogPitch * e.Name.LineLength(0);
  DrawButtonText(tick, e.Replayable, hover, pass, left - kBacklogPitch, r, kNameOpen);
  DrawButtonText(tick, e.Replayable, hover, pass, nameEnd, r, kNameClose);
  DrawButtonText(tick, e.Replayable, hover, pass, left, r, e.Name.LineText(0));
}

// A left click replays whatever the settings; the middle and right buttons do so under settings 0
// and 5.
bool ReplayAsked(const TInputState& input, const TSettings& settings) {
  return input.Buttons[ButtonLeft].Clicked ||
         (input.Buttons[ButtonMiddle].Clicked && settings.MiddleClick == 0) ||
         (input.Buttons[ButtonRight].Clicked && settings.RightClick == 5);
}

// The line's voice on the other voice channel; the press is used up, so that it neither
// closes the log nor starts anything else.
void ReplayRecordVoice(TTick& tick, const TBacklogEntry& entry) {
  // ReplayMessageVoice is not passed a voice, so the archive and offset have to be in the shared
  // voice state before the call.
  gVoiceState.BacklogArchive = entry.VoiceArchive;
  gVoiceState.BacklogOffset = entry.VoiceOffset;
  gVoiceState.BacklogReady = 1;
  ReplayMessageVoice(tick.sound, tick.settings);
  for (const TInputButton b : {ButtonLeft, ButtonMiddle, ButtonRight}) {
    tick.input.Buttons[b].Clicked = 0;
  }
}

void DrawRecords(TTick& tick, const std::vector<TShownRecord>& page) {
  const int left = BacklogLeft(gBacklogWidth);
  for (const TShownRecord& shown : page) {
    // One flag per record, carried through both passes, so what pass 0 finds on any row is known
    // before pass 1 draws the first one.
    uint8_t hover = 0;
    if (shown.Entry.Replayable) DrawRecordPass(tick, shown, left, 0, hover);
    DrawRecordPass(tick, shown, left, 1, hover);
    if (hover && shown.Entry.Replayable && ReplayAsked(tick.input, tick.settings)) {
      ReplayRecordVoice(tick, shown.Entry);
    }
  }
}

// --- the scroll bar

// A held arrow or page key: one step at the press, then none until the counter reaches
// its start, then one a tick.
bool RepeatStep(int32_t& counter, bool fresh) {
  // With a start of 15, a press steps on tick 1, ticks 2 to 14 do nothing, and each tick from 15
  // on steps. The counter stops at 15 and cannot overflow. A hold that begins at 0 without a fresh
  // press steps on its second tick.
  if (fresh) counter = 1;
  const bool step = counter == 1 || counter >= kBacklogRepeatStart;
  if (counter < kBacklogRepeatStart) ++counter;
  return step;
}

// From the oldest kept line on the top row (none before 24 lines) to the newest line at
// the bottom, inside the position's range.
int32_t ClampScroll(int64_t s, int64_t lines) {
  // 100 lines allow -76 to 0; 10 lines would give +14, which is cut to 0, so a short log does not
  // scroll. The lower bound keeps the narrowing cast in range.
  const int64_t oldest = std::clamp<int64_t>(kBacklogRows - lines, INT32_MIN, 0);
  return static_cast<int32_t>(std::clamp<int64_t>(s, oldest, 0));
}

// Carries the pressed look from the input step to DrawScrollBar. It is set while an arrow is held,
// also on ticks where RepeatStep gives no step.
struct TBarDrawing {
  bool UpPressed = false, DownPressed = false;
};

void PageInTrack(TTick& tick, const TBacklogThumb& thumb, int64_t lines) {
  TBacklogViewerState& v = gBacklogViewer;
  const TInputState& in = tick.input;
  const bool left = in.Buttons[ButtonLeft].Held != 0;
  const bool click = in.Buttons[ButtonLeft].Clicked != 0;
  const int64_t top = kBacklogTrackY + thumb.Position;
  // Must match what DrawScrollBar paints: the length plus an end piece at top and bottom. The
  // longest thumb, 700 + 48, fills the 748 of the track.
  const int64_t thumbHeight = thumb.Length + 2 * kBacklogThumbEnd;
  const int64_t end = kBacklogTrackY + kBacklogTrackHeight;
  const bool inX = in.X >= kBacklogTrackX && in.X < kBacklogTrackX + kBacklogTrackWidth;
  const bool inThumb = inX && in.Y >= top && in.Y < top + thumbHeight;
  const bool above = inX && in.Y >= kBacklogTrackY && in.Y < top;
  const bool below = inX && in.Y >= top + thumbHeight && in.Y < end;
  // Grabbing the thumb needs a fresh click, so a button already held when the pointer slides onto
  // it starts no drag.
  if (inThumb && click) {
    v.Dragging = 1;
    v.DragY = in.Y;
    v.DragPosition = thumb.Position;
  } else if ((above && left) || in.Pages[0].Held) {
    const bool fresh = (above && click) || in.Pages[0].Pressed;
    if (RepeatStep(v.Repeat[TBacklogViewerState::RepeatPageUp], fresh)) {
      v.Scroll = ClampScroll(int64_t{v.Scroll} - kBacklogRows, lines);
    }
  } else if ((below && left) || in.Pages[1].Held) {
    const bool fresh = (below && click) || in.Pages[1].Pressed;
    if (RepeatStep(v.Repeat[TBacklogViewerState::RepeatPageDown], fresh)) {
      v.Scroll = ClampScroll(int64_t{v.Scroll} + kBacklogRows, lines);
    }
  }
}

TBarDrawing RunScrollBar(TTick& tick, const TBacklogThumb& thumb, int64_t lines) {
  TBacklogViewerState& v = gBacklogViewer;
  const TInputState& in = tick.input;
  const bool left = in.Buttons[ButtonLeft].Held != 0;
  const bool click = in.Buttons[ButtonLeft].Clicked != 0;
  const bool inUp =
      in.IsInside(kBacklogArrowX, kBacklogUpArrowY, kBacklogArrowSize, kBacklogArrowSize);
  const bool inDown =
      in.IsInside(kBacklogArrowX, kBacklogDownArrowY, kBacklogArrowSize, kBacklogArrowSize);
  const bool inTrack =
      in.IsInside(kBacklogTrackX, kBacklogTrackY, kBacklogTrackWidth, kBacklogTrackHeight);
  TBarDrawing drawn;
  // The arrow button and the arrow key share one counter, and up wins when both directions are
  // held.
  if ((inUp && left) || in.Arrows[KeyUp].Held) {
    if (RepeatStep(v.Repeat[TBacklogViewerState::RepeatUp],
                   (inUp && click) || in.Arrows[KeyUp].Pressed)) {
      v.Scroll = ClampScroll(int64_t{v.Scroll} - 1, lines);
    }
    drawn.UpPressed = true;
  } else if ((inDown && left) || in.Arrows[KeyDown].Held) {
    if (RepeatStep(v.Repeat[TBacklogViewerState::RepeatDown],
                   (inDown && click) || in.Arrows[KeyDown].Pressed)) {
      v.Scroll = ClampScroll(int64_t{v.Scroll} + 1, lines);
    }
    drawn.DownPressed = true;
  } else if (!inTrack && !in.Pages[0].Held && !in.Pages[1].Held) {
    // A click beside the arrows and the track closes the log if that option is set. A click that
    // replayed a voice was cleared earlier in the tick and does not get here.
    if (click && tick.settings.HasLeftClickOption(1)) tick.settings.LogMode = 0;
    if (!left) {
      v.Repeat[TBacklogViewerState::RepeatUp] = 0;
      v.Repeat[TBacklogViewerState::RepeatDown] = 0;
    }
  } else {
    PageInTrack(tick, thumb, lines);
  }
  return drawn;
}

void CloseOnGestures(TTick& tick) {
  const TInputState& in = tick.input;
  // The right button closes whatever its setting, unless the press was used up by a replay.
  if (in.Buttons[ButtonRight].Clicked || in.Buttons[ButtonX1].Clicked ||
      (in.Buttons[ButtonMiddle].Clicked && tick.settings.MiddleClick == 1)) {
    tick.settings.LogMode = 0;
  }
}

void Drag(const TInputState& in, int64_t lines) {
  TBacklogViewerState& v = gBacklogViewer;
  if (!v.Dragging) return;
  if (!in.Buttons[ButtonLeft].Held) {
    v.Dragging = 0;
    return;
  }
  // Without this a plain click could move the page through rounding: with 1000 lines at scroll 0
  // the thumb sits at 683, and 683 converts back to scroll -1.
  if (in.Y == v.DragY) return;
  // The position is not clamped, only the scroll made from it. A pointer dragged past the end has
  // to come back the same distance before the page moves again.
  v.DragPosition += int64_t{in.Y} - v.DragY;
  v.Scroll = BacklogDragScroll(v.DragPosition, lines);
  v.DragY = in.Y;
}

void DrawScrollBar(TOstrel& renderer, const TBacklogThumb& thumb, const TBarDrawing& drawn) {
  // The arrow image holds the normal state at x 0 and the pressed one at x 32, with the up arrow
  // in the top row and the down arrow below it.
  renderer.AddImagePart(kBacklogArrowX, kBacklogUpArrowY, kBacklogArrowSlot,
                        drawn.UpPressed ? kBacklogArrowSize : 0, 0, kBacklogArrowSize,
                        kBacklogArrowSize, 1.0f, 0, 0);
  renderer.AddImagePart(kBacklogArrowX, kBacklogDownArrowY, kBacklogArrowSlot,
                        drawn.DownPressed ? kBacklogArrowSize : 0, kBacklogArrowSize,
                        kBacklogArrowSize, kBacklogArrowSize, 1.0f, 0, 0);
  const int top = static_cast<int>(kBacklogTrackY + thumb.Position);
  const int body = static_cast<int>(thumb.Length + kBacklogThumbEnd);
  // The thumb is cut from an image laid out like the track: the body from its top end, then the
  // last 24 rows from its bottom, so any length keeps both ends intact.
  renderer.AddImagePart(kBacklogTrackX, top, kBacklogThumbSlot, kBacklogTrackX, kBacklogTrackY,
                        kBacklogTrackWidth, body, 1.0f, 0, 0);
  renderer.AddImagePart(kBacklogTrackX, top + body, kBacklogThumbSlot, kBacklogTrackX,
                        kBacklogTrackY + kBacklogTrackHeight - kBacklogThumbEnd, kBacklogTrackWidth,
                        kBacklogThumbEnd, 1.0f, 0, 0);
}

void CloseViewer(TTick& tick) {
  // Makes the next opening clear the key counters and the drag; Scroll is left as it is.
  gBacklogViewer.Started = 0;
  tick.sound.PlayBankSound(0, kCloseSound, 1.0f);
  StopVoice(tick.sound, tick.settings.NoVoiceStop != 0);
}

}  // namespace

int32_t BacklogLeft(int32_t width) {
  // Centres the column: 40 characters take 1000 of 1280, which gives x 140. The 64-bit product
  // keeps a large width from overflowing.
  return static_cast<int32_t>((int64_t{kFrameWidth} - int64_t{kBacklogPitch} * width) / 2);
}

TBacklogThumb BacklogThumb(int64_t scroll, int64_t lines) {
  TBacklogThumb thumb;
  if (lines <= 0) return thumb;
  const int64_t travel = kBacklogThumbTravel;
  // The length rounds up and the position down, so at scroll 0 they add up to exactly 700. With
  // 100 lines that is 168 and 532; at scroll -76 the position is 0.
  thumb.Length = lines < kBacklogRows ? travel : (travel * kBacklogRows + lines - 1) / lines;
  thumb.Position = std::max<int64_t>(0, scroll - kBacklogRows + lines) * travel / lines;
  return thumb;
}

int32_t BacklogDragScroll(int64_t dragPosition, int64_t lines) {
  if (lines <= 0) return 0;
  // The inverse of the thumb position: with 100 lines, 532 gives 0 and 350 gives -26.
  const int64_t s = dragPosition * lines / kBacklogThumbTravel - lines + kBacklogRows;
  return ClampScroll(s, lines);
}

int32_t BacklogWheelScroll(int32_t scroll, float notches, int64_t lines) {
  const int32_t n = std::clamp(SaturateToInt(notches), -kBacklogWheelLimit, kBacklogWheelLimit);
  if (n == 0) return scroll;
  const int64_t s = int64_t{scroll} - n;
  return ClampScroll(s, lines);
}

std::optional<TBacklogEntry> BuildBacklogEntry(const TSettings& settings, uint32_t uniqueId,
                                               uint32_t messageId, uint32_t subIndex) {
  const TScriptFile* module = ModuleWithId(uniqueId);
  if (module == nullptr) return std::nullopt;
  TBacklogEntry entry;
  const auto instruction = module->MessageAddress(messageId);
  if (!instruction) return entry;
  switch (static_cast<TScriptOpcode>(instruction->Opcode())) {
    case TScriptOpcode::OpMessage:
      MessageEntry(entry, settings, *module, *instruction);
      break;
    case TScriptOpcode::OpMessageLinks:
      // Sub-index 0 is the message itself, so link n is recorded as n + 1.
      if (subIndex == 0) {
        MessageEntry(entry, settings, *module, *instruction);
      } else {
        LinkEntry(entry, settings, *module, *instruction, false, subIndex - 1);
      }
      break;
    case TScriptOpcode::OpVoiceMessage:
      VoicedEntry(entry, settings, *module, *instruction);
      break;
    case TScriptOpcode::OpVoiceMessageLinks:
      if (subIndex == 0) {
        VoicedEntry(entry, settings, *module, *instruction);
      } else {
        LinkEntry(entry, settings, *module, *instruction, true, subIndex - 1);
      }
      break;
    case TScriptOpcode::OpSelect:
    case TScriptOpcode::OpSelectPreview:
      ChoiceEntry(entry, settings, *module, *instruction, subIndex);
      break;
    default:
      break;
  }
  return entry;
}

void ResetBacklogViewer() {
  gBacklogViewer = TBacklogViewerState{};
  // The key holds counts and positions, not record contents, so a new backlog could match the old
  // key and show the old page.
  KeptPage() = TKeptPage{};
}

void ScrollBacklogToNewest() { gBacklogViewer.Scroll = 0; }

void RunBacklogViewer(TTick& tick) {
  TBacklogViewerState& v = gBacklogViewer;
  const int64_t running = gBacklog.RunningTotal();
  const int64_t evicted = gBacklog.EvictedTotal();
  const int64_t lines = running - evicted;
  // Also keeps the empty ring away from the page walk. The log shuts here without the closing
  // sound.
  if (lines <= 0 || gBacklog.Count() == 0) {
    tick.settings.LogMode = 0;
    v.Started = 0;
    return;
  }
  if (!v.Started) {
    v.Repeat = {};
    v.Dragging = 0;
    v.Started = 1;
  }
  DrawScene(tick.renderer, tick.sound, &tick.presentNow, false);
  tick.renderer.AddFill(0, 0, kFrameWidth, kFrameHeight, 0x000000, 0.5f, 0);
  tick.renderer.AddImage(0, 0, kBacklogFrameSlot, 1.0f, 0, 0);
  // The lowest line number the bottom row may show. When old lines are dropped while the page is
  // scrolled back, Scroll is pulled forward: with 500 running and 400 evicted, top is 424 and
  // Scroll becomes -76.
  const int64_t top = std::min(running, evicted + kBacklogRows);
  if (running + v.Scroll < top) v.Scroll = ClampScroll(top - running, lines);
  const TPageKey key{running + v.Scroll,       evicted,         running,
                     gBacklog.Count(),         gBacklog.Head(), gBacklogWidth,
                     tick.settings.GetCVList()};
  // Has to run before the scroll bar and the gestures, so that a click on a voiced line is used up
  // before they could close the log with it.
  DrawRecords(tick, PageFor(tick.settings, key));
  v.Scroll = BacklogWheelScroll(v.Scroll, tick.input.Wheel, lines);
  const TBacklogThumb thumb = BacklogThumb(v.Scroll, lines);
  const TBarDrawing drawn = RunScrollBar(tick, thumb, lines);
  CloseOnGestures(tick);
  // Comes after the scroll bar, which starts the drag; while the pointer moves, the drag's scroll
  // replaces what the wheel or the bar set this tick.
  Drag(tick.input, lines);
  DrawScrollBar(tick.renderer, thumb, drawn);
  if (!tick.settings.LogMode) CloseViewer(tick);
}
