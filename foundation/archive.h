// .pk archives: opened once, their unscrambled index kept in memory, entries read on demand,
// with loose files under "patch/" taking precedence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_access.h"

// Where an entry's bytes lie inside its archive file.
struct TArchiveEntryLocation {
  int64_t offset = 0;  // from the start of the file
  uint32_t size = 0;
};

// One open archive: its upper-cased program path and its index.
class TArchive {
 public:
  // Reads and checks the archive's index; a missing or damaged file fails and leaves the
  // archive empty. With prompt set, a missing file goes to the error handler first, and a
  // damaged one is asked about under the archive's name, read again while the answer is OK.
  bool Open(std::string_view path, bool prompt);
  std::optional<TArchiveEntryLocation> FindEntry(std::string_view name) const;

  const std::string& Path() const { return path_; }
  // Which opening of the process this is, counted from 1: an archive closed and opened
  // again (the player may have put another file in its place) has a new one.
  uint64_t Opening() const { return opening_; }
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  // Entry i's name (CP932) in index order; nothing past the end.
  std::optional<std::string_view> EntryName(int index) const;
  // Where entry i lies, in index order (whether or not its name finds it); nothing past the
  // end.
  std::optional<TArchiveEntryLocation> EntryLocation(int index) const;

 private:
  struct Entry {
    uint32_t nameOffset;
    uint32_t dataOffset;
    uint32_t size;
  };

  enum class IndexRead { kRead, kNoFile, kDamaged };

  IndexRead ReadIndexFromFile(std::string_view path, bool prompt);
  bool ReadIndex(TFileHandle& file);
  void Clear();

  std::string path_;
  uint64_t opening_ = 0;
  int64_t dataBase_ = 0;
  bool upperCaseNames_ = false;
  std::vector<Entry> entries_;
  std::vector<uint8_t> names_;
};

// The open archive list: an archive is opened on first use and stays until shut-down.
bool OpenArchive(std::string_view path, bool prompt);
// The open archive of that path (in any letter case), or null.
const TArchive* FindOpenArchive(std::string_view path);
void CloseArchive(std::string_view path);
void CloseAllArchives();

// The entry's place inside the archive file, for callers that stream it themselves. With
// prompt set, a missing or damaged archive and a missing entry are asked about first.
std::optional<TArchiveEntryLocation> FindArchiveEntry(std::string_view archive,
                                                      std::string_view entry, bool prompt);
// The entry's bytes: the loose file "patch/<archive without extension>/<entry>" when it
// exists, else the archive's entry; nothing when it is missing or empty. With prompt set,
// a missing or damaged archive and a missing entry are asked about first, and an entry the
// file no longer holds whole makes the archive damaged.
std::optional<TFileBuffer> ReadArchiveEntry(std::string_view archive, std::string_view entry,
                                            bool prompt);
int GetArchiveEntryCount(std::string_view archive);
// The open archive's TArchive::Opening; 0 when it is not open.
uint64_t GetArchiveOpening(std::string_view archive);
std::optional<std::string> GetArchiveEntryName(std::string_view archive, int index);

// Rewrites an archive and entry pair in place: "\" to "/", "archive:entry" split, the
// entry's extension replaced by the given one, and the archive given ".pk".
void NormaliseArchiveName(std::string& archive, std::string& entry, std::string_view extension);
