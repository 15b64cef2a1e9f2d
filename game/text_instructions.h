// The message, flow, variable and mode instructions, and the state they keep.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/settings.h"
#include "game/formatted_text.h"
#include "game/interpreter.h"
#include "game/save_point.h"

// The settings as they were when the newest message window was made.
extern TSettings gTextSettings;
// Characters per backlog line (the command line may change it).
extern int32_t gBacklogWidth;
inline constexpr int32_t kDefaultBacklogWidth = 36;
inline constexpr int kBacklogLines = 24;
// The closing bracket a voiced line ends with, in Shift-JIS: in its window, in the backlog
// and in a choice's preview.
inline constexpr char kClosingBracket[] = "\x81\x76";

// A backlog entry's text as the viewer draws it: gBacklogWidth characters by `lines`, the
// cells and then `tail`, laid out with the settings and fully revealed. False when the text
// cannot be made.
bool LayOutBacklogText(TFormattedText& text, const TSettings& settings, const TTextCells& cells,
                       std::string_view tail, int lines);

// The 8-byte records (links, zapping pairs) that fit inside the instruction: at most
// (length - first record) / 8, whatever count the instruction claims (a larger claim is
// reported).
uint32_t CountedRecords(const TScriptInstruction& instruction, size_t countAt, size_t firstAt);

// The zapping entries kept: the game's fit its save body, each holding four dumps.
inline constexpr uint32_t kMaxZappingEntries = 64;
// Each entry copies the whole play state: it counts as this many instructions against the
// tick's budget, so a script looping through a zapping still ends its tick in good time.
inline constexpr int32_t kZappingEntryBudgetSteps = 1000;
