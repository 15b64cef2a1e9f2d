/*
 * Plays music from an audio CD by looking its name up in a text list of disc tracks. The state
 * sits in gCdAudio: SetCdAudioMode sets the flags, LoadCdTrackList picks the drive and fills the
 * list, and PlayCdMusic, which loads the list itself when needed, remembers the entry by its
 * index. A TrackCount of 0 stands for a list not loaded, so the code here sets it to 0 to ask for
 * a fresh read.
 */
#include "sound/cd_track_list.h"

#include <algorithm>
#include <optional>

#include "foundation/bounded_reader.h"
#include "foundation/file_access.h"
#include "sound/sound_manager.h"

TCdAudioGlobals gCdAudio;

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

std::optional<uint8_t> Peek(const BoundedReader& reader) {
  const auto rest = reader.Rest();
  return rest.empty() ? std::nullopt : std::optional<uint8_t>(rest[0]);
}

void SkipBlanks(BoundedReader& reader) {
  while (Peek(reader) && IsBlank(*Peek(reader))) {
    reader.Skip(1);
  }
}

// One word of the line: its first kCdTrackWordMax bytes are kept, the rest is passed over.
std::string_view ReadWord(BoundedReader& reader) {
  const auto rest = reader.Rest();
  size_t length = 0;
  while (length < rest.size() && !IsBlank(rest[length]) && !IsLineEnd(rest[length])) {
    ++length;
  }
  reader.Skip(length);
  return std::string_view(reinterpret_cast<const char*>(rest.data()),
                          std::min(length, kCdTrackWordMax));
}

// ReadWord stops before a line end, so a number missing from a line is read as an empty word and
// not taken from the next line.
int ReadNumber(BoundedReader& reader) {
  SkipBlanks(reader);
  return duzaz::TString(ReadWord(reader)).ToInt();
}

// Past whatever is left of the line, then one CR and one LF.
void SkipLineEnd(BoundedReader& reader) {
  while (Peek(reader) && !IsLineEnd(*Peek(reader))) {
    reader.Skip(1);
  }
  // The fixed order makes CR LF one line end, while LF CR counts as two and yields an empty entry
  // between them.
  for (const uint8_t end : {uint8_t{'\r'}, uint8_t{'\n'}}) {
    if (Peek(reader) == end) {
      reader.Skip(1);
    }
  }
}

// The first of several entries with one name wins. The lookup must be upper-cased already, as the
// names in the list are.
std::optional<int> FindEntry(const duzaz::TString& lookup) {
  for (int i = 0; i < gCdAudio.TrackCount; ++i) {
    if (gCdAudio.TrackList[static_cast<size_t>(i)].Name == lookup) {
      return i;
    }
  }
  return std::nullopt;
}

bool PlayEntry(TSoundManager& sound, int index) {
  const TCdTrackEntry& entry = gCdAudio.TrackList[static_cast<size_t>(index)];
  return sound.PlayCdTrack(gCdAudio.Drive, entry.Track, entry.Loop != 0);
}

// The first medium whose folder holds a disc, as its digit; empty when none does.
std::string FirstDiscDrive(const TSoundManager& sound) {
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (sound.IsCdAudioDisc(digit)) {
      return std::string(1, digit);
    }
  }
  return {};
}

}  // namespace

std::vector<TCdTrackEntry> ParseCdTrackList(std::span<const uint8_t> text) {
  std::vector<TCdTrackEntry> entries;
  BoundedReader reader(text);
  // Each round passes at least one byte, of a word or a line end, so the loop ends. "bgm01 2 1"
  // becomes BGM01, track 2, repeating.
  while (!reader.AtEnd() && entries.size() < kCdTrackListSize) {
    TCdTrackEntry entry;
    SkipBlanks(reader);
    entry.Name = duzaz::TString(ReadWord(reader)).ToUpper();
    entry.Track = ReadNumber(reader);
    entry.Loop = ReadNumber(reader);
    SkipLineEnd(reader);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The folder goes before the dot is sought, so "v1.0/bgm01.px" gives "BGM01". Each separator is
// cut once only: "a/b/c.px" gives "B/C".
duzaz::TString CdLookupName(std::string_view name) {
  duzaz::TString lookup(name);
  for (const char* separator : {"/", "\\"}) {
    if (const int at = lookup.Find(separator); at >= 0) {
      lookup = lookup.Mid(at + 1);
    }
  }
  if (const int dot = lookup.Find("."); dot >= 0) {
    lookup = lookup.Left(dot);
  }
  return lookup.ToUpper();
}

void ResetCdAudioGlobals() { gCdAudio = TCdAudioGlobals{}; }

void SetCdAudioMode(bool cdMode, bool anyDrive) {
  gCdAudio.AudioMode = cdMode;
  gCdAudio.AnyDrive = anyDrive;
  gCdAudio.TrackCount = 0;
  gCdAudio.CurrentTrack = -1;
}

bool LoadCdTrackList(TSoundManager& sound) {
  if (gCdAudio.TrackCount != 0) {
    return false;
  }
  sound.StopCdAudio();
  std::string_view listPath;
  if (gCdAudio.AnyDrive) {
    gCdAudio.Drive = FirstDiscDrive(sound);
    listPath = "CDDALIST";
  } else {
    // The list lies on removable medium 3, and so does the disc.
    listPath = "3:/CDDALIST";
    // One character assigned as a count: GCC 12 at -O2 warns falsely on a literal here.
    gCdAudio.Drive.assign(1, '3');
  }
  const std::optional<TFileBuffer> text = LoadFile(listPath, true);
  if (!text) {
    return true;
  }
  std::vector<TCdTrackEntry> entries = ParseCdTrackList(*text);
  // ParseCdTrackList stops at kCdTrackListSize entries, so they fit the array.
  std::move(entries.begin(), entries.end(), gCdAudio.TrackList.begin());
  gCdAudio.TrackCount = static_cast<int>(entries.size());
  return true;
}

void PlayCdMusic(TSoundManager& sound, bool enabled, std::string_view name) {
  const duzaz::TString lookup = CdLookupName(name);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool fresh = LoadCdTrackList(sound);
    if (const std::optional<int> index = FindEntry(lookup)) {
      if (enabled && !PlayEntry(sound, *index) && !fresh) {
        gCdAudio.TrackCount = 0;  // the disc may have changed: read its list again
      }
      // Recorded even when music is off or the play failed, so that RestartCdMusic can start it
      // later.
      gCdAudio.CurrentTrack = *index;
    }
    // A second attempt follows only a failed play from an old list; a list just read, or a name an
    // old list lacks, ends the search here.
    if (fresh || gCdAudio.TrackCount != 0) {
      return;
    }
  }
}

void RestartCdMusic(TSoundManager& sound, bool enabled) {
  if (!enabled) {
    sound.StopCdAudio();
    return;
  }
  const int current = gCdAudio.CurrentTrack;
  if (current < 0 || (current < gCdAudio.TrackCount && PlayEntry(sound, current))) {
    return;
  }
  gCdAudio.TrackCount = 0;
  LoadCdTrackList(sound);
  // The new list may be shorter, so the kept index is checked again.
  if (current < gCdAudio.TrackCount) {
    PlayEntry(sound, current);
  }
}

void StopCdMusic(TSoundManager& sound) {
  sound.StopCdAudio();
  gCdAudio.CurrentTrack = -1;
}
