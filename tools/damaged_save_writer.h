// Slot bodies broken in one place each, from a new game's records with one zapping entry,
// for the tests of the load and of `yomite-data save check`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/save_writer.h"

namespace tools {

// A zapping record: i32 count, each entry's id and its four dumps (script system, windows,
// music, scene) as {i32 size, bytes}, then i32 current.
struct ZappingEntry {
  int32_t id = 0;
  std::array<std::vector<uint8_t>, 4> dumps;
};
std::vector<uint8_t> ZappingDump(std::span<const ZappingEntry> entries, int32_t current);

// NewGameSlotRecords whose zapping record holds one entry (id 1, current 0) copying the
// records' own script system, windows, music and scene.
std::vector<SaveRecord> ZappedSlotRecords(uint32_t backlogCapacity, uint32_t localsBytes,
                                          std::span<const MusicObjectPlace> musicObjects);

struct DamagedBody {
  std::string what;
  std::vector<uint8_t> body;
  // Only the game's files can tell (a module they lack); every other body is refused by the
  // checks that need none.
  bool needsGameFiles = false;
};
// ZappedSlotRecords broken one way each: record heads, counts and lengths, names without
// their NUL, dumps a byte long or short, four or six music objects, in the records and in
// the zapping entry; and the whole body cut short at many places.
std::vector<DamagedBody> DamagedSlotBodies(uint32_t backlogCapacity, uint32_t localsBytes,
                                           std::span<const MusicObjectPlace> musicObjects);

}  // namespace tools
