// The unlock data of the title's extras: which CG pictures, scenes and music tracks the player
// has seen, kept in the persistent banks CGV, HSC and MUS, and the operations that mark, test,
// lock and unlock them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TVariableArea;

// One CG group of the gallery: the bank word of its first picture and its picture names.
// Name i's flag is bit i mod 20 of CGV[FirstVar + i / 20].
struct TCgGroup {
  int32_t FirstVar = 0;
  std::span<const std::string_view> Names;
};

// One scene or music entry: its page, thumbnail picture, flag variable and key (the scene's
// script label, or the music's name).
struct TExtraEntry {
  int32_t Page = 0;
  std::string_view Image;
  int32_t FlagVar = 0;
  std::string_view Key;
};

inline constexpr int kCgGroupCount = 17;
inline constexpr int kSceneCount = 17;
inline constexpr int kMusicTrackCount = 7;
inline constexpr int kCgFlagsPerWord = 20;

extern const std::array<TCgGroup, kCgGroupCount> gCgGroups;
extern const std::array<TExtraEntry, kSceneCount> gScenes;
extern const std::array<TExtraEntry, kMusicTrackCount> gMusicTracks;

// The banks of a variable area the extras work on: GLO, STA, CGV, HSC, MUS and MOV.
struct TExtrasBanks {
  std::span<float> Glo, Sta, Cgv, Hsc, Mus, Mov;
};
TExtrasBanks ExtrasBanks(TVariableArea& area);
// The banks of the installed game objects, taken afresh at each use: every game run rebuilds
// its variable area, so nothing here keeps them.
TExtrasBanks GameExtrasBanks();

// A CG flag word as the bank holds it: the float saturated to an integer (NaN gives 0),
// negatives as 0, the low 20 bits kept. Banks come from the global save and from scripts,
// so any float can stand there.
uint32_t ReadCgFlagWord(float value);
bool IsCgUnlocked(std::span<const float> cgv, const TCgGroup& group, size_t index);
// Writes the changed word back as a float; a word outside the bank is left alone.
void SetCgFlag(std::span<float> cgv, const TCgGroup& group, size_t index, bool on);
// Pictures of the group whose flags are set.
int UnlockedCgCount(std::span<const float> cgv, const TCgGroup& group);

// The text after the last "/" and before the last "." after it, ASCII letters lower-cased
// when asked.
std::string BaseName(std::string_view name, bool lower);

// The flag of every CG picture named as the file's base name (case kept).
void MarkCgSeen(std::span<float> cgv, std::string_view picture);
// MUS[FlagVar] = 1 for the music entry named as the file's base name, in any case.
void MarkMusicHeard(std::span<float> mus, std::string_view music);
// Every CG flag, every scene's and every music entry's flag set.
bool AreAllExtrasUnlocked(std::span<const float> cgv, std::span<const float> hsc,
                          std::span<const float> mus);
// Every CG flag cleared or set, and the scenes' and music entries' flags 0 or 1. The words of
// the CG bank that no group uses, and the MOV bank, stay as they are.
void LockAllExtras(const TExtrasBanks& banks);
void UnlockAllExtras(const TExtrasBanks& banks);

const TCgGroup& GetCgGroup(int i);
const TExtraEntry& GetScene(int i);
inline constexpr int ExtrasEntryCount() { return kSceneCount; }
