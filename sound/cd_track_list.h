// CD mode: the track list ("CDDALIST") that names a disc track for each music name, the
// mode flags, and playing music by name from the disc.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/library/string.h"

class TSoundManager;

// One line of the list: the music name (upper-cased), its disc track (1-based) and
// whether it repeats (not 0).
struct TCdTrackEntry {
  duzaz::TString Name;
  int Track = 0;
  int Loop = 0;
};

inline constexpr size_t kCdTrackListSize = 256;
// Names and numbers longer than this are cut; the rest of the word is dropped.
inline constexpr size_t kCdTrackWordMax = 255;

// The list as its text says: one entry a line (lines end with CR, LF or CR LF; an empty
// line is an entry too), each line's name, track and loop flag separated by blanks or
// tabs, numbers decimal or "0x" hexadecimal, a missing one 0. At most kCdTrackListSize
// entries; later lines are ignored.
std::vector<TCdTrackEntry> ParseCdTrackList(std::span<const uint8_t> text);

// What a music name is looked up under: after its first "/", then after its first "\",
// then before its first ".", upper-cased ("bgm/bgm01.px" and "BGM01" are both "BGM01").
duzaz::TString CdLookupName(std::string_view name);

// CD mode's process-wide record, set at start-up and reset by tests.
struct TCdAudioGlobals {
  bool AudioMode = false;  // music comes from the disc
  bool AnyDrive = false;   // the first medium with a disc, the list from the program folder
  std::array<TCdTrackEntry, kCdTrackListSize> TrackList;
  int TrackCount = 0;     // entries in use; 0 = the list is not loaded
  int CurrentTrack = -1;  // the entry last looked up, -1 none
  std::string Drive;      // the medium digit to open, empty when none
};
extern TCdAudioGlobals gCdAudio;

// Back to the state at process start.
void ResetCdAudioGlobals();
// Sets the mode flags; the list is to be loaded again and nothing is current.
void SetCdAudioMode(bool cdMode, bool anyDrive);
// Loads the list when it is not loaded: true when it was loaded now (even when the file
// could not be read and the list stays empty), false when it was loaded already.
bool LoadCdTrackList(TSoundManager& sound);

// CD mode's routing of music: plays the entry of `name` when `enabled` (the entry becomes
// current either way); a play that fails with a list loaded earlier loads the list once
// more and tries again.
void PlayCdMusic(TSoundManager& sound, bool enabled, std::string_view name);
// Plays the current entry again when enabled (reloading the list once when that fails);
// stops the disc when not.
void RestartCdMusic(TSoundManager& sound, bool enabled);
// Stops the disc at once; nothing is current.
void StopCdMusic(TSoundManager& sound);
