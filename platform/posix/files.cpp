// The file service on POSIX.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <limits>
#include <utility>

namespace platform {
namespace {

// stat follows symbolic links, so a link counts as whatever it points to. A missing or unreachable
// path is false for each kind.
bool StatIs(const std::string& path, mode_t kind) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

int Whence(SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::kStart:
      return SEEK_SET;
    case SeekOrigin::kCurrent:
      return SEEK_CUR;
    case SeekOrigin::kEnd:
      return SEEK_END;
  }
  return SEEK_SET;
}

}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() { Close(); }

File File::OpenForRead(const std::string& path) {
  // Opening a folder read-only succeeds on POSIX and opening a FIFO can block, so anything but a
  // regular file is turned away first.
  if (!StatIs(path, S_IFREG)) {
    return File();
  }
  return File(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

File File::CreateForWrite(const std::string& path) {
  // An existing file is emptied at once. The mode 0644 applies only to a newly created file and is
  // narrowed by the umask.
  return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

File File::CreateNew(const std::string& path) {
  // O_EXCL makes the existence check and the creation one step, so of two racing callers only one
  // succeeds. An existing path fails and is left untouched.
  return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

// Makes one successful read at most, so it may return fewer bytes than asked for; 0 means the end
// of the file when the span is not empty. Only an interruption by a signal is retried.
int64_t File::Read(std::span<uint8_t> into) {
  if (fd_ < 0) {
    return -1;
  }
  for (;;) {
    const ssize_t got = ::read(fd_, into.data(), into.size());
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

// Reads by pread, which leaves the position used by Read and Seek alone. It goes on until the span
// is full, the file ends or an error occurs: 100 bytes asked at offset 950 of a 1000-byte file
// return 50. Offsets beyond off_t are refused, since the cast could turn them negative.
int64_t File::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
  if (fd_ < 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return -1;
  }
  size_t done = 0;
  while (done < into.size()) {
    const uint64_t at = offset + done;
    if (at > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      break;
    }
    const ssize_t got =
        ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Bytes already read are reported in preference to the error; -1 means that none arrived.
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

// The kernel may accept only part of a write, so the rest is offered again. A failure after some
// progress returns the shorter count, so callers must compare the result with the span's size and
// not just test for -1.
int64_t File::Write(std::span<const uint8_t> from) {
  if (fd_ < 0) {
    return -1;
  }
  size_t done = 0;
  while (done < from.size()) {
    const ssize_t put = ::write(fd_, from.data() + done, from.size() - done);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    // No progress without an error would otherwise repeat this loop forever.
    if (put == 0) {
      break;
    }
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

std::optional<uint64_t> File::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(st.st_size);
}

std::optional<uint64_t> File::Seek(int64_t distance, SeekOrigin origin) {
  if (fd_ < 0) {
    return std::nullopt;
  }
  // A position past the end is allowed and does not grow the file by itself; one before the start
  // fails.
  const off_t at = ::lseek(fd_, static_cast<off_t>(distance), Whence(origin));
  if (at < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(at);
}

bool File::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Marks the file closed, so a second Close or the destructor cannot close a descriptor number
    // that has since been reused.
    fd_ = -1;
  }
}

bool IsFolder(const std::string& path) { return StatIs(path, S_IFDIR); }

bool IsRegularFile(const std::string& path) { return StatIs(path, S_IFREG); }

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool CreateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) {
    return true;
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so the kind is checked. A
  // missing parent fails; parents are not created.
  return errno == EEXIST && IsFolder(path);
}

std::optional<int64_t> ModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The seconds are widened first so
  // that the product is computed in 64 bits.
  return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Entries come in the order readdir gives them, unsorted. A link to a folder counts as a folder,
// because links go through IsFolder; a dangling link is listed as not a folder.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    // The entry's kind comes with it on most file systems; only the others cost a stat.
    const bool folder = entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK
                            ? IsFolder(path + "/" + name)
                            : entry->d_type == DT_DIR;
    entries.push_back({name, folder});
  }
  ::closedir(dir);
  return entries;
}

// Leaves out the kinds, so it costs no stat on any file system.
std::optional<std::vector<std::string>> ListFolderNames(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(std::move(name));
    }
  }
  ::closedir(dir);
  return names;
}

// rename replaces an existing target in one step, so other processes see either the old file or
// the new one. Both paths must be on the same file system.
bool RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// Syncing a file does not by itself secure its name in the folder, so after a create or RenameOver
// the folder needs its own fsync.
bool SyncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// The signal's default action ends the process; once it is ignored, the write fails with EFBIG and
// File::Write reports it. The setting holds for the whole process.
void FailWritesPastTheFileSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) {
    return {};
  }
  // readlink adds no terminating NUL, so the string is built from the returned length.
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  // The root keeps its slash: "/game" gives "/", while "/opt/app/game" gives "/opt/app".
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  // If the folder cannot be named, for instance because it was deleted, "." still works as a
  // relative path.
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

}  // namespace platform
