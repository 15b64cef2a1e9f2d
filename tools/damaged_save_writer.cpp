/*
 * Builds save slot bodies that carry one defect each, as labelled rows for tests. A good set of
 * records comes first, with a zapping entry that copies four of them; each row then works on its
 * own copy, changes one thing and writes the body out again. The same lists of dump defects serve
 * twice, on the records themselves and on the copies inside the zapping entry. Shortened copies of
 * the good body end the list.
 */
#include "tools/damaged_save_writer.h"

#include <algorithm>
#include <functional>

#include "tools/little_endian.h"

namespace tools {

namespace {

using Bytes = std::vector<uint8_t>;
using Damage = std::function<void(Bytes&)>;

// One defect of a dump: the label that goes into the row's text, and an edit made in place on the
// dump's bytes.
struct Breakage {
  std::string what;
  Damage damage;
};

// The dumps a zapping entry holds, in its order, by the tags of the records they copy.
constexpr const char* kEntryTags[] = {"sSCR", "sTEX", "sMUS", "sGRP"};
// Module "start" alone: its call depth follows the depth, the name, the program counter,
// the caption offset and 256 call entries.
constexpr size_t kStartCallDepthAt = 4 + 6 + 4 + 4 + 256 * 4;
// A silent music object: kind, the name's NUL, volume, fade-in, channel.
constexpr size_t kSilentMusicObject = 17;
// The scene's counts and spacing come before its objects.
constexpr size_t kSceneObjectsAt = 16;

// The lambda holds both numbers by value, since it runs after this call has returned. The four
// bytes at `at` must already exist.
Damage Word(size_t at, uint32_t value) {
  return [at, value](Bytes& b) { SetU32(b, at, value); };
}
// Every byte from `from` (counted from the end when negative) to the end made non-zero, so
// the name there finds no NUL.
Damage NoNul(std::ptrdiff_t from) {
  return [from](Bytes& b) {
    const auto start = from >= 0 ? b.begin() + from : b.end() + from;
    std::fill(start, b.end(), uint8_t{'a'});
  };
}
void OneMore(Bytes& b) { b.push_back(0); }
void OneLess(Bytes& b) { b.pop_back(); }

// Offsets count from the start of the dump: the depth is at 0 and the module name at 4. The last
// edit writes five characters over the five of "start", so the NUL at byte 9 stays and nothing
// after it moves.
std::vector<Breakage> ScriptBreakages() {
  return {{"depth 5", Word(0, 5)},
          {"depth 0", Word(0, 0)},
          {"call depth 257", Word(kStartCallDepthAt, 257)},
          {"a byte more", OneMore},
          {"a byte less", OneLess},
          {"a name without its NUL", NoNul(4)},
          {"../x", [](Bytes& b) { std::copy_n("../xy", 5, b.begin() + 4); }}};
}

std::vector<Breakage> WindowBreakages() {
  return {{"2^31 windows", Word(0, 0x80000000)}, {"a byte more", OneMore}};
}

// No count is edited here: the number of objects changes only through the dump's size, 17 bytes
// fewer or more. The missing NUL starts 17 - 4 = 13 bytes from the end, just after the last
// object's kind.
std::vector<Breakage> MusicBreakages() {
  return {{"four music objects", [](Bytes& b) { b.resize(b.size() - kSilentMusicObject); }},
          {"six music objects",
           [](Bytes& b) {
             // Copied out first, because a vector may not insert a range of its own elements.
             const Bytes last(b.end() - kSilentMusicObject, b.end());
             b.insert(b.end(), last.begin(), last.end());
           }},
          {"a byte more", OneMore},
          {"a byte less", OneLess},
          {"a name without its NUL", NoNul(-static_cast<std::ptrdiff_t>(kSilentMusicObject - 4))}};
}

// The words at 0, 4 and 12 lie in the 16 bytes ahead of the objects; 0xFFFFFFFF is -1 as a signed
// count.
std::vector<Breakage> SceneBreakages() {
  return {{"100000 layers", Word(0, 100000)},
          {"100000 sprites", Word(4, 100000)},
          {"a negative count", Word(12, 0xFFFFFFFF)},
          {"a byte more", OneMore},
          {"a byte less", OneLess},
          {"a name without its NUL", NoNul(kSceneObjectsAt)}};
}

std::vector<Breakage> BreakagesOf(const std::string& tag) {
  if (tag == "sSCR") return ScriptBreakages();
  if (tag == "sTEX") return WindowBreakages();
  if (tag == "sMUS") return MusicBreakages();
  if (tag == "sGRP") return SceneBreakages();
  return {};
}

// The tag must be present, as the search result is dereferenced directly. The reference points
// into the caller's records.
const SaveRecord& RecordOf(std::span<const SaveRecord> records, const std::string& tag) {
  return *std::find_if(records.begin(), records.end(),
                       [&](const SaveRecord& r) { return r.tag == tag; });
}

ZappingEntry EntryOf(std::span<const SaveRecord> records) {
  ZappingEntry entry;
  entry.id = 1;
  for (size_t i = 0; i < 4; ++i) entry.dumps[i] = RecordOf(records, kEntryTags[i]).bytes;
  return entry;
}

// The body with the record of that tag changed.
Bytes WithRecord(std::vector<SaveRecord> records, const std::string& tag,
                 const std::function<void(SaveRecord&)>& change) {
  // `records` is this call's own copy, so a change never reaches the next row.
  for (SaveRecord& record : records) {
    if (record.tag == tag) change(record);
  }
  return WriteSaveBody(records);
}

void AddRecordRows(std::vector<DamagedBody>& out, const std::vector<SaveRecord>& records) {
  const auto add = [&](std::string what, const std::string& tag,
                       const std::function<void(SaveRecord&)>& change) {
    out.push_back({tag + ": " + what, WithRecord(records, tag, change)});
  };
  add("a wrong tag", "sTEX", [](SaveRecord& r) { r.tag = "sTEZ"; });
  for (const char* tag : {"sSCR", "sTEX", "sMUS", "sGRP"}) {
    add("L one short", tag, [](SaveRecord& r) { r.length = r.bytes.size() - 1; });
    add("L one long", tag, [](SaveRecord& r) { r.length = r.bytes.size() + 1; });
  }
  add("past the end", "sPUS", [](SaveRecord& r) { r.length = 5; });
  add("L 0xFFFFFFF8", "sGRP", [](SaveRecord& r) { r.length = 0xFFFFFFF8; });
  add("the last record refused", "sPUS", [](SaveRecord& r) { SetU32(r.bytes, 0, 1); });
  for (const char* tag : kEntryTags) {
    for (const Breakage& broken : BreakagesOf(tag)) {
      add(broken.what, tag, [&](SaveRecord& r) { broken.damage(r.bytes); });
    }
  }
  // "start" becomes "SXart", a well-formed name of the same length, so it takes the game's files
  // to tell that the module is missing.
  out.push_back({"sSCR: a missing module",
                 WithRecord(records, "sSCR",
                            [](SaveRecord& r) { std::copy_n("SX", 2, r.bytes.begin() + 4); }),
                 true});
}

// The damage goes into the zapping record alone. ZappingDump writes each size from the changed
// dump, so the sizes around it still agree and the defect is the one inside the dump.
void AddZappingRows(std::vector<DamagedBody>& out, const std::vector<SaveRecord>& records) {
  const ZappingEntry entry = EntryOf(records);
  const auto add = [&](const std::string& what, const ZappingEntry& changed, int32_t current) {
    out.push_back({"sZAP: " + what, WithRecord(records, "sZAP", [&](SaveRecord& r) {
                     r.bytes = ZappingDump(std::span(&changed, 1), current);
                   })});
  };
  for (size_t i = 0; i < 4; ++i) {
    for (const Breakage& broken : BreakagesOf(kEntryTags[i])) {
      ZappingEntry changed = entry;
      broken.damage(changed.dumps[i]);
      add(std::string(kEntryTags[i]) + " " + broken.what, changed, 0);
    }
  }
  ZappingEntry halfEmpty = entry;
  halfEmpty.dumps[0].clear();
  add("an entry without its script", halfEmpty, 0);
  add("current 2", entry, 2);
  // The count at byte 0 claims 100000 entries while the bytes of one follow.
  out.push_back({"sZAP: a count past the record",
                 WithRecord(records, "sZAP", [](SaveRecord& r) { SetU32(r.bytes, 0, 100000); })});
}

}  // namespace

// Besides the dumps' own bytes, an entry takes 4 for its id and 4 for each dump's size. No entries
// give 8 bytes: count 0 and `current`, which is written without a check against the count.
std::vector<uint8_t> ZappingDump(std::span<const ZappingEntry> entries, int32_t current) {
  Bytes out;
  AppendU32(out, static_cast<uint32_t>(entries.size()));
  for (const ZappingEntry& entry : entries) {
    AppendU32(out, static_cast<uint32_t>(entry.id));
    for (const Bytes& dump : entry.dumps) {
      AppendU32(out, static_cast<uint32_t>(dump.size()));
      out.insert(out.end(), dump.begin(), dump.end());
    }
  }
  AppendU32(out, static_cast<uint32_t>(current));
  return out;
}

std::vector<SaveRecord> ZappedSlotRecords(uint32_t backlogCapacity, uint32_t localsBytes,
                                          std::span<const MusicObjectPlace> musicObjects) {
  auto records = NewGameSlotRecords(backlogCapacity, localsBytes, musicObjects);
  const ZappingEntry entry = EntryOf(records);
  for (SaveRecord& record : records) {
    if (record.tag == "sZAP") record.bytes = ZappingDump(std::span(&entry, 1), 0);
  }
  return records;
}

std::vector<DamagedBody> DamagedSlotBodies(uint32_t backlogCapacity, uint32_t localsBytes,
                                           std::span<const MusicObjectPlace> musicObjects) {
  const auto records = ZappedSlotRecords(backlogCapacity, localsBytes, musicObjects);
  std::vector<DamagedBody> out = {{"an empty body", {}}};
  AddRecordRows(out, records);
  AddZappingRows(out, records);
  const Bytes good = WriteSaveBody(records);
  // Cuts at each length from 1 to 64, then in steps of 397 (461, 858 and so on); the uncut body is
  // not a row.
  for (size_t n = 1; n < good.size(); n += n < 64 ? 1 : 397) {
    out.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + n)});
  }
  return out;
}

}  // namespace tools
