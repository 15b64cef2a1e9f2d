// The save point taken before every message, the push stack on which the script parks
// parts of the scene, the windows and the music, and the zapping table of whole game states.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/savable.h"

// The groups the script pushes and pops as one (each object of a group in index order),
// and the windows of the save point that a clicked link parks until its module returns.
enum class TPushGroup : int {
  Backgrounds,
  Sprites,
  Effects,
  Music,
  Environment,
  Windows,
  LinkReturn
};

// Whose dump a push-stack entry holds: a group and the object's index in it.
struct TPushOwner {
  TPushGroup Group = TPushGroup::LinkReturn;
  int Index = 0;
  friend bool operator==(const TPushOwner&, const TPushOwner&) = default;
};

// A parked dump. Entries pushed in this run know their owner; entries read from a save
// (whose record holds only the dumps) do not.
class TPushedDump : public TDumpedObject {
 public:
  using TDumpedObject::TDumpedObject;
  std::optional<TPushOwner> Owner;
};

// The push stack: dumps of parked objects, newest at index 0.
class TPushObject : public TSavableList<TPushedDump, 4> {
 public:
  // Far more than the game's scripts park (a few groups of at most 32 objects); a script
  // that pushes without popping stops here instead of filling the memory.
  static constexpr int kMaxEntries = 4096;
  // A dump of the object goes on top; false (said through the script system) when the
  // stack is full.
  bool Push(const TSavableObject& object, std::optional<TPushOwner> owner = std::nullopt);
  // The object restores itself from the top dump, which leaves the stack either way; a dump
  // the object does not consume exactly is dropped with the object as it was. A top pushed
  // for another owner stays, the object untouched. False when the stack was empty, the top
  // belongs to another owner or the dump was refused.
  bool RestoreTop(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                  TSavableObject& object, std::optional<TPushOwner> owner = std::nullopt);

 private:
  // A full stack is said once, until a push takes again.
  bool refusing_ = false;
};

// The four objects of a zapping entry, in the order they are dumped and restored.
struct TZappingObjects {
  TSavableObject& ScriptSystem;
  TSavableObject& Windows;
  TSavableObject& Music;
  TSavableObject& Scene;
  std::array<TSavableObject*, 4> InOrder() const {
    return {&ScriptSystem, &Windows, &Music, &Scene};
  }
};

// Entries each holding the whole game state of one scenario position, filled by the zapping
// instruction. Dump: i32 count, count x (i32 id, four dumped objects), i32 current.
class TAllZapping : public TSavableObject {
 public:
  struct TEntry {
    int32_t Id = 0;
    std::array<TDumpedObject, 4> Dumps;  // script system, windows, music, scene

    void Reset();
    void Set(int32_t id, const TZappingObjects& objects);
    void Take(const TZappingObjects& objects);
    // All four objects take the entry's dumps, or none changes.
    bool RestoreInto(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                     const TZappingObjects& objects) const;
    size_t DumpSize() const;
    // Id, then the four dumps; 0 when out is too small.
    size_t Dump(std::span<uint8_t> out) const;
  };

  // Clears, then n empty entries; current 0.
  void Resize(int n);
  void Clear();
  int Count() const { return static_cast<int>(entries_.size()); }
  int Current() const { return current_; }
  // Entry i, or the fallback entry at or beyond the count.
  TEntry& Entry(int i);
  // The current entry takes the four dumps anew (id kept) when current is below the count.
  void TakeCurrent(const TZappingObjects& objects);
  // Nothing (false) at or beyond the count; else current = index and the objects restore
  // themselves from the entry, all four or none.
  bool RestoreEntry(int index, TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                    const TZappingObjects& objects);

  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // Counts are checked against the bytes left, each entry's dumps read as the records of
  // their objects are (RecordReadsWithoutGameData), current lies in 0..count; a refused dump
  // changes nothing.
  size_t Restore(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

 private:
  std::vector<TEntry> entries_;
  int32_t current_ = 0;
  TEntry fallback_;
};

// Each object restores itself from its dump, which it must consume exactly; when one
// refuses, those already restored take back their state from before. False then.
bool RestoreAllOrNone(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                      std::span<TSavableObject* const> objects,
                      std::span<const std::span<const uint8_t>> dumps);

// Process-wide: "sPUS" and "sZAP" of the saves, and the windows of the last save point.
extern TPushObject gPushStack;
extern TAllZapping gAllZapping;
extern TDumpedObject gSavePointText;
inline constexpr char kPushStackTag[] = "sPUS";
inline constexpr char kZappingTag[] = "sZAP";

// The save point: the snapshot of every slot record, the windows as they stand, and the
// current zapping entry (which so lags one save point behind the snapshot's copy of it).
void TakeSavePoint();
// The windows of the last save point on the push stack (as the windows' dump), for the
// return from a link.
void PushSavePointText();
// A new game: no zapping entry.
void ClearZapping();
// The push stack, the zapping table and the save point's windows emptied.
void ResetSavePointState();
