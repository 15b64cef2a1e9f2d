// The extras' unlock tables and the operations on the flags the persistent banks keep.
#include "screens/extras.h"

#include "game/game_objects.h"
#include "script/script_instruction.h"
#include "script/variables.h"

namespace {

// The pictures of each CG group in the gallery's order; the position in the list, not the
// number in the name, gives the flag's bit. Group 2 has no picture 03.
constexpr std::string_view kGroup01[] = {"CG01-01", "CG01-02", "CG01-03", "CG01-04", "CG01-05",
                                         "CG01-06", "CG01-07", "CG01-08", "CG01-09", "CG01-10"};
// The gap shifts the later pictures: "CG02-04" stands at index 2 and so has bit 2, and "CG02-12"
// stands at index 10. Inserting or reordering a name in such a list would give existing saved bits
// to other pictures.
constexpr std::string_view kGroup02[] = {"CG02-01", "CG02-02", "CG02-04", "CG02-05",
                                         "CG02-06", "CG02-07", "CG02-08", "CG02-09",
                                         "CG02-10", "CG02-11", "CG02-12"};
constexpr std::string_view kGroup03[] = {"CG03-01", "CG03-02", "CG03-03", "CG03-04", "CG03-05",
                                         "CG03-06", "CG03-07", "CG03-08", "CG03-09"};
constexpr std::string_view kGroup04[] = {"CG04-01", "CG04-02", "CG04-03", "CG04-04", "CG04-05",
                                         "CG04-06", "CG04-07", "CG04-08", "CG04-09", "CG04-10",
                                         "CG04-11", "CG04-12", "CG04-13", "CG04-14", "CG04-15",
                                         "CG04-16", "CG04-17", "CG04-18"};
constexpr std::string_view kGroup05[] = {
    "CG05-01", "CG05-02", "CG05-03", "CG05-04", "CG05-05", "CG05-06", "CG05-07", "CG05-08",
    "CG05-09", "CG05-10", "CG05-11", "CG05-12", "CG05-13", "CG05-14", "CG05-15", "CG05-16"};
constexpr std::string_view kGroup06[] = {"CG06-01", "CG06-02", "CG06-03", "CG06-04",
                                         "CG06-05", "CG06-06", "CG06-07"};
constexpr std::string_view kGroup07[] = {"CG07-01", "CG07-02", "CG07-03", "CG07-04",
                                         "CG07-05", "CG07-06", "CG07-07", "CG07-08",
                                         "CG07-09", "CG07-10", "CG07-11", "CG07-12"};
constexpr std::string_view kGroup08[] = {"CG08-01", "CG08-02", "CG08-03", "CG08-04", "CG08-05",
                                         "CG08-06", "CG08-07", "CG08-08", "CG08-09", "CG08-10",
                                         "CG08-11", "CG08-12", "CG08-13", "CG08-14", "CG08-15",
                                         "CG08-16", "CG08-17", "CG08-18"};
constexpr std::string_view kGroup09[] = {"CG09-01", "CG09-02", "CG09-03", "CG09-04",
                                         "CG09-05", "CG09-06", "CG09-07", "CG09-08",
                                         "CG09-09", "CG09-10", "CG09-11"};
constexpr std::string_view kGroup10[] = {"CG10-01", "CG10-02", "CG10-03", "CG10-04",
                                         "CG10-05", "CG10-06", "CG10-07", "CG10-08",
                                         "CG10-09", "CG10-10", "CG10-11", "CG10-12"};
constexpr std::string_view kGroup11[] = {"CG11-01", "CG11-02", "CG11-03", "CG11-04",
                                         "CG11-05", "CG11-06", "CG11-07", "CG11-08",
                                         "CG11-09", "CG11-10", "CG11-11", "CG11-12"};
constexpr std::string_view kGroup12[] = {"CG12-01", "CG12-02", "CG12-03", "CG12-04", "CG12-05",
                                         "CG12-06", "CG12-07", "CG12-08", "CG12-09", "CG12-10",
                                         "CG12-11", "CG12-12", "CG12-13", "CG12-14", "CG12-15"};
constexpr std::string_view kGroup13[] = {"CG13-01", "CG13-02", "CG13-03", "CG13-04", "CG13-05",
                                         "CG13-06", "CG13-07", "CG13-08", "CG13-09"};
constexpr std::string_view kGroup14[] = {"CG14-01", "CG14-02", "CG14-03",
                                         "CG14-04", "CG14-05", "CG14-06"};
constexpr std::string_view kGroup15[] = {"CG15-01", "CG15-02", "CG15-03", "CG15-04", "CG15-05"};
constexpr std::string_view kGroup16[] = {"CG16-01", "CG16-02", "CG16-03", "CG16-04", "CG16-05",
                                         "CG16-06", "CG16-07", "CG16-08", "CG16-09", "CG16-10"};
// Twenty names fill one word exactly, bits 0 to 19. A 21st name would have index 20 and move to
// bit 0 of the next word, CGV[25].
constexpr std::string_view kGroup17[] = {"CG17-01", "CG17-02", "CG17-03", "CG17-04", "CG17-05",
                                         "CG17-06", "CG17-07", "CG17-08", "CG17-09", "CG17-10",
                                         "CG17-11", "CG17-12", "CG17-13", "CG17-14", "CG17-15",
                                         "CG17-16", "CG17-17", "CG17-18", "CG17-19", "CG17-20"};

// 20 bits give 0xFFFFF. A float holds every integer up to 2^24 exactly, so a word within this mask
// goes into the bank and back without losing a bit.
constexpr uint32_t kCgFlagMask = (1u << kCgFlagsPerWord) - 1;

// Where in the bank the word of flag `index` of the group stands; the bank's size when the
// word lies outside it.
size_t CgWordIndex(size_t bankSize, const TCgGroup& group, size_t index) {
  // The sign is tested before the cast, since a negative number cast to size_t becomes huge and
  // the addition could wrap back into the bank. Returning the bank's size lets callers detect
  // "outside" with one comparison, and an empty bank gives 0, which equals its size.
  if (group.FirstVar < 0) return bankSize;
  const size_t word = static_cast<size_t>(group.FirstVar) + index / kCgFlagsPerWord;
  return word < bankSize ? word : bankSize;
}

// Index 3 gives 8, and index 23 gives 8 as well, but in the following word, which CgWordIndex
// picks.
uint32_t CgBit(size_t index) { return 1u << (index % kCgFlagsPerWord); }

// The entry's flag variable in its bank, or null outside it.
float* EntryFlag(std::span<float> bank, const TExtraEntry& entry) {
  // For a negative FlagVar the cast gives a huge number, but the sign test on the next line stops
  // it from being used. Indexing a span checks nothing itself, so both tests are needed before the
  // address is taken.
  const size_t at = static_cast<size_t>(entry.FlagVar);
  return entry.FlagVar >= 0 && at < bank.size() ? &bank[at] : nullptr;
}

// An entry outside the bank counts as locked. Any value but zero unlocks, so a script that stores
// 2 or -1 has the same effect as the 1 written here.
bool EntryUnlocked(std::span<const float> bank, const TExtraEntry& entry) {
  const size_t at = static_cast<size_t>(entry.FlagVar);
  // A NaN flag is not 0, so it counts as unlocked.
  return entry.FlagVar >= 0 && at < bank.size() && bank[at] != 0.0f;
}

// Goes picture by picture instead of writing whole words, so bits that belong to no picture keep
// their state. For the seven names of kGroup06 it changes bits 0 to 6 of CGV[7] and leaves bits 7
// to 19.
void SetEveryCgFlag(std::span<float> cgv, bool on) {
  for (const TCgGroup& group : gCgGroups) {
    for (size_t i = 0; i < group.Names.size(); ++i) SetCgFlag(cgv, group, i, on);
  }
}

template <size_t N>
void SetEntryFlags(std::span<float> bank, const std::array<TExtraEntry, N>& entries, float value) {
  // Only the variables the entries name are written; entry 0 of both tables uses variable 1, so
  // variable 0 of the bank stays untouched. An entry outside the bank is skipped.
  for (const TExtraEntry& entry : entries) {
    if (float* flag = EntryFlag(bank, entry)) *flag = value;
  }
}

// Gives a view of the bank's 256 floats inside the area, not a copy, so writes through it change
// the variables themselves. The area must hold at least base + 256 floats, because subspan
// requires it. A bank with a negative base is passed over like an unknown name.
std::span<float> Bank(TVariableArea& area, std::string_view name) {
  for (const TVariableBank& bank : gVariableBanks) {
    if (name == bank.name && bank.base >= 0) {
      return area.Floats().subspan(static_cast<size_t>(bank.base), 256);
    }
  }
  // The empty span is a valid argument for the functions below: setters find no variable in it and
  // change nothing, and tests report everything locked.
  return {};
}

}  // namespace

// FirstVar numbers have gaps, so words such as 3, 5 and 8 belong to no group. Each group now fits
// in one word; where the next group follows directly, as words 0 and 1 do, a 21st name in the
// first would share bits with the second.
const std::array<TCgGroup, kCgGroupCount> gCgGroups = {{
    {0, kGroup01},
    {1, kGroup02},
    {2, kGroup03},
    {4, kGroup04},
    {6, kGroup05},
    {7, kGroup06},
    {9, kGroup07},
    {10, kGroup08},
    {12, kGroup09},
    {14, kGroup10},
    {15, kGroup11},
    {17, kGroup12},
    {18, kGroup13},
    {20, kGroup14},
    {21, kGroup15},
    {22, kGroup16},
    {24, kGroup17},
}};

// Scenes 14 to 17 show the thumbnails 17, 14, 15 and 16.
const std::array<TExtraEntry, kSceneCount> gScenes = {{
    {0, "title/thumb_01", 1, "hsc01"},
    {0, "title/thumb_02", 2, "hsc02"},
    {0, "title/thumb_03", 3, "hsc03"},
    {0, "title/thumb_04", 4, "hsc04"},
    {0, "title/thumb_05", 5, "hsc05"},
    {0, "title/thumb_06", 6, "hsc06"},
    {0, "title/thumb_07", 7, "hsc07"},
    {0, "title/thumb_08", 8, "hsc08"},
    {0, "title/thumb_09", 9, "hsc09"},
    {0, "title/thumb_10", 10, "hsc10"},
    {0, "title/thumb_11", 11, "hsc11"},
    {0, "title/thumb_12", 12, "hsc12"},
    {0, "title/thumb_13", 13, "hsc13"},
    {0, "title/thumb_17", 14, "hsc14"},
    {0, "title/thumb_14", 15, "hsc15"},
    {0, "title/thumb_15", 16, "hsc16"},
    {0, "title/thumb_16", 17, "hsc17"},
}};

// Keys must be in lower case, since MarkMusicHeard lower-cases the file name before comparing it
// with them.
const std::array<TExtraEntry, kMusicTrackCount> gMusicTracks = {{
    {0, "bgm01", 1, "bgm01"},
    {0, "bgm02", 2, "bgm02"},
    {0, "bgm03", 3, "bgm03"},
    {0, "bgm04", 4, "bgm04"},
    {0, "bgm05", 5, "bgm05"},
    {0, "bgm06", 6, "bgm06"},
    {0, "bgm07", 7, "bgm07"},
}};

// The initializers follow the field order of TExtrasBanks, and all six have the same type, so a
// swapped pair would still compile. The spans point into the area and must not be used after it is
// gone.
TExtrasBanks ExtrasBanks(TVariableArea& area) {
  return {Bank(area, "GLO"), Bank(area, "STA"), Bank(area, "CGV"),
          Bank(area, "HSC"), Bank(area, "MUS"), Bank(area, "MOV")};
}

TExtrasBanks GameExtrasBanks() { return ExtrasBanks(Game().Variables); }

uint32_t ReadCgFlagWord(float value) {
  // Saturating comes first because converting a float outside the integer's range is undefined in
  // C++. The sign test then keeps -1 from turning into a word with all bits set, which would
  // unlock a whole group. Bits above 19 are dropped: 1048579, which is 2^20 + 3, reads as 3.
  const int32_t word = SaturateToInt(value);
  return word > 0 ? static_cast<uint32_t>(word) & kCgFlagMask : 0;
}

// A word outside the bank reads as locked. The index is not compared with the number of names, so
// an index past the list tests a bit that no picture of the group owns.
bool IsCgUnlocked(std::span<const float> cgv, const TCgGroup& group, size_t index) {
  const size_t word = CgWordIndex(cgv.size(), group, index);
  return word < cgv.size() && (ReadCgFlagWord(cgv[word]) & CgBit(index)) != 0;
}

void SetCgFlag(std::span<float> cgv, const TCgGroup& group, size_t index, bool on) {
  const size_t at = CgWordIndex(cgv.size(), group, index);
  // The bank's size is CgWordIndex's sign for "outside", so this test must come before the
  // reference is taken.
  if (at == cgv.size()) return;
  float& stored = cgv[at];
  // The old word is cleaned by ReadCgFlagWord before the bit changes, so a NaN or negative value
  // is replaced by a proper flag word even when the bit itself stays the same. With 5 stored,
  // setting index 1 gives 7, and clearing index 2 from that gives 3.
  const uint32_t word = ReadCgFlagWord(stored);
  const uint32_t changed = on ? word | CgBit(index) : word & ~CgBit(index);
  stored = static_cast<float>(changed);
}

int UnlockedCgCount(std::span<const float> cgv, const TCgGroup& group) {
  int count = 0;
  // Counts by name, so stray bits above the last picture add nothing, and a group without names
  // gives 0.
  for (size_t i = 0; i < group.Names.size(); ++i) count += IsCgUnlocked(cgv, group, i) ? 1 : 0;
  return count;
}

std::string BaseName(std::string_view name, bool lower) {
  const size_t slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // The dot is looked for only after the slash was cut off, so a dot in a folder name does no
  // harm: "a.b/BGM01.ogg" gives "BGM01", or "bgm01" in lower case. Only the last dot cuts, so
  // "x.y.z" gives "x.y".
  const size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  std::string out(base);
  if (lower) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// A picture named "CG02-04.png" matches index 2 of kGroup02 and sets bit 2 of CGV[1]. A name in no
// list changes nothing, so callers may pass any picture. The comparison is exact, so "cg02-04"
// does not match.
void MarkCgSeen(std::span<float> cgv, std::string_view picture) {
  const std::string base = BaseName(picture, false);
  for (const TCgGroup& group : gCgGroups) {
    for (size_t i = 0; i < group.Names.size(); ++i) {
      if (group.Names[i] == base) SetCgFlag(cgv, group, i, true);
    }
  }
}

// "BGM03.ogg" becomes "bgm03" and sets MUS[3] to 1. Music that is not in the table is ignored.
void MarkMusicHeard(std::span<float> mus, std::string_view music) {
  const std::string base = BaseName(music, true);
  for (const TExtraEntry& entry : gMusicTracks) {
    if (entry.Key != base) continue;
    if (float* flag = EntryFlag(mus, entry)) *flag = 1.0f;
  }
}

// Stops at the first locked item. An empty or too short bank gives false, because its flags read
// as locked.
bool AreAllExtrasUnlocked(std::span<const float> cgv, std::span<const float> hsc,
                          std::span<const float> mus) {
  for (const TCgGroup& group : gCgGroups) {
    for (size_t i = 0; i < group.Names.size(); ++i) {
      if (!IsCgUnlocked(cgv, group, i)) return false;
    }
  }
  for (const TExtraEntry& scene : gScenes) {
    if (!EntryUnlocked(hsc, scene)) return false;
  }
  for (const TExtraEntry& track : gMusicTracks) {
    if (!EntryUnlocked(mus, track)) return false;
  }
  return true;
}

// The const reference protects only the spans, not the floats they point to, so the banks are
// changed here. An empty span is skipped without stopping the others.
void LockAllExtras(const TExtrasBanks& banks) {
  SetEveryCgFlag(banks.Cgv, false);
  SetEntryFlags(banks.Hsc, gScenes, 0.0f);
  SetEntryFlags(banks.Mus, gMusicTracks, 0.0f);
}

// Sets bits on top of what is stored: a CGV[0] of 0 becomes 1023, the ten bits of kGroup01.
void UnlockAllExtras(const TExtrasBanks& banks) {
  SetEveryCgFlag(banks.Cgv, true);
  SetEntryFlags(banks.Hsc, gScenes, 1.0f);
  SetEntryFlags(banks.Mus, gMusicTracks, 1.0f);
}

const TCgGroup& GetCgGroup(int i) {
  // Static, because a reference to it is returned and must outlive the call. It has no names, so
  // loops over a group from a bad index run zero times.
  static const TCgGroup kNone;
  return i >= 0 && i < kCgGroupCount ? gCgGroups[static_cast<size_t>(i)] : kNone;
}

const TExtraEntry& GetScene(int i) {
  // Its FlagVar is 0, a variable that no scene of the table uses.
  static const TExtraEntry kNone;
  return i >= 0 && i < kSceneCount ? gScenes[static_cast<size_t>(i)] : kNone;
}
