// The file service: POSIX files, folders and atomic renames behind small RAII types.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class SeekOrigin { kStart, kCurrent, kEnd };

// One open file. Paths at this boundary are native (UTF-8) file-system paths. A default
// File is closed; every operation on a closed file fails.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // An existing regular file, for reading.
  static File OpenForRead(const std::string& path);
  // A new or truncated file, for writing.
  static File CreateForWrite(const std::string& path);
  // A file that did not exist before, for writing; closed when the path is taken.
  static File CreateNew(const std::string& path);

  bool IsOpen() const { return fd_ >= 0; }
  // Up to into.size() bytes from the file pointer: the bytes read, 0 at the end, -1 when
  // the read call failed.
  int64_t Read(std::span<uint8_t> into);
  // Up to into.size() bytes from `offset`, leaving the file pointer alone, so that several
  // threads may read one file: the bytes read (fewer only at the end of the file), -1 when
  // the read call failed before anything was read.
  int64_t ReadAt(uint64_t offset, std::span<uint8_t> into) const;
  // Bytes written, or -1 when the write call failed.
  int64_t Write(std::span<const uint8_t> from);
  std::optional<uint64_t> Size() const;
  // The new position from the start.
  std::optional<uint64_t> Seek(int64_t distance, SeekOrigin origin);
  // Flushes written bytes to the medium.
  bool Sync();
  void Close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct FolderEntry {
  std::string name;  // as the file system spells it (UTF-8 in practice)
  bool isFolder = false;
};

bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);
bool PathExists(const std::string& path);
// True when the folder exists afterwards (created now or already there).
bool CreateFolder(const std::string& path);
// The entries of a folder without "." and ".."; nothing when it cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);
// Only the names of a folder's entries, without "." and ".." (no entry is looked at);
// nothing when it cannot be read.
std::optional<std::vector<std::string>> ListFolderNames(const std::string& path);
// When the file or folder last changed (a folder changes when an entry is added, removed
// or renamed), in nanoseconds; nothing when it cannot be told.
std::optional<int64_t> ModificationTime(const std::string& path);
// Renames over an existing target in one step: readers see the old file or the new one.
bool RenameOver(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Flushes the folder's entries (a rename into it) to the medium.
bool SyncFolder(const std::string& path);
// Makes a write that would take a file past the process's file-size limit (RLIMIT_FSIZE)
// fail (EFBIG) as a write to a full disk does, where the kernel would end the process
// (SIGXFSZ) in the middle of it. Process-wide: the program calls it once, at its start.
void FailWritesPastTheFileSizeLimit();
// The folder of the running executable, or empty when it cannot be told.
std::string ExecutableFolder();
std::string CurrentFolder();

}  // namespace platform
