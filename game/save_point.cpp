// Save points, the push stack and the zapping table.
#include "game/save_point.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "foundation/bounded_reader.h"
#include "game/framed_text.h"
#include "game/save_files.h"
#include "game/save_objects.h"
#include "graphics/graphic_component.h"
#include "script/script_system.h"
#include "sound/music_component.h"

TPushObject gPushStack;
TAllZapping gAllZapping;
// The message windows as dumped at the last save point, kept apart from the snapshot so that they
// can be pushed later.
TDumpedObject gSavePointText;

namespace {

// A little-endian i32 at the start of out (at least 4 bytes).
void PutI32(std::span<uint8_t> out, int32_t value) {
  // Shifting the unsigned form gives the two's complement bytes of a negative value: -2 is stored
  // as FE FF FF FF.
  const auto bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < out.size() && i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A zapping entry's id and four dump sizes, the least it can take.
constexpr size_t kSmallestEntry = 4 + 4 * 4;

std::optional<TZappingObjects> InstalledZappingObjects() {
  const TSaveObjects& objects = SaveObjects();
  TSavableObject* windows = objects.Windows != nullptr ? objects.Windows : &gAllText;
  if (objects.ScriptSystem == nullptr || objects.Music == nullptr || objects.Scene == nullptr) {
    return std::nullopt;
  }
  return TZappingObjects{*objects.ScriptSystem, *windows, *objects.Music, *objects.Scene};
}

// The records whose objects an entry's dumps copy, in the entry's order.
constexpr const char* kEntryRecordTags[] = {kScriptTag, kAllTextTag, kMusicTag, kSceneTag};
// ReadEntry indexes the tags by dump position, so a dump added without its tag must not compile.
static_assert(std::size(kEntryRecordTags) ==
              std::tuple_size_v<decltype(TAllZapping::TEntry::Dumps)>);

// Reads one entry: one never set (four empty dumps, as Resize makes it), or one whose every
// dump reads as the record of its object would.
bool ReadEntry(BoundedReader& reader, TAllZapping::TEntry& entry) {
  entry.Id = reader.I32();
  for (TDumpedObject& dump : entry.Dumps) {
    // Each dump reads its own size and bytes from what is left and returns what it used. Even an
    // empty dump uses its size field, so 0 can only mean refused.
    const size_t used = dump.Restore(nullptr, nullptr, nullptr, reader.Rest());
    if (used == 0 || !reader.Skip(used)) return false;
  }
  const auto& dumps = entry.Dumps;
  // Only an entry with all four dumps empty passes here; a partly filled one has its empty dumps
  // checked like the others.
  if (std::all_of(dumps.begin(), dumps.end(), [](const auto& d) { return d.Data().empty(); })) {
    return true;
  }
  for (size_t i = 0; i < dumps.size(); ++i) {
    if (!RecordReadsWithoutGameData(kEntryRecordTags[i], dumps[i].Data())) return false;
  }
  return true;
}

}  // namespace

// When the stack is full, the error is reported once for a run of refused pushes; the next push
// that succeeds arms it again.
bool TPushObject::Push(const TSavableObject& object, std::optional<TPushOwner> owner) {
  if (Count() >= kMaxEntries) {
    const TScriptSystem* system = SaveObjects().ScriptSystem;
    if (!refusing_ && system != nullptr) {
      system->Error("プッシュスタックがいっぱいです (%d 個)", kMaxEntries);
    }
    refusing_ = true;
    return false;
  }
  refusing_ = false;
  InsertNewest(std::make_unique<TPushedDump>(object)).Owner = owner;
  return true;
}

// An empty stack or a differing owner leaves the stack as it was. The owners are compared only
// when both sides have one. Past those checks the top entry is removed even if its restore is
// refused.
bool TPushObject::RestoreTop(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                             TSavableObject& object, std::optional<TPushOwner> owner) {
  const TPushedDump* top = At(0);
  if (top == nullptr) return false;
  if (owner && top->Owner && *owner != *top->Owner) return false;
  const std::span<const uint8_t> dump = top->Data();
  const std::span<const std::span<const uint8_t>> dumps(&dump, 1);
  TSavableObject* const target = &object;
  const bool restored = RestoreAllOrNone(renderer, sound, settings, {&target, 1}, dumps);
  // Must follow the restore, which still reads the bytes held by the top entry.
  RemoveNewest();
  return restored;
}

// Dumps every object before touching the first, then restores them in order. An object succeeds
// only when it consumes exactly its dump's length: if the second of four returns 12 for a 20-byte
// dump, the first two go back and the last two were never touched.
bool RestoreAllOrNone(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                      std::span<TSavableObject* const> objects,
                      std::span<const std::span<const uint8_t>> dumps) {
  std::vector<TDumpedObject> before;
  before.reserve(objects.size());
  for (const TSavableObject* object : objects) before.emplace_back(*object);
  for (size_t i = 0; i < objects.size() && i < dumps.size(); ++i) {
    if (objects[i]->Restore(renderer, sound, settings, dumps[i]) == dumps[i].size()) continue;
    // The refused object kept its state unless it consumed a different length; every
    // object up to it goes back.
    for (size_t j = 0; j <= i; ++j) {
      objects[j]->Restore(renderer, sound, settings, before[j].Data());
    }
    return false;
  }
  return objects.size() == dumps.size();
}

// Leaves the never-set form, which ReadEntry accepts when the table is loaded.
void TAllZapping::TEntry::Reset() {
  Id = 0;
  for (TDumpedObject& dump : Dumps) dump.Release();
}

void TAllZapping::TEntry::Set(int32_t id, const TZappingObjects& objects) {
  Reset();
  Id = id;
  Take(objects);
}

// Replaces the four dumps but keeps the id. InOrder must agree with kEntryRecordTags, since the
// dumps carry no tag of their own.
void TAllZapping::TEntry::Take(const TZappingObjects& objects) {
  const auto in_order = objects.InOrder();
  for (size_t i = 0; i < Dumps.size(); ++i) Dumps[i].Take(*in_order[i]);
}

bool TAllZapping::TEntry::RestoreInto(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                                      const TZappingObjects& objects) const {
  const auto in_order = objects.InOrder();
  const std::array<std::span<const uint8_t>, 4> dumps = {Dumps[0].Data(), Dumps[1].Data(),
                                                         Dumps[2].Data(), Dumps[3].Data()};
  return RestoreAllOrNone(renderer, sound, settings, in_order, dumps);
}

// The id, then the dumps end to end. Returns 0 when out is too small, by which time earlier parts
// may already be written.
size_t TAllZapping::TEntry::Dump(std::span<uint8_t> out) const {
  if (out.size() < 4) return 0;
  PutI32(out.first(4), Id);
  size_t at = 4;
  for (const TDumpedObject& dump : Dumps) {
    const size_t size = dump.DumpSize();
    if (at + size > out.size() || dump.Dump(out.subspan(at, size)) != size) return 0;
    at += size;
  }
  return at;
}

size_t TAllZapping::TEntry::DumpSize() const {
  size_t size = 4;
  for (const TDumpedObject& dump : Dumps) size += dump.DumpSize();
  return size;
}

// Clearing first makes all entries fresh and puts the current index back to 0; a negative n gives
// an empty table.
void TAllZapping::Resize(int n) {
  Clear();
  entries_.resize(static_cast<size_t>(std::max(n, 0)));
}

void TAllZapping::Clear() {
  entries_.clear();
  current_ = 0;
}

// An index outside the table gets one shared spare entry, so the reference is valid but writes to
// it never reach the table or its dump.
TAllZapping::TEntry& TAllZapping::Entry(int i) {
  return i >= 0 && i < Count() ? entries_[static_cast<size_t>(i)] : fallback_;
}

// Does nothing when the current index is one past the last, the state for no current entry.
void TAllZapping::TakeCurrent(const TZappingObjects& objects) {
  if (current_ >= 0 && current_ < Count()) entries_[static_cast<size_t>(current_)].Take(objects);
}

bool TAllZapping::RestoreEntry(int index, TOstrel* renderer, TSoundManager* sound,
                               TSettings* settings, const TZappingObjects& objects) {
  if (index < 0 || index >= Count()) return false;
  // Set before the restore, so the entry stays current even if its restore is refused.
  current_ = index;
  return entries_[static_cast<size_t>(index)].RestoreInto(renderer, sound, settings, objects);
}

size_t TAllZapping::DumpSize() const {
  // The count and the current index, four bytes each; with two never-set entries of 20 bytes the
  // total is 8 + 2 * 20 = 48.
  size_t size = 8;
  for (const TEntry& entry : entries_) size += entry.DumpSize();
  return size;
}

size_t TAllZapping::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize()) return 0;
  BoundedWriter writer(out);
  writer.I32(Count());
  for (const TEntry& entry : entries_) {
    // Each entry gets a slice of exactly its own size, so the next one starts right where it ends.
    if (entry.Dump(writer.Reserve(entry.DumpSize())) == 0) return 0;
  }
  writer.I32(current_);
  return writer.Ok() ? writer.Position() : 0;
}

size_t TAllZapping::Restore(TOstrel*, TSoundManager*, TSettings*, std::span<const uint8_t> in) {
  BoundedReader reader(in);
  const int32_t count = reader.I32();
  // Bounds the count by the bytes present before anything is allocated. With 44 bytes left after
  // the count, 44 / 20 allows 2 entries, and a count of 3 is refused.
  if (!reader.Ok() || count < 0 ||
      static_cast<size_t>(count) > reader.Remaining() / kSmallestEntry) {
    return 0;
  }
  // Read into a local table, so that a refusal at any later point leaves the present entries and
  // current index alone.
  std::vector<TEntry> entries(static_cast<size_t>(count));
  for (TEntry& entry : entries) {
    if (!ReadEntry(reader, entry)) return 0;
  }
  const int32_t current = reader.I32();
  // The current entry may be one past the last: no entry is current.
  if (!reader.Ok() || current < 0 || current > count) return 0;
  entries_ = std::move(entries);
  current_ = current;
  return reader.Position();
}

// Refreshes the save snapshot, the separate window dump and the current zapping entry together.
// The zapping part is skipped when an object it needs is absent.
void TakeSavePoint() {
  const TSaveObjects& objects = SaveObjects();
  TakeSaveSnapshot(objects.ScriptSystem);
  gSavePointText.Take(objects.Windows != nullptr ? *objects.Windows : gAllText);
  if (const auto zapping = InstalledZappingObjects()) gAllZapping.TakeCurrent(*zapping);
}

// Pushes the stored dump, not the live windows, so text shown since the save point is not
// included. RestoreTop called with another owner leaves this entry in place.
void PushSavePointText() { gPushStack.Push(gSavePointText, TPushOwner{TPushGroup::LinkReturn, 0}); }

void ClearZapping() { gAllZapping.Clear(); }

// Covers only the state held here; the save snapshot is dropped separately.
void ResetSavePointState() {
  gPushStack.DeleteAll();
  gAllZapping.Clear();
  gSavePointText.Release();
}
