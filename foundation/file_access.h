// Opening, reading and writing game and save files through program paths, with the file
// layer's error handler deciding what happens when a file cannot be opened or read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// Whole files and entries come back with their length.
using TFileBuffer = std::vector<uint8_t>;

// An open file of the file layer and the name its errors are reported under.
struct TFileHandle {
  platform::File file;
  std::string name;

  bool IsValid() const { return file.IsOpen(); }
};

// An existing file for reading. When it cannot be opened and prompt is set, the handler is
// asked with the path: true tries again, false gives an invalid handle.
TFileHandle OpenFileForRead(std::string_view path, bool prompt);
// A new or truncated file for writing. When it cannot be created and report is set, the
// handler is asked with the path whether to try again; otherwise an invalid handle.
TFileHandle CreateFileForWrite(std::string_view path, bool report);
// Reads up to buffer.size() bytes in pieces of at most 1 MiB; the bytes read. A failing
// read is retried only when the handler asks for it.
size_t ReadFileChunked(std::span<uint8_t> buffer, TFileHandle& handle);
// The whole file from its start; nothing for an invalid handle.
std::optional<TFileBuffer> ReadWholeFile(TFileHandle& handle);
// Open, read whole, close; when the open fails with prompt set, the handler is told once more.
std::optional<TFileBuffer> LoadFile(std::string_view path, bool prompt);
// The file's size; for an invalid handle the handler hears "get file size error" and 0 is
// the result.
uint64_t GetFileSizeChecked(TFileHandle& handle);
// The new position from the start; 0 for an invalid handle.
uint64_t SeekFile(TFileHandle& handle, int64_t distance, platform::SeekOrigin origin);
// All the bytes or as many as could be written; for an invalid handle the handler hears
// "write error" and 0 is the result.
size_t WriteFileRetry(TFileHandle& handle, std::span<const uint8_t> data);
void CloseFile(TFileHandle& handle);

// Renames source over target in one step. When source is missing nothing changes and the
// result is false: the old target is kept.
bool ReplaceFile(std::string_view target, std::string_view source);
// Writes a temporary file of its own beside path ("<path>.<n>.tmp", n ten lower-case hex
// digits, made only when the name is free, so writers at once never share one), flushes
// it, renames it over path and flushes the folder, so a crash or a full disk leaves either
// the old file or the new one, never a truncated one. Every failure, a save folder that
// cannot be made included, asks the handler with path whether to try again; false once it
// gives up.
bool WriteFileAtomically(std::string_view path, std::span<const uint8_t> data);
// The same, with every failure asked about under shownAs: the name the player knows the file
// by, where path is only the name it is staged under.
bool WriteFileAtomically(std::string_view path, std::span<const uint8_t> data,
                         std::string_view shownAs);
// One try of WriteFileAtomically, without asking the handler: false when it failed, with
// the old file kept.
bool TryWriteFileAtomically(std::string_view path, std::span<const uint8_t> data);
// Renames the damaged file at path to the first free one of "<path>.bad", "<path>.1.bad",
// "<path>.2.bad", ..., so no earlier kept copy is ever replaced: only one copy of the
// program writes the save folder, so a name found free stays free until the rename. The
// program path taken, or empty when none could be. The rename is ReplaceFile unless the
// caller gives its own (a test's stand-in that fails).
using TFileRename = bool (*)(std::string_view target, std::string_view source);
std::string KeepDamagedFile(std::string_view path, TFileRename rename = ReplaceFile);

// What a bounded read of a whole file found.
enum class TBoundedRead : uint8_t { kRead, kMissing, kUnreadable, kTooLarge };
// The whole file into bytes when it holds at most maxBytes, without asking the handler
// about an open that fails: missing, there but not a file that opens (a folder, a FIFO,
// another user's) or not read whole, or larger than the limit (nothing of it is read then).
TBoundedRead LoadFileBounded(std::string_view path, size_t maxBytes, TFileBuffer& bytes);

// Removes from the native folder the temporaries that writes cut short (a crash, a kill)
// left beside the files `owned` accepts by name; every other entry stays. Only for a folder
// no running writer uses. The number removed.
int RemoveAbandonedTemporaries(const std::string& nativeFolder,
                               const std::function<bool(std::string_view file)>& owned);

// Entries of the folder whose names do not begin with ".", files and folders.
int CountFolderEntries(std::string_view folder);
// The CP932 names of up to max files of the folder (folders skipped), sorted by bytes;
// names that have no CP932 form are left out.
std::vector<std::string> ListFolderFiles(std::string_view folder, size_t max);
