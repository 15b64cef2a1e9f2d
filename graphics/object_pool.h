// The pool of image slots 512 to 1023 that every graphic object of the process draws from
// (slots below 512 belong to the screens and the scripts).
#pragma once

#include <cstdint>

inline constexpr int kFirstObjectSlot = 512;
inline constexpr int kObjectSlotCount = 512;

// The lowest free slot, now marked in use; -1 (and counted) when all are in use.
int AllocObjectSlot();
// Marks the slot free; slots outside 512 to 1023 are ignored.
void FreeObjectSlot(int slot);
void FreeAllObjectSlots();
bool IsObjectSlotInUse(int slot);
int ObjectSlotsInUse();

// What the graphic objects would otherwise lose without a trace.
struct TGraphicObjectCounters {
  // Slot requests the full pool refused.
  std::uint64_t pool_exhausted = 0;
  // Components of an animation left out: their chunk damaged, nested too deep, or past the
  // objects one load may create.
  std::uint64_t objects_dropped = 0;
};
TGraphicObjectCounters& GraphicObjectCounters();
