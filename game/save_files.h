// Save files: the tagged records of the slot and global tables, the save-point snapshot,
// slot files "savedata/savedata.%03d" with date, caption and thumbnail, quick-save rotation,
// and the global file "savedata/savedata.g".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

class TImage;
class TOstrel;
class TSavableObject;
class TScriptSystem;
class TSoundManager;
struct TSettings;

enum class TSaveRecordKind : int { kBlock = 0, kObject = 6, kEnd = 7 };

// One row of a record table: a block of bytes (kind 0) or a savable object (kind 6).
struct TSaveRecordDesc {
  char Tag[5] = {};
  TSaveRecordKind Kind = TSaveRecordKind::kEnd;
  std::span<uint8_t> Block;
  TSavableObject* Object = nullptr;
};

// The record tables over the installed objects, in file order, ended by the end row.
std::vector<TSaveRecordDesc> SlotSaveTable();
std::vector<TSaveRecordDesc> GlobalSaveTable();

// The records of the script system, the music and the scene.
inline constexpr char kScriptTag[] = "sSCR";
inline constexpr char kMusicTag[] = "sMUS";
inline constexpr char kSceneTag[] = "sGRP";

inline constexpr size_t kSnapshotCapacity = 0x30000;
// The largest body a reader takes, and so the largest state a save writes.
inline constexpr size_t kMaxBodyBytes = size_t{16} << 20;
inline constexpr size_t kMaxThumbnailBytes = size_t{1} << 20;
inline constexpr int kThumbnailWidth = 158;
inline constexpr int kThumbnailHeight = 118;
inline constexpr int kMaxThumbnailSourceWidth = 1280;
inline constexpr int kMaxThumbnailSourceHeight = 960;
inline constexpr size_t kSlotTimeBytes = 16;
inline constexpr size_t kSlotCaptionBytes = 64;
inline constexpr size_t kSlotCaptionCharacters = 32;
// Image slots the thumbnail is drawn in: the screen as shown, and the scene alone.
inline constexpr int kScreenCaptureSlot = 38;
inline constexpr int kThumbnailSourceSlot = 39;
// Quick and automatic saves: files 101-110, 101 the newest.
inline constexpr int kQuickSaveBase = 100;
inline constexpr int kQuickSaveCount = 10;

// Each record {tag, length, bytes} appended to body; false, with body as it was, when the
// records would pass kMaxBodyBytes.
bool WriteTaggedRecords(std::vector<uint8_t>& body, std::span<const TSaveRecordDesc> table);
// Checks the whole body first (tags in order, each record inside the bytes, every dump read
// as its restore reads it to exactly its length, then the modules and pictures it names
// found in the game's files), so that a refused body changes nothing; then restores the
// rows in order. Should a row still refuse, the rows before it take back their state from
// before the load. Bytes after the last record are ignored.
bool ReadTaggedRecords(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                       std::span<const uint8_t> body, std::span<const TSaveRecordDesc> table);
// Whether a dump reads to exactly its length as the restore of the record of that tag (in
// the slot or global table) reads it into objects of the save shape, checked without
// changing anything or reading the game's files. Blocks of variables are not asked here: they
// read at any length.
bool RecordReadsWithoutGameData(std::string_view tag, std::span<const uint8_t> dump);

// The snapshot of the last save point and its caption.
void AllocSnapshotBuffer();
void FreeSnapshotBuffer();
// No save point: nothing can be saved until the next one (the title belongs to no game).
void DropSavePoint();
std::span<const uint8_t> SnapshotBody();
const std::string& SaveCaption();
// Every slot record into the snapshot; the caption from the script system (empty for none).
// A state past kMaxBodyBytes leaves no save point and says so through the script system.
void TakeSaveSnapshot(const TScriptSystem* scriptSystem);
// The slot records restored from the body; on success the snapshot holds the body.
bool RestoreSnapshot(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                     std::span<const uint8_t> body);
// A save point exists and the game run allows saving.
bool CanSave();
// The save files' state back as at process start: no snapshot, no damaged global file held,
// the system clock and the plain rename.
void ResetSaveFiles();

// Where the date of a save comes from (tests fix it); null goes back to the system clock.
void SetSaveClock(platform::Clock* clock);
// The program path of file number n: "savedata/savedata.%03d".
std::string SlotFilePath(int fileNumber);
inline constexpr std::string_view kGlobalSavePath = "savedata/savedata.g";
// Whether a name in the save folder is one of the files saves write there: "savedata.g",
// "savedata.%03d" and a quick save's new file "savedata.%03d.new", in any letter case.
bool IsSaveFileName(std::string_view name);

// The screen into slot 38, the scene alone into slot 39, and the next frame set to show
// slot 38 again.
void RenderSaveThumbnail(TOstrel& renderer);
// Renders the thumbnail and writes file first + 1 (rotating count files); false when
// refused or not written. The File menu passes (slot, 0, false), the save screen
// (slot, 0, true).
bool SaveGame(TOstrel& renderer, int first, int count, bool force);
bool QuickSave(TOstrel& renderer);
// Unless forced, nothing without CanSave; never without a save point. Writes the global
// file, tried once as before a load, then the new file under a staging name, moves first + k
// onto first + k + 1 for k = count - 1 down to 1 (a missing source leaves its target), and
// renames the new file to first + 1. Every failure of the save's own file is asked about
// under the name of file first + 1; an end of the program over the global file names it
// to the handler too, as a write given up.
bool WriteSlotRotating(const TImage& image, int first, int count, bool force);
// Where the renames of the quick-save rotation and of a damaged global file kept aside go:
// ReplaceFile, unless a test stands in for it (one that stops part way, as a kill would, or
// one that fails); empty goes back to ReplaceFile.
using TSaveRename = std::function<bool(std::string_view target, std::string_view source)>;
void SetSaveRename(TSaveRename rename);
// At start, once no other copy of the program can write the save folder: a quick save cut
// short before its last rename left the new save as "savedata.101.new" (whole, since it is
// renamed into place whole) and maybe a gap. The quick saves there close up behind it, newest
// first, the oldest past 110 dropped, and the new file becomes 101. False when there was
// nothing to finish or the new file could not be put in place.
bool FinishQuickSaveRotation();
// The slot file from the snapshot: date, caption, thumbnail, seed, scrambled body.
bool WriteSlotFile(const TImage& image, std::string_view path);
// The same, with each failure asked about under shownAs.
bool WriteSlotFileShownAs(const TImage& image, std::string_view path, std::string_view shownAs);
// The bytes WriteSlotFile writes.
std::vector<uint8_t> BuildSlotFile(const TImage& image, const platform::LocalTime& time,
                                   std::string_view caption, uint32_t seed,
                                   std::span<const uint8_t> body);
// The caption field: the first 32 characters in CP932, no lone lead byte, zero-filled.
std::array<uint8_t, kSlotCaptionBytes> CaptionField(std::string_view caption);

// Writes the global file first, once: a failed write is told once and the load goes on.
// False when file slot + 1 is missing or does not load.
bool LoadSlot(TOstrel& renderer, TSoundManager& sound, TSettings& settings, int slot);
bool ReadSlotFile(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                  std::string_view path);

// Reads "savedata/savedata.g" when it exists; one that does not load changes nothing and is
// kept aside under the first free name of "savedata.g.bad", "savedata.g.1.bad",
// "savedata.g.2.bad" and so on, so no earlier kept copy is ever replaced. keptAs, when
// given, receives the program path it was kept under (empty when nothing was kept). One
// that cannot be kept aside (the rename fails, every name is taken) is held in its place.
bool LoadGlobalSave(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                    std::string* keptAs = nullptr);
// Whether the last LoadGlobalSave held a damaged file in its place: until the next one no
// write replaces it, so the unlocks it may still hold are never lost to this run's state.
bool DamagedGlobalSaveHeld();
// False when not written, held in place by a damaged file included.
bool WriteGlobalSave();

// The menu's and the save screen's line for file base + index + 1 (CP932); the thumbnail,
// when asked for and stored, decoded into the image.
std::string GetSlotCaption(int base, int index, uint8_t* hasData, bool withNumber, bool withDate,
                           TImage* thumbnail);

// What a slot or global file holds, read without game data.
struct TSaveRecordInfo {
  std::string Tag;
  uint32_t Length = 0;
  // Read as its restore reads it, to exactly its length.
  bool Reads = false;
  // What only the game's files can answer, which a load looks up before anything changes:
  // `module "start"`, `picture "face"`.
  std::vector<std::string> LeftToLoad;
};
struct TSaveFileInfo {
  bool Global = false;
  platform::LocalTime Time;
  std::string Caption;  // CP932, up to the first NUL
  uint32_t ThumbnailBytes = 0;
  int ThumbnailWidth = 0, ThumbnailHeight = 0;
  uint32_t Seed = 0;
  size_t BodyBytes = 0;
  std::vector<TSaveRecordInfo> Records;
  // Empty when every check passed; else what failed.
  std::string Error;
};
std::optional<TSaveFileInfo> InspectSaveFile(std::span<const uint8_t> file, bool global);
