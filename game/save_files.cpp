// Save files and the save-point snapshot: tagged records, slot files with their header and
// thumbnail, quick-save rotation, and the global file.
#include "game/save_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>

#include "foundation/bounded_reader.h"
#include "foundation/errors.h"
#include "foundation/file_access.h"
#include "foundation/library/string.h"
#include "foundation/program_paths.h"
#include "foundation/random.h"
#include "foundation/scrambler.h"
#include "game/framed_text.h"
#include "game/game_run.h"
#include "game/read_messages.h"
#include "game/save_objects.h"
#include "game/save_point.h"
#include "graphics/compositor.h"
#include "graphics/graphic_component.h"
#include "graphics/image.h"
#include "graphics/text_layer.h"
#include "platform/files.h"
#include "script/script_system.h"
#include "sound/music_component.h"

namespace {

struct TSnapshot {
  std::vector<uint8_t> Body;
  std::string Caption;
};
TSnapshot gSnapshot;
platform::Clock* gSaveClock = nullptr;
TSaveRename gSaveRename;

TReadMessagesRecord gReadMessagesRecord;
TBacklogRecord gBacklogRecord;

constexpr size_t kRecordHead = 8;
constexpr size_t kSlotHeaderBytes = kSlotTimeBytes + kSlotCaptionBytes + 4;
constexpr size_t kMaxSlotFileBytes = kSlotHeaderBytes + kMaxThumbnailBytes + 4 + kMaxBodyBytes;
constexpr size_t kMaxGlobalFileBytes = 4 + kMaxBodyBytes;

TSaveRecordDesc BlockRow(const char* tag, std::span<float> floats) {
  TSaveRecordDesc row;
  std::memcpy(row.Tag, tag, 4);
  row.Kind = TSaveRecordKind::kBlock;
  row.Block = std::span<uint8_t>(reinterpret_cast<uint8_t*>(floats.data()), floats.size_bytes());
  return row;
}

TSaveRecordDesc ObjectRow(const char* tag, TSavableObject* object) {
  TSaveRecordDesc row;
  std::memcpy(row.Tag, tag, 4);
  row.Kind = TSaveRecordKind::kObject;
  row.Object = object;
  return row;
}

std::span<float> FirstFloats(std::span<float> floats, size_t n) {
  return floats.first(std::min(floats.size(), n));
}

size_t RecordLength(const TSaveRecordDesc& row) {
  if (row.Kind == TSaveRecordKind::kBlock) return row.Block.size();
  return row.Object != nullptr ? row.Object->DumpSize() : 0;
}

// A scratch object of the record's class reads the dump to exactly its length.
template <class T>
bool ReadsWhole(std::span<const uint8_t> dump) {
  T scratch;
  return scratch.Restore(nullptr, nullptr, nullptr, dump) == dump.size() && !dump.empty();
}

bool MeasuresWhole(std::optional<size_t> measured, std::span<const uint8_t> dump) {
  return measured && *measured == dump.size();
}

std::string_view TagOf(const TSaveRecordDesc& row) { return std::string_view(row.Tag, 4); }

// The records of the body, one per row before the end row: tags in order, each record
// inside the bytes. False with the reason in error.
bool SplitRecords(std::span<const uint8_t> body, std::span<const TSaveRecordDesc> table,
                  std::vector<std::span<const uint8_t>>& records, std::string& error) {
  BoundedReader reader(body);
  records.clear();
  for (const TSaveRecordDesc& row : table) {
    if (row.Kind == TSaveRecordKind::kEnd) break;
    const auto tag = reader.Bytes(4);
    if (!tag || std::memcmp(tag->data(), row.Tag, 4) != 0) {
      error = "record " + std::to_string(records.size()) + " is not \"" + std::string(TagOf(row)) +
              "\"";
      return false;
    }
    const uint32_t length = reader.U32();
    const auto bytes = reader.Bytes(length);
    if (!bytes) {
      error = "record \"" + std::string(TagOf(row)) + "\" runs past the end";
      return false;
    }
    records.push_back(*bytes);
  }
  return true;
}

bool RowReadsWithoutGameData(const TSaveRecordDesc& row, std::span<const uint8_t> dump) {
  return row.Kind == TSaveRecordKind::kBlock || RecordReadsWithoutGameData(TagOf(row), dump);
}

std::string DoesNotReadError(const TSaveRecordDesc& row) {
  return "record \"" + std::string(TagOf(row)) + "\" does not read";
}

bool CheckRecords(std::span<const TSaveRecordDesc> table,
                  std::span<const std::span<const uint8_t>> records, std::string& error) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (!RowReadsWithoutGameData(table[i], records[i])) {
      error = DoesNotReadError(table[i]);
      return false;
    }
  }
  return true;
}

// The script record's dump parsed into the modules of the save shape.
std::optional<TScriptSystem::TParsedDump> ParsedScriptDump(std::span<const uint8_t> dump) {
  const TSaveShape shape = SaveShape();
  return TScriptSystem::ParseDump(dump, shape.ModuleCapacity, shape.ModuleLocalsBytes);
}

// What of a record only the game's files can tell: the modules of the script record, the
// pictures of the scene's.
std::vector<std::string> LeftToLoad(std::string_view tag, std::span<const uint8_t> dump) {
  std::vector<std::string> needs;
  if (tag == kScriptTag) {
    const auto parsed = ParsedScriptDump(dump);
    for (const std::string_view name : parsed ? parsed->Names : std::vector<std::string_view>{}) {
      const std::string need = "module \"" + std::string(name) + "\"";
      if (std::find(needs.begin(), needs.end(), need) == needs.end()) needs.push_back(need);
    }
  } else if (tag == kSceneTag) {
    for (const std::string& name : TGraphicComponent::SavedPictures(dump)) {
      needs.push_back("picture \"" + name + "\"");
    }
  }
  return needs;
}

// The first module or picture a record names that cannot be loaded now, so that a save
// made with other data is refused before anything changes; told through the script system
// and in error.
bool FindsGameData(const TSaveRecordDesc& row, std::span<const uint8_t> dump,
                   const TSettings* settings, std::string& error) {
  const TScriptSystem* system = SaveObjects().ScriptSystem;
  if (TagOf(row) == kSceneTag) {
    if (const auto missing = TGraphicComponent::MissingPicture(dump, settings)) {
      error = "picture \"" + *missing + "\" is missing";
      if (system != nullptr) {
        system->Error("セーブデータの画像 \"%s\" が見つかりません", missing->c_str());
      }
      return false;
    }
  } else if (TagOf(row) == kScriptTag && system != nullptr) {
    if (const auto missing = system->MissingModule(dump)) {
      error = "module \"" + *missing + "\" cannot be loaded";
      system->Error("セーブデータのモジュール \"%s\" を読み込めません", missing->c_str());
      return false;
    }
  }
  return true;
}

// The checks that need the game run: every row has its object, and every module and picture
// the records name can be read now.
bool CheckGameData(std::span<const TSaveRecordDesc> table,
                   std::span<const std::span<const uint8_t>> records, const TSettings* settings,
                   std::string& error) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (table[i].Kind == TSaveRecordKind::kObject && table[i].Object == nullptr) {
      error = "nothing takes record \"" + std::string(TagOf(table[i])) + "\"";
      return false;
    }
    if (!FindsGameData(table[i], records[i], settings, error)) return false;
  }
  return true;
}

bool ApplyRecord(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                 const TSaveRecordDesc& row, std::span<const uint8_t> bytes) {
  if (row.Kind == TSaveRecordKind::kBlock) {
    const size_t n = std::min(bytes.size(), row.Block.size());
    std::copy_n(bytes.begin(), n, row.Block.begin());
    std::fill(row.Block.begin() + static_cast<std::ptrdiff_t>(n), row.Block.end(), uint8_t{0});
    return true;
  }
  return row.Object != nullptr &&
         row.Object->Restore(renderer, sound, settings, bytes) == bytes.size();
}

bool FileExists(std::string_view path) {
  const auto resolved = ResolvePath(path);
  return resolved && platform::IsRegularFile(*resolved);
}

bool RenameSave(std::string_view target, std::string_view source) {
  return gSaveRename ? gSaveRename(target, source) : ReplaceFile(target, source);
}

// The whole file, read without the file-error prompt; nothing when missing or too large.
std::optional<std::vector<uint8_t>> ReadSaveFile(std::string_view path, size_t maxBytes) {
  if (!FileExists(path)) return std::nullopt;
  TFileBuffer bytes;
  if (LoadFileBounded(path, maxBytes, bytes) != TBoundedRead::kRead) return std::nullopt;
  return bytes;
}

platform::LocalTime Now() {
  static platform::SystemClock system;
  return (gSaveClock != nullptr ? gSaveClock : &system)->Now();
}

struct TSlotFileParts {
  platform::LocalTime Time;
  std::span<const uint8_t> Caption;
  std::span<const uint8_t> Thumbnail;
  uint32_t Seed = 0;
  std::span<const uint8_t> Body;
};

// The fixed head of every slot file: the date, the caption and the thumbnail's size.
bool ReadSlotHeader(BoundedReader& reader, TSlotFileParts& parts, uint32_t& thumbnailBytes) {
  parts = TSlotFileParts{};
  for (uint16_t* field :
       {&parts.Time.year, &parts.Time.month, &parts.Time.dayOfWeek, &parts.Time.day,
        &parts.Time.hour, &parts.Time.minute, &parts.Time.second, &parts.Time.millisecond}) {
    *field = reader.U16();
  }
  parts.Caption = reader.Bytes(kSlotCaptionBytes).value_or(std::span<const uint8_t>());
  thumbnailBytes = reader.U32();
  return reader.Ok() && thumbnailBytes <= kMaxThumbnailBytes;
}

// The header's fields with the thumbnail inside the file; the body is what follows.
bool SplitSlotFile(std::span<const uint8_t> file, TSlotFileParts& parts) {
  BoundedReader reader(file);
  uint32_t n = 0;
  if (!ReadSlotHeader(reader, parts, n)) return false;
  parts.Thumbnail = reader.Bytes(n).value_or(std::span<const uint8_t>());
  parts.Seed = reader.U32();
  if (!reader.Ok()) return false;
  parts.Body = reader.Rest();
  return true;
}

// A slot file's header, and its thumbnail when asked for, without its body: the menu and the
// save screen read every caption again after each save. Holds a save exactly when the whole
// file would split.
struct TSlotHead {
  std::array<uint8_t, kSlotHeaderBytes> Header{};
  std::vector<uint8_t> Thumbnail;
  TSlotFileParts Parts;

  bool Read(std::string_view path, bool withThumbnail) {
    if (!FileExists(path)) return false;
    TFileHandle handle = OpenFileForRead(path, false);
    if (!handle.IsValid()) return false;
    const bool ok = ReadFrom(handle, withThumbnail);
    CloseFile(handle);
    return ok;
  }

 private:
  bool ReadFrom(TFileHandle& handle, bool withThumbnail) {
    const auto size = handle.file.Size();
    if (!size || *size > kMaxSlotFileBytes || ReadFileChunked(Header, handle) != Header.size()) {
      return false;
    }
    BoundedReader reader(Header);
    uint32_t n = 0;
    if (!ReadSlotHeader(reader, Parts, n) || *size < kSlotHeaderBytes + n + 4) return false;
    if (withThumbnail) {
      Thumbnail.resize(n);
      if (ReadFileChunked(Thumbnail, handle) != n) return false;
      Parts.Thumbnail = Thumbnail;
    }
    return true;
  }
};

std::vector<uint8_t> Descrambled(std::span<const uint8_t> body, uint32_t seed) {
  std::vector<uint8_t> plain(body.begin(), body.end());
  DescrambleWords(plain, seed);
  return plain;
}

std::string CaptionText(std::span<const uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

uint32_t BigEndian32(std::span<const uint8_t> b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         uint32_t{b[at + 3]};
}

// Width and height from the PNG's IHDR, read before anything is decoded.
std::optional<std::pair<int, int>> PngSize(std::span<const uint8_t> png) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  const uint32_t width = BigEndian32(png, 16), height = BigEndian32(png, 20);
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(width), static_cast<int>(height));
}

bool ThumbnailFits(std::span<const uint8_t> png) {
  const auto size = PngSize(png);
  return size && size->first <= kMaxThumbnailSourceWidth &&
         size->second <= kMaxThumbnailSourceHeight;
}

// A damaged global file that could not be kept aside stays in its place, with the unlocks
// it may still hold, until the next LoadGlobalSave: no write of this run replaces it.
bool gDamagedGlobalSaveHeld = false;

// The global file as it would be written now: a new seed, then the scrambled records;
// nothing while a damaged one is held in its place.
std::optional<std::vector<uint8_t>> GlobalFileBytes() {
  if (gDamagedGlobalSaveHeld) return std::nullopt;
  std::vector<uint8_t> file(4);
  if (!WriteTaggedRecords(file, GlobalSaveTable())) return std::nullopt;
  const uint32_t seed = NextRandom();
  BoundedWriter(file).U32(seed);
  ScrambleWords(std::span<uint8_t>(file).subspan(4), seed);
  return file;
}

// The write before a load or a save: tried once. Neither needs it (the run's end writes it
// again), so a failure is told once through the file-error handler and its answer asks for
// no second try: the load or the save goes on, and the save's own file is asked about under
// its own name.
void WriteGlobalSaveTriedOnce() {
  const auto file = GlobalFileBytes();
  if (file && !TryWriteFileAtomically(kGlobalSavePath, *file)) {
    ReportFileError(kGlobalSavePath, TFileErrorKind::Write);
  }
}

// Renames the global file to the first free one of "savedata.g.bad", "savedata.g.1.bad",
// ...; the name taken, or empty when none could be. The rename goes through RenameSave, so a
// test can make it fail.
std::string KeepDamagedGlobalSave() { return KeepDamagedFile(kGlobalSavePath, RenameSave); }

void ReportTooLarge() {
  if (const TScriptSystem* system = SaveObjects().ScriptSystem) {
    system->Error("ゲームの状態が大きすぎるため、セーブできません");
  }
}

}  // namespace

std::vector<TSaveRecordDesc> SlotSaveTable() {
  const TSaveObjects& objects = SaveObjects();
  TAllText* windows = objects.Windows != nullptr ? objects.Windows : &gAllText;
  TMusicComponent* music = objects.Music != nullptr ? objects.Music : &gMusicComponent;
  return {BlockRow("GMFL", FirstFloats(objects.GameVariables, kGameVariableFloats)),
          ObjectRow("RDLS", &gBacklogRecord),
          ObjectRow(kScriptTag, objects.ScriptSystem),
          ObjectRow(kAllTextTag, windows),
          ObjectRow(kMusicTag, music),
          ObjectRow(kSceneTag, objects.Scene),
          ObjectRow(kZappingTag, &gAllZapping),
          ObjectRow(kPushStackTag, &gPushStack),
          TSaveRecordDesc{}};
}

std::vector<TSaveRecordDesc> GlobalSaveTable() {
  const TSaveObjects& objects = SaveObjects();
  return {ObjectRow(kReadMessagesTag, &gReadMessagesRecord),
          BlockRow("STVA", FirstFloats(objects.SystemVariables, kSystemVariableFloats)),
          TSaveRecordDesc{}};
}

bool WriteTaggedRecords(std::vector<uint8_t>& body, std::span<const TSaveRecordDesc> table) {
  const size_t start = body.size();
  size_t total = start;
  for (const TSaveRecordDesc& row : table) {
    if (row.Kind == TSaveRecordKind::kEnd) break;
    total += kRecordHead + RecordLength(row);
    if (total > kMaxBodyBytes) return false;
  }
  body.resize(total);
  BoundedWriter writer(std::span<uint8_t>(body).subspan(start));
  for (const TSaveRecordDesc& row : table) {
    if (row.Kind == TSaveRecordKind::kEnd) break;
    const size_t length = RecordLength(row);
    writer.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(row.Tag), 4));
    writer.U32(static_cast<uint32_t>(length));
    const auto out = writer.Reserve(length);
    const bool written = row.Kind == TSaveRecordKind::kBlock
                             ? (std::copy(row.Block.begin(), row.Block.end(), out.begin()), true)
                             : length == 0 || row.Object->Dump(out) == length;
    if (!writer.Ok() || !written) {
      body.resize(start);
      return false;
    }
  }
  return true;
}

bool RecordReadsWithoutGameData(std::string_view tag, std::span<const uint8_t> dump) {
  if (tag == kBacklogTag) return CheckBacklogDump(dump) == dump.size() && !dump.empty();
  if (tag == kReadMessagesTag) return CheckReadMessagesDump(dump) == dump.size() && !dump.empty();
  if (tag == kScriptTag) {
    const auto parsed = ParsedScriptDump(dump);
    return parsed && parsed->Bytes == dump.size();
  }
  if (tag == kAllTextTag) return ReadsWhole<TAllText>(dump);
  if (tag == kMusicTag) {
    return MeasuresWhole(TMusicComponent::MeasureDump(dump, SaveShape().MusicObjects), dump);
  }
  if (tag == kSceneTag) return MeasuresWhole(TGraphicComponent::MeasureDump(dump), dump);
  if (tag == kZappingTag) return ReadsWhole<TAllZapping>(dump);
  if (tag == kPushStackTag) return ReadsWhole<TPushObject>(dump);
  return false;
}

bool ReadTaggedRecords(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                       std::span<const uint8_t> body, std::span<const TSaveRecordDesc> table) {
  std::vector<std::span<const uint8_t>> records;
  std::string error;
  if (body.empty() || !SplitRecords(body, table, records, error) ||
      !CheckRecords(table, records, error) || !CheckGameData(table, records, settings, error)) {
    return false;
  }
  std::vector<uint8_t> before;
  if (!WriteTaggedRecords(before, table)) return false;
  // The music is restored last: putting it back would start it anew, so a record that fails
  // leaves what plays untouched.
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_partition(order.begin(), order.end(),
                        [&table](size_t i) { return TagOf(table[i]) != kMusicTag; });
  for (size_t k = 0; k < order.size(); ++k) {
    if (ApplyRecord(renderer, sound, settings, table[order[k]], records[order[k]])) continue;
    std::vector<std::span<const uint8_t>> previous;
    SplitRecords(before, table, previous, error);
    for (size_t j = 0; j <= k; ++j) {
      const size_t i = order[j];
      if (i < previous.size()) ApplyRecord(renderer, sound, settings, table[i], previous[i]);
    }
    return false;
  }
  return true;
}

void AllocSnapshotBuffer() {
  gSnapshot = TSnapshot{};
  gSnapshot.Body.reserve(kSnapshotCapacity);
}

void FreeSnapshotBuffer() { gSnapshot = TSnapshot{}; }

void DropSavePoint() {
  gSnapshot.Body.clear();
  gSnapshot.Caption.clear();
}

std::span<const uint8_t> SnapshotBody() { return gSnapshot.Body; }
const std::string& SaveCaption() { return gSnapshot.Caption; }

void TakeSaveSnapshot(const TScriptSystem* scriptSystem) {
  gSnapshot.Caption = scriptSystem != nullptr ? scriptSystem->Caption().value_or("") : "";
  gSnapshot.Body.clear();
  if (!WriteTaggedRecords(gSnapshot.Body, SlotSaveTable())) ReportTooLarge();
}

bool RestoreSnapshot(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                     std::span<const uint8_t> body) {
  if (!ReadTaggedRecords(renderer, sound, settings, body, SlotSaveTable())) return false;
  gSnapshot.Body.assign(body.begin(), body.end());
  return true;
}

bool CanSave() { return !gSnapshot.Body.empty() && IsSavingAllowed(); }

void ResetSaveFiles() {
  gSnapshot = TSnapshot{};
  gSaveClock = nullptr;
  gSaveRename = {};
  gDamagedGlobalSaveHeld = false;
}

void SetSaveClock(platform::Clock* clock) { gSaveClock = clock; }

std::string SlotFilePath(int fileNumber) {
  char path[32];
  std::snprintf(path, sizeof path, "savedata/savedata.%03d", fileNumber);
  return path;
}

bool IsSaveFileName(std::string_view name) {
  const std::string lower = duzaz::LowerCaseNarrow(name);
  constexpr std::string_view kStem = "savedata.";
  std::string_view rest(lower);
  if (!rest.starts_with(kStem)) return false;
  rest.remove_prefix(kStem.size());
  if (rest == "g") return true;
  if (rest.ends_with(".new")) rest.remove_suffix(4);
  return rest.size() == 3 &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RenderSaveThumbnail(TOstrel& renderer) {
  renderer.ComposeNow();
  renderer.CaptureScreen(kScreenCaptureSlot, false);
  renderer.BeginCues(true);
  if (TGraphicComponent* scene = SaveObjects().Scene) scene->Draw(renderer, 0, 0, nullptr, true);
  renderer.ComposeNow();
  renderer.CaptureScreen(kThumbnailSourceSlot, false);
  renderer.BeginCues(true);
  renderer.AddImage(0, 0, kScreenCaptureSlot, 1.0f, 0, 0);
}

bool SaveGame(TOstrel& renderer, int first, int count, bool force) {
  RenderSaveThumbnail(renderer);
  TImage image;
  renderer.ExportSlot(kThumbnailSourceSlot, image);
  return WriteSlotRotating(image, first, count, force);
}

bool QuickSave(TOstrel& renderer) {
  return SaveGame(renderer, kQuickSaveBase, kQuickSaveCount, false);
}

bool WriteSlotRotating(const TImage& image, int first, int count, bool force) {
  if ((!force && !CanSave()) || gSnapshot.Body.empty()) return false;
  const std::string target = SlotFilePath(first + 1);
  try {
    WriteGlobalSaveTriedOnce();
  } catch (const TFileError&) {
    // The player ended the program over the global file: the save's own file is not written
    // either, and the handler hears of it under its own name as a write given up.
    ReportFileError(target, TFileErrorKind::Write);
    throw;
  }
  if (count <= 1) return WriteSlotFile(image, target);
  const std::string staging = target + ".new";
  // Asked about under the slot's name: the staging name is no file the player knows.
  if (!WriteSlotFileShownAs(image, staging, target)) return false;
  for (int k = count - 1; k >= 1; --k) {
    RenameSave(SlotFilePath(first + k + 1), SlotFilePath(first + k));
  }
  while (!RenameSave(target, staging)) {
    if (!ReportFileError(target, TFileErrorKind::Write)) return false;
  }
  return true;
}

void SetSaveRename(TSaveRename rename) { gSaveRename = std::move(rename); }

bool FinishQuickSaveRotation() {
  constexpr int newest = kQuickSaveBase + 1, oldest = kQuickSaveBase + kQuickSaveCount;
  const std::string staging = SlotFilePath(newest) + ".new";
  if (!FileExists(staging)) return false;
  std::vector<int> kept;
  for (int file = newest; file <= oldest; ++file) {
    if (FileExists(SlotFilePath(file))) kept.push_back(file);
  }
  // The i-th kept file goes to newest + 1 + i. The moves up run oldest first and the moves
  // down newest first, so no move lands on a file still to move, and a start cut short here
  // finishes at the next one; one that would go past the oldest is replaced by the one
  // before it.
  const auto place = [&kept](size_t i) {
    const int to = newest + 1 + static_cast<int>(i);
    if (to <= oldest) RenameSave(SlotFilePath(to), SlotFilePath(kept[i]));
  };
  for (size_t i = kept.size(); i-- > 0;) {
    if (newest + 1 + static_cast<int>(i) > kept[i]) place(i);
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    if (newest + 1 + static_cast<int>(i) < kept[i]) place(i);
  }
  return RenameSave(SlotFilePath(newest), staging);
}

std::array<uint8_t, kSlotCaptionBytes> CaptionField(std::string_view caption) {
  std::array<uint8_t, kSlotCaptionBytes> field{};
  size_t at = 0;
  size_t characters = 0;
  for (size_t i = 0; i < caption.size() && characters < kSlotCaptionCharacters; ++characters) {
    const auto lead = static_cast<uint8_t>(caption[i]);
    if (lead == 0) break;
    const size_t width = IsLeadByte(lead) ? 2 : 1;
    if (i + width > caption.size() || (width == 2 && caption[i + 1] == 0)) break;
    std::memcpy(field.data() + at, caption.data() + i, width);
    at += width;
    i += width;
  }
  return field;
}

std::vector<uint8_t> BuildSlotFile(const TImage& image, const platform::LocalTime& time,
                                   std::string_view caption, uint32_t seed,
                                   std::span<const uint8_t> body) {
  std::vector<uint8_t> png;
  if (image.GetWidth() > 0 && image.GetHeight() > 0) {
    TImage thumbnail(image);
    if (thumbnail.Resize(kThumbnailWidth, kThumbnailHeight)) {
      png.resize(thumbnail.GetPngSizeBound(false));
      png.resize(thumbnail.WritePng(png, false));
    }
  }
  std::vector<uint8_t> file(kSlotHeaderBytes + png.size() + 4 + body.size());
  BoundedWriter writer(file);
  for (uint16_t field : {time.year, time.month, time.dayOfWeek, time.day, time.hour, time.minute,
                         time.second, time.millisecond}) {
    writer.U16(field);
  }
  writer.Bytes(CaptionField(caption));
  writer.U32(static_cast<uint32_t>(png.size()));
  writer.Bytes(png);
  writer.U32(seed);
  const auto scrambled = writer.Reserve(body.size());
  std::copy(body.begin(), body.end(), scrambled.begin());
  ScrambleWords(scrambled, seed);
  return file;
}

bool WriteSlotFile(const TImage& image, std::string_view path) {
  return WriteSlotFileShownAs(image, path, path);
}

bool WriteSlotFileShownAs(const TImage& image, std::string_view path, std::string_view shownAs) {
  const auto file = BuildSlotFile(image, Now(), gSnapshot.Caption, NextRandom(), gSnapshot.Body);
  return WriteFileAtomically(path, file, shownAs);
}

bool LoadSlot(TOstrel& renderer, TSoundManager& sound, TSettings& settings, int slot) {
  WriteGlobalSaveTriedOnce();
  const std::string path = SlotFilePath(slot + 1);
  return FileExists(path) && ReadSlotFile(&renderer, &sound, &settings, path);
}

bool ReadSlotFile(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                  std::string_view path) {
  const auto file = ReadSaveFile(path, kMaxSlotFileBytes);
  if (!file) return false;
  TSlotFileParts parts;
  if (!SplitSlotFile(*file, parts) || parts.Body.empty() || parts.Body.size() > kMaxBodyBytes) {
    return false;
  }
  const auto body = Descrambled(parts.Body, parts.Seed);
  return RestoreSnapshot(renderer, sound, settings, body);
}

bool LoadGlobalSave(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                    std::string* keptAs) {
  if (keptAs != nullptr) keptAs->clear();
  gDamagedGlobalSaveHeld = false;
  if (!FileExists(kGlobalSavePath)) return false;
  const auto file = ReadSaveFile(kGlobalSavePath, kMaxGlobalFileBytes);
  if (file && file->size() > 4) {
    BoundedReader reader(*file);
    const uint32_t seed = reader.U32();
    const auto body = Descrambled(reader.Rest(), seed);
    if (ReadTaggedRecords(&renderer, &sound, &settings, body, GlobalSaveTable())) return true;
  }
  // Kept aside, so the unlocks it may still hold are never overwritten by an empty state.
  const std::string kept = KeepDamagedGlobalSave();
  gDamagedGlobalSaveHeld = kept.empty();
  if (keptAs != nullptr) *keptAs = kept;
  return false;
}

bool DamagedGlobalSaveHeld() { return gDamagedGlobalSaveHeld; }

bool WriteGlobalSave() {
  const auto file = GlobalFileBytes();
  return file && WriteFileAtomically(kGlobalSavePath, *file);
}

std::string GetSlotCaption(int base, int index, uint8_t* hasData, bool withNumber, bool withDate,
                           TImage* thumbnail) {
  TSlotHead head;
  const bool present = head.Read(SlotFilePath(base + index + 1), thumbnail != nullptr);
  const TSlotFileParts& parts = head.Parts;
  if (hasData != nullptr) *hasData = present ? 1 : 0;
  char text[160];
  if (!present) {
    if (withNumber) {
      std::snprintf(text, sizeof text, "%02d: - no data -", index + 1);
      return text;
    }
    return "- no data -";
  }
  const std::string caption = CaptionText(parts.Caption);
  const platform::LocalTime& t = parts.Time;
  if (withNumber && withDate) {
    std::snprintf(text, sizeof text, "%02d: %04d/%02d/%02d %02d:%02d:%02d - ", index + 1, t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
  } else if (withNumber) {
    std::snprintf(text, sizeof text, "%02d: ", index + 1);
  } else if (withDate) {
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d - ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
  } else {
    text[0] = 0;
  }
  if (thumbnail != nullptr && !parts.Thumbnail.empty() && ThumbnailFits(parts.Thumbnail)) {
    thumbnail->LoadPng(parts.Thumbnail);
  }
  return text + caption;
}

std::optional<TSaveFileInfo> InspectSaveFile(std::span<const uint8_t> file, bool global) {
  TSaveFileInfo info;
  info.Global = global;
  std::span<const uint8_t> scrambled;
  if (global) {
    if (file.size() < 4) return std::nullopt;
    info.Seed = BoundedReader(file).U32();
    scrambled = file.subspan(4);
  } else {
    TSlotFileParts parts;
    if (!SplitSlotFile(file, parts)) return std::nullopt;
    info.Time = parts.Time;
    info.Caption = CaptionText(parts.Caption);
    info.ThumbnailBytes = static_cast<uint32_t>(parts.Thumbnail.size());
    if (const auto size = PngSize(parts.Thumbnail)) {
      info.ThumbnailWidth = size->first;
      info.ThumbnailHeight = size->second;
    } else if (!parts.Thumbnail.empty()) {
      info.Error = "the thumbnail is no PNG file";
    }
    info.Seed = parts.Seed;
    scrambled = parts.Body;
  }
  info.BodyBytes = scrambled.size();
  if (scrambled.empty() || scrambled.size() > kMaxBodyBytes) {
    if (info.Error.empty())
      info.Error = scrambled.empty() ? "the body is empty" : "the body is too large";
    return info;
  }
  const auto body = Descrambled(scrambled, info.Seed);
  const auto table = global ? GlobalSaveTable() : SlotSaveTable();
  std::vector<std::span<const uint8_t>> records;
  std::string error;
  const bool split = SplitRecords(body, table, records, error);
  for (size_t i = 0; i < records.size(); ++i) {
    const bool reads = RowReadsWithoutGameData(table[i], records[i]);
    info.Records.push_back(
        {std::string(TagOf(table[i])), static_cast<uint32_t>(records[i].size()), reads,
         reads ? LeftToLoad(TagOf(table[i]), records[i]) : std::vector<std::string>{}});
    if (split && !reads && error.empty()) error = DoesNotReadError(table[i]);
  }
  if (info.Error.empty()) info.Error = error;
  return info;
}
