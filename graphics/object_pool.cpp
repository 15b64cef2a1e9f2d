/*
 * Hands out image slot numbers from one table of in-use flags that lives as long as the process.
 * Allocation scans from the low end, so a freed slot is reused before any higher free one. The
 * table is shared without a lock, so calls from several threads need guarding by the caller.
 */
#include "graphics/object_pool.h"

#include <algorithm>
#include <array>

namespace {

// gObjectSlotInUse: one in-use flag a slot.
std::array<bool, kObjectSlotCount>& SlotInUse() {
  static std::array<bool, kObjectSlotCount> in_use{};
  return in_use;
}

}  // namespace

int AllocObjectSlot() {
  auto& in_use = SlotInUse();
  const auto free = std::find(in_use.begin(), in_use.end(), false);
  if (free == in_use.end()) {
    ++GraphicObjectCounters().pool_exhausted;
    return -1;
  }
  *free = true;
  // Index 0 becomes slot 512 and index 511 becomes slot 1023.
  return kFirstObjectSlot + static_cast<int>(free - in_use.begin());
}

void FreeObjectSlot(int slot) {
  if (slot >= kFirstObjectSlot && slot < kFirstObjectSlot + kObjectSlotCount)
    SlotInUse()[static_cast<std::size_t>(slot - kFirstObjectSlot)] = false;
}

void FreeAllObjectSlots() { SlotInUse().fill(false); }

bool IsObjectSlotInUse(int slot) {
  return slot >= kFirstObjectSlot && slot < kFirstObjectSlot + kObjectSlotCount &&
         SlotInUse()[static_cast<std::size_t>(slot - kFirstObjectSlot)];
}

int ObjectSlotsInUse() {
  const auto& in_use = SlotInUse();
  return static_cast<int>(std::count(in_use.begin(), in_use.end(), true));
}

TGraphicObjectCounters& GraphicObjectCounters() {
  static TGraphicObjectCounters counters;
  return counters;
}
