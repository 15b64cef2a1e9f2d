// The read-message set (every message ever shown, across games) and the backlog index (the
// messages of the running game in order, with their line counts), keyed by the top
// module's UNIQUE id, the message number and a 4-bit sub-index.
#pragma once

#include <cstdint>

#include "foundation/bit_element_list.h"
#include "foundation/savable.h"

struct TSettings;

// The sub-index field: 0 for a message, the choice number for a choice.
inline constexpr uint32_t kMessageSubIndexWidth = 4;
// The backlog's running total of lines.
inline constexpr uint32_t kBacklogTotalWidth = 24;

// Widths and capacities of both lists, computed from the loaded modules.
struct TMessageKeyFormat {
  uint32_t IdWidth = 12;
  uint32_t MessageWidth = 16;
  // The backlog's capacity: every message.
  uint32_t Capacity = 1;
  // The marks the choices taken can add to the read-message set beyond the messages.
  uint32_t ChoiceMarks = 0;
  // The read-message set's capacity: the messages and the choice marks.
  uint32_t ReadCapacity() const;
  friend bool operator==(const TMessageKeyFormat&, const TMessageKeyFormat&) = default;
};

// Saved in "SAVEDATA.G" as "MESF"; lasts across games.
extern TSortList gReadMessages;
// Saved in each slot as "RDLS"; a new game clears it.
extern TReadList gBacklog;
inline constexpr char kReadMessagesTag[] = "MESF";
inline constexpr char kBacklogTag[] = "RDLS";

// Gives both lists the format and empties them (once, when the game data loads).
bool FormatMessageLists(const TMessageKeyFormat& format);
const TMessageKeyFormat& MessageListFormat();
// Both lists unformatted and empty, the format back to its default: a process that has not
// loaded its game.
void ResetMessageLists();

// The message of the top module is recorded as read (unless script flag 1 is set); a full
// set drops the mark and says so through the script system.
void MarkMessageRead(uint32_t messageId, uint32_t subIndex);
// True under script flag 0; else whether the set holds the key. A key wider than its
// fields was never recorded and counts as unread.
bool IsMessageRead(uint32_t messageId, uint32_t subIndex);
// A backlog entry taking lines + 1 lines (unless script flag 1 is set).
void AddBacklogEntry(uint32_t messageId, uint32_t subIndex, uint32_t lines);

// Whether skip mode passes the message now shown; a true result with SkipSpeed 0 also
// sets the tick's no-wait flag.
bool IsSkipping(const TSettings& settings, uint8_t* noWait);

// The two lists as save records: a restore reads into a scratch list, checks it and brings
// it into the game's format (marks re-inserted, backlog entries re-added oldest first with
// their line counts, misfits dropped) before the game's list takes it.
class TReadMessagesRecord : public TSavableObject {
 public:
  size_t DumpSize() const override { return gReadMessages.DumpSize(); }
  size_t Dump(std::span<uint8_t> out) const override { return gReadMessages.Dump(out); }
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;
};

class TBacklogRecord : public TSavableObject {
 public:
  size_t DumpSize() const override { return gBacklog.DumpSize(); }
  size_t Dump(std::span<uint8_t> out) const override { return gBacklog.Dump(out); }
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;
};

// The bytes a dump of either list would consume; 0 when it is refused. Nothing changes.
size_t CheckReadMessagesDump(std::span<const uint8_t> in);
size_t CheckBacklogDump(std::span<const uint8_t> in);
