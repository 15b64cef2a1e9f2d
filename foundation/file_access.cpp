// File access with the error handler's retry rules.
#include "foundation/file_access.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "foundation/errors.h"
#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"

namespace {

constexpr size_t kPieceBytes = 0x100000;
// The hex digits of a temporary's number: ".%010llx.tmp" after the file's name.
constexpr size_t kTemporaryDigits = 10;

// Shows the busy cursor for as long as it lives.
class BusyCursor {
 public:
  BusyCursor() {
    if (GetBusyCursorHooks().busy) GetBusyCursorHooks().busy();
  }
  ~BusyCursor() {
    if (GetBusyCursorHooks().arrow) GetBusyCursorHooks().arrow();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

size_t ReadPieces(std::span<uint8_t> buffer, TFileHandle& handle) {
  size_t total = 0;
  while (total < buffer.size()) {
    const size_t piece = std::min(kPieceBytes, buffer.size() - total);
    const int64_t got = handle.file.Read(buffer.subspan(total, piece));
    if (got < 0) {
      if (ReportFileError(handle.name, TFileErrorKind::Unreadable)) {
        continue;
      }
      break;
    }
    if (got == 0) {
      break;
    }
    total += static_cast<size_t>(got);
    std::this_thread::yield();
  }
  return total;
}

// A read of the path that failed: of a file that is not there, or of one that is there but
// does not open (a folder or a FIFO in its place, another user's file).
TFileErrorKind ReadFailureKind(std::string_view path) {
  const auto resolved = ResolvePath(path);
  return resolved && platform::PathExists(*resolved) ? TFileErrorKind::Unreadable
                                                     : TFileErrorKind::Read;
}

// Opens the resolved path until it works or, when asking is allowed, until the handler
// gives up; an invalid handle then. A read is asked about in the words for what is at the
// path.
template <typename Open>
TFileHandle OpenWithRetry(std::string_view path, bool ask, TFileErrorKind kind, Open open) {
  TFileHandle handle;
  handle.name = std::string(path);
  for (;;) {
    if (auto resolved = ResolvePath(path)) {
      handle.file = open(*resolved);
      if (handle.IsValid()) {
        return handle;
      }
    }
    if (!ask ||
        !ReportFileError(path, kind == TFileErrorKind::Write ? kind : ReadFailureKind(path))) {
      return handle;
    }
  }
}

// A temporary file beside the target that no other writer uses: "<target>.<n>.tmp", made
// only when the name is free. An empty name and a closed file when none could be made.
std::pair<std::string, platform::File> CreateTemporaryBeside(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  const auto now =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint64_t n = (now ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull)) &
                       ((uint64_t{1} << (4 * kTemporaryDigits)) - 1);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%0*llx.tmp", static_cast<int>(kTemporaryDigits),
                  static_cast<unsigned long long>(n));
    std::string temporary = target + suffix;
    platform::File file = platform::File::CreateNew(temporary);
    if (file.IsOpen()) {
      return {std::move(temporary), std::move(file)};
    }
    if (platform::PathExists(temporary)) {
      continue;  // taken by another writer: try another name
    }
    break;  // the folder takes no new file
  }
  return {std::string(), platform::File()};
}

// One try of WriteFileAtomically.
bool WriteThroughTemporary(std::string_view path, std::span<const uint8_t> data) {
  std::optional<std::string> target;
  try {
    target = ResolvePath(path);
  } catch (const UnableToCreateDirectory&) {
    return false;  // the save folder went away and cannot be made again
  }
  if (!target) {
    return false;
  }
  const std::string folder = FolderOf(*target);
  ForgetFolderListing(folder);
  auto [temporary, file] = CreateTemporaryBeside(*target);
  const bool written =
      file.IsOpen() && file.Write(data) == static_cast<int64_t>(data.size()) && file.Sync();
  file.Close();
  if (!written || !platform::RenameOver(temporary, *target)) {
    if (!temporary.empty()) {
      platform::RemoveFile(temporary);
    }
    return false;
  }
  // The rename itself reaches the medium only with the folder's entries.
  platform::SyncFolder(folder);
  return true;
}

// The file a temporary of CreateTemporaryBeside stands for: the name without its
// ".<n>.tmp"; nothing when the name has not that form.
std::optional<std::string_view> TemporaryTarget(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr size_t kTail = 1 + kTemporaryDigits + kEnd.size();
  if (name.size() <= kTail || !name.ends_with(kEnd) || name[name.size() - kTail] != '.') {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(name.size() - kTail + 1, kTemporaryDigits);
  const bool hex = std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  if (!hex) {
    return std::nullopt;
  }
  return name.substr(0, name.size() - kTail);
}

}  // namespace

TFileHandle OpenFileForRead(std::string_view path, bool prompt) {
  return OpenWithRetry(path, prompt, TFileErrorKind::Read, platform::File::OpenForRead);
}

TFileHandle CreateFileForWrite(std::string_view path, bool report) {
  return OpenWithRetry(path, report, TFileErrorKind::Write, [](const std::string& native) {
    ForgetFolderListing(FolderOf(native));
    return platform::File::CreateForWrite(native);
  });
}

size_t ReadFileChunked(std::span<uint8_t> buffer, TFileHandle& handle) {
  if (!handle.IsValid()) {
    return 0;
  }
  BusyCursor busy;
  return ReadPieces(buffer, handle);
}

std::optional<TFileBuffer> ReadWholeFile(TFileHandle& handle) {
  if (!handle.IsValid()) {
    return std::nullopt;
  }
  const uint64_t size = GetFileSizeChecked(handle);
  TFileBuffer bytes(static_cast<size_t>(size));
  handle.file.Seek(0, platform::SeekOrigin::kStart);
  BusyCursor busy;
  // A file that shrank while being read gives what it still had.
  bytes.resize(ReadPieces(bytes, handle));
  return bytes;
}

std::optional<TFileBuffer> LoadFile(std::string_view path, bool prompt) {
  TFileHandle handle = OpenFileForRead(path, prompt);
  if (!handle.IsValid()) {
    if (prompt) {
      ReportFileError(path, ReadFailureKind(path));
    }
    return std::nullopt;
  }
  return ReadWholeFile(handle);
}

uint64_t GetFileSizeChecked(TFileHandle& handle) {
  const auto size = handle.file.Size();
  if (!size) {
    ReportFileError("get file size error", TFileErrorKind::Unreadable);
    return 0;
  }
  return *size;
}

uint64_t SeekFile(TFileHandle& handle, int64_t distance, platform::SeekOrigin origin) {
  return handle.file.Seek(distance, origin).value_or(0);
}

size_t WriteFileRetry(TFileHandle& handle, std::span<const uint8_t> data) {
  if (!handle.IsValid()) {
    ReportFileError("write error", TFileErrorKind::Write);
    return 0;
  }
  size_t total = 0;
  while (total < data.size()) {
    const int64_t put = handle.file.Write(data.subspan(total));
    if (put > 0) {
      total += static_cast<size_t>(put);
      continue;
    }
    // No progress: the disk is full or the file went away; retrying blindly would spin.
    if (!ReportFileError(handle.name, TFileErrorKind::Write)) {
      break;
    }
    std::this_thread::yield();
  }
  return total;
}

void CloseFile(TFileHandle& handle) { handle.file.Close(); }

bool ReplaceFile(std::string_view target, std::string_view source) {
  std::optional<std::string> to, from;
  try {
    to = ResolvePath(target);
    from = ResolvePath(source);
  } catch (const UnableToCreateDirectory&) {
    return false;  // no save folder: nothing in it to move
  }
  if (!to || !from || !platform::IsRegularFile(*from)) {
    return false;
  }
  ForgetFolderListing(FolderOf(*to));
  return platform::RenameOver(*from, *to);
}

bool TryWriteFileAtomically(std::string_view path, std::span<const uint8_t> data) {
  return WriteThroughTemporary(path, data);
}

bool WriteFileAtomically(std::string_view path, std::span<const uint8_t> data) {
  return WriteFileAtomically(path, data, path);
}

bool WriteFileAtomically(std::string_view path, std::span<const uint8_t> data,
                         std::string_view shownAs) {
  while (!WriteThroughTemporary(path, data)) {
    if (!ReportFileError(shownAs, TFileErrorKind::Write)) {
      return false;
    }
  }
  return true;
}

std::string KeepDamagedFile(std::string_view path, TFileRename rename) {
  constexpr int kMostKept = 1000;
  for (int n = 0; n < kMostKept; ++n) {
    const std::string name =
        std::string(path) + (n == 0 ? std::string() : "." + std::to_string(n)) + ".bad";
    const auto native = ResolvePath(name);
    if (!native || platform::PathExists(*native)) continue;
    return rename(name, path) ? name : std::string();
  }
  return {};
}

TBoundedRead LoadFileBounded(std::string_view path, size_t maxBytes, TFileBuffer& bytes) {
  bytes.clear();
  const auto native = ResolvePath(path);
  if (!native || !platform::PathExists(*native)) return TBoundedRead::kMissing;
  TFileHandle handle = OpenFileForRead(path, false);
  const auto size = handle.IsValid() ? handle.file.Size() : std::nullopt;
  if (!size) return TBoundedRead::kUnreadable;
  if (*size > maxBytes) return TBoundedRead::kTooLarge;
  bytes.resize(static_cast<size_t>(*size));
  // A file that shrank while being read, or a read that failed part way, is not the file
  // whole: taken as it is, it would be written back cut short.
  if (ReadFileChunked(bytes, handle) != bytes.size()) {
    bytes.clear();
    return TBoundedRead::kUnreadable;
  }
  return TBoundedRead::kRead;
}

int RemoveAbandonedTemporaries(const std::string& nativeFolder,
                               const std::function<bool(std::string_view file)>& owned) {
  const auto entries = platform::ListFolder(nativeFolder);
  if (!entries) {
    return 0;
  }
  int removed = 0;
  for (const platform::FolderEntry& entry : *entries) {
    const std::optional<std::string_view> file = TemporaryTarget(entry.name);
    const std::string path = nativeFolder + "/" + entry.name;
    if (file && owned(*file) && platform::IsRegularFile(path) && platform::RemoveFile(path)) {
      ++removed;
    }
  }
  ForgetFolderListing(nativeFolder);
  return removed;
}

int CountFolderEntries(std::string_view folder) {
  const auto resolved = ResolvePath(folder);
  const auto entries = resolved ? platform::ListFolder(*resolved) : std::nullopt;
  if (!entries) {
    return 0;
  }
  return static_cast<int>(std::count_if(entries->begin(), entries->end(), [](const auto& entry) {
    return !entry.name.empty() && entry.name.front() != '.';
  }));
}

std::vector<std::string> ListFolderFiles(std::string_view folder, size_t max) {
  std::vector<std::string> names;
  const auto resolved = ResolvePath(folder);
  const auto entries = resolved ? platform::ListFolder(*resolved) : std::nullopt;
  if (!entries) {
    return names;
  }
  for (const auto& entry : *entries) {
    if (entry.isFolder) {
      continue;
    }
    if (auto narrow = duzaz::Utf8ToCp932(entry.name)) {
      names.push_back(std::move(*narrow));
    }
  }
  std::sort(names.begin(), names.end());
  if (names.size() > max) {
    names.resize(max);
  }
  return names;
}
