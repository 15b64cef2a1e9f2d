// The read-message set and the backlog index of the game run.
#include "game/read_messages.h"

#include <algorithm>
#include <limits>

#include "foundation/settings.h"
#include "game/framed_text.h"
#include "game/save_objects.h"
#include "script/game_state.h"
#include "script/script_system.h"

// Keeps which messages have been read and which ones the running game has shown, both as packed
// bit-field records keyed by module id, message number and sub-index. FormatMessageLists sizes
// both lists and sets the shared gFormat, so it has to run before marks, entries or restores.
// Recording and lookup check a key against those widths before touching a list. A restore parses
// into a scratch list first, then moves it in whole if its layout equals gFormat or rebuilds it
// record by record if not.
TSortList gReadMessages;
TReadList gBacklog;

namespace {

TMessageKeyFormat gFormat;

constexpr int32_t kNoReadFlag = 1 << 0;
constexpr int32_t kNoRecordFlag = 1 << 1;

// The width test comes first because shifting a 32-bit value by 32 is undefined. With width 4, 15
// fits and 16 does not.
bool FitsWidth(uint32_t value, uint32_t width) {
  return width >= 32 || value < (uint32_t{1} << width);
}

uint32_t TopModuleId() {
  const TScriptSystem* system = SaveObjects().ScriptSystem;
  return system != nullptr ? system->UniqueId() : 0;
}

bool KeyFits(uint32_t id, uint32_t messageId, uint32_t subIndex) {
  return FitsWidth(id, gFormat.IdWidth) && FitsWidth(messageId, gFormat.MessageWidth) &&
         FitsWidth(subIndex, kMessageSubIndexWidth);
}

bool FormatReadMessages(TSortList& list, const TMessageKeyFormat& format) {
  return list.SetFormat(format.ReadCapacity(), format.IdWidth, format.MessageWidth,
                        kMessageSubIndexWidth);
}

bool FormatBacklog(TReadList& list, const TMessageKeyFormat& format) {
  return list.SetFormat(format.Capacity, format.IdWidth, format.MessageWidth, kMessageSubIndexWidth,
                        kBacklogTotalWidth);
}

// The capacities are compared as 64-bit values because ReadCapacity can reach the 32-bit maximum,
// which an int cannot hold.
bool HasReadMessagesFormat(const TBitElementList& list) {
  return list.FieldCount() == 3 &&
         list.Capacity() == static_cast<int64_t>(gFormat.ReadCapacity()) &&
         list.FieldWidth(0) == gFormat.IdWidth && list.FieldWidth(1) == gFormat.MessageWidth &&
         list.FieldWidth(2) == kMessageSubIndexWidth;
}

bool HasBacklogFormat(const TBitElementList& list) {
  return list.FieldCount() == 4 && list.Capacity() == static_cast<int>(gFormat.Capacity) &&
         list.FieldWidth(0) == gFormat.IdWidth && list.FieldWidth(1) == gFormat.MessageWidth &&
         list.FieldWidth(2) == kMessageSubIndexWidth && list.FieldWidth(3) == kBacklogTotalWidth;
}

// Index of the i-th record counted from the oldest.
int OldestFirst(const TRingList& list, int i) {
  // A full ring has its oldest record at the head; before that the oldest is at index 0. With
  // capacity 5, full and head 3, i = 0 gives 3 and i = 2 wraps to 0.
  const int start = list.Count() == list.Capacity() ? list.Head() : 0;
  // The capacity test keeps an unformatted list from a modulo by zero.
  return list.Capacity() > 0 ? (start + i) % list.Capacity() : 0;
}

// The evicted and running totals are cut to the width of the stored field before they are compared
// with it; 24 bits give 0xFFFFFF.
uint32_t TotalMask(const TBitElementList& list) {
  const uint32_t width = list.FieldWidth(TReadList::kTotalField);
  return width >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << width) - 1;
}

// Totals rise from the oldest record, above the evicted total, up to the running total.
bool BacklogTotalsRise(const TReadList& list) {
  const uint32_t mask = TotalMask(list);
  uint32_t previous = list.EvictedTotal() & mask;
  for (int i = 0; i < list.Count(); ++i) {
    uint32_t id = 0, message = 0, sub = 0, total = 0;
    list.Get(OldestFirst(list, i), &id, &message, &sub, &total);
    // Equal totals are refused too, so each entry must account for at least one line.
    if (total <= previous) return false;
    previous = total;
  }
  return list.Count() == 0 || previous == (list.RunningTotal() & mask);
}

// On a refusal used may still be nonzero, so callers test the optional before they trust the
// count.
std::optional<TSortList> ParseReadMessages(std::span<const uint8_t> in, size_t& used) {
  TSortList scratch;
  used = scratch.Restore(nullptr, nullptr, nullptr, in);
  if (used == 0 || scratch.FieldCount() != 3) return std::nullopt;
  return scratch;
}

std::optional<TReadList> ParseBacklog(std::span<const uint8_t> in, size_t& used) {
  TReadList scratch;
  used = scratch.Restore(nullptr, nullptr, nullptr, in);
  if (used == 0 || scratch.FieldCount() != 4 || !BacklogTotalsRise(scratch)) return std::nullopt;
  return scratch;
}

TSortList RebuildReadMessages(const TSortList& stored) {
  TSortList list;
  FormatReadMessages(list, gFormat);
  for (int i = 0; i < stored.Count() && list.Count() < list.Capacity(); ++i) {
    uint32_t id = 0, message = 0, sub = 0;
    stored.Get(i, &id, &message, &sub);
    // Checking for duplicates here keeps a repeated key from using up capacity that later marks
    // need.
    if (KeyFits(id, message, sub) && !list.Contains(id, message, sub)) list.Add(id, message, sub);
  }
  return list;
}

TReadList RebuildBacklog(const TReadList& stored) {
  TReadList list;
  FormatBacklog(list, gFormat);
  uint32_t previous = stored.EvictedTotal() & TotalMask(stored);
  for (int i = 0; i < stored.Count(); ++i) {
    uint32_t id = 0, message = 0, sub = 0, total = 0;
    stored.Get(OldestFirst(stored, i), &id, &message, &sub, &total);
    // The stored total is cumulative, so the difference from the one before is the entry's own
    // line count. With an evicted total of 10 and stored totals 13 and 18, the entries take 3 and
    // 5 lines.
    if (KeyFits(id, message, sub)) list.AddEntry(id, message, sub, total - previous);
    // Advances for dropped entries as well; otherwise their lines would be added to the next entry
    // kept.
    previous = total;
  }
  return list;
}

}  // namespace

uint32_t TMessageKeyFormat::ReadCapacity() const {
  // The sum is taken in 64 bits and clamped, since a 32-bit sum could wrap to a tiny capacity.
  return static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{Capacity} + ChoiceMarks, std::numeric_limits<uint32_t>::max()));
}

bool FormatMessageLists(const TMessageKeyFormat& format) {
  gFormat = format;
  // The backlog is formatted only if the read set accepted its format, so a false result can leave
  // it as it was.
  return FormatReadMessages(gReadMessages, format) && FormatBacklog(gBacklog, format);
}

const TMessageKeyFormat& MessageListFormat() { return gFormat; }

void ResetMessageLists() {
  gFormat = TMessageKeyFormat{};
  gReadMessages.Release();
  gBacklog.Release();
}

void MarkMessageRead(uint32_t messageId, uint32_t subIndex) {
  if ((gScriptFlags & kNoRecordFlag) != 0) return;
  const uint32_t id = TopModuleId();
  // A key already present returns before the capacity check, so showing a read message again with
  // a full set raises no error.
  if (!KeyFits(id, messageId, subIndex) || gReadMessages.Contains(id, messageId, subIndex)) return;
  if (gReadMessages.Count() >= gReadMessages.Capacity()) {
    if (const TScriptSystem* system = SaveObjects().ScriptSystem) {
      system->Error("メッセージ既読状態バッファがあふれました");
    }
    return;
  }
  gReadMessages.Add(id, messageId, subIndex);
}

bool IsMessageRead(uint32_t messageId, uint32_t subIndex) {
  if ((gScriptFlags & kNoReadFlag) != 0) return true;
  const uint32_t id = TopModuleId();
  return KeyFits(id, messageId, subIndex) && gReadMessages.Contains(id, messageId, subIndex);
}

void AddBacklogEntry(uint32_t messageId, uint32_t subIndex, uint32_t lines) {
  if ((gScriptFlags & kNoRecordFlag) != 0) return;
  const uint32_t id = TopModuleId();
  if (!KeyFits(id, messageId, subIndex)) return;
  // The extra line makes the total rise even when lines is 0, as BacklogTotalsRise demands on
  // restore.
  gBacklog.AddEntry(id, messageId, subIndex, lines + 1);
}

bool IsSkipping(const TSettings& settings, uint8_t* noWait) {
  if (settings.Skip == 0) return false;
  if (settings.SkipMode == 0) {
    // Only SkipMode 0 stops at unread text; with no newest text there is nothing to stop at and
    // skipping goes on.
    const TFramedText* newest = gAllText.At(0);
    if (newest != nullptr && newest->AlreadyRead == 0) return false;
  }
  // The flag is only ever set here, never cleared, so the caller must initialise it.
  if (settings.SkipSpeed == 0 && noWait != nullptr) *noWait = 1;
  return true;
}

// Layout differences from gFormat are no ground for refusal, since Restore can rebuild such a
// list.
size_t CheckReadMessagesDump(std::span<const uint8_t> in) {
  size_t used = 0;
  return ParseReadMessages(in, used) ? used : 0;
}

size_t CheckBacklogDump(std::span<const uint8_t> in) {
  size_t used = 0;
  return ParseBacklog(in, used) ? used : 0;
}

size_t TReadMessagesRecord::Restore(TOstrel*, TSoundManager*, TSettings*,
                                    std::span<const uint8_t> in) {
  size_t used = 0;
  auto stored = ParseReadMessages(in, used);
  if (!stored) return 0;
  gReadMessages =
      HasReadMessagesFormat(*stored) ? std::move(*stored) : RebuildReadMessages(*stored);
  // Counts the bytes of the stored dump, even after a rebuild, because ApplyRecord takes the
  // restore as failed unless this equals the record's length.
  return used;
}

size_t TBacklogRecord::Restore(TOstrel*, TSoundManager*, TSettings*, std::span<const uint8_t> in) {
  size_t used = 0;
  auto stored = ParseBacklog(in, used);
  // Returning before the assignment leaves the running game's backlog untouched when the dump is
  // refused.
  if (!stored) return 0;
  gBacklog = HasBacklogFormat(*stored) ? std::move(*stored) : RebuildBacklog(*stored);
  return used;
}
