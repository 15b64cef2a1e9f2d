// Program-path resolution and the file layer's process-wide state.
#include "foundation/program_paths.h"

#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/archive.h"
#include "foundation/errors.h"
#include "foundation/library/cp932.h"
#include "foundation/library/string.h"
#include "platform/files.h"

namespace {

// One folder's names for the case-blind lookup, keyed by their lower-cased form, and the
// folder's modification time when they were read. A listing read soon after the folder
// changed is not settled: the file system's clock is coarse, so a change later in the
// same tick would leave the time as it was; such a listing is read again at every use.
struct FolderListing {
  std::optional<int64_t> modified;
  bool settled = false;
  bool readable = false;
  uint64_t checkedInResolve = 0;
  std::unordered_set<std::string> exact;
  std::unordered_map<std::string, std::string> byLowerCase;
};

// Longer than a tick of any file system's timestamps.
constexpr int64_t kSettledAfterNs = 50'000'000;

struct FileLayerState {
  std::string programFolder = ".";
  TFileErrorHandler errorHandler;
  TBusyCursorHooks busyHooks;
  std::vector<std::pair<std::string, std::string>> mapping;
  // Listings are kept, misses included, until the folder's modification time changes or
  // the program writes into it (ForgetFolderListing).
  std::unordered_map<std::string, FolderListing> listings;
  // Non-zero while one ResolvePath runs: its probes share one look at each folder's time.
  uint64_t resolve = 0;
  uint64_t resolveCount = 0;
};

FileLayerState& State() {
  static FileLayerState state;
  return state;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsMediumPrefix(std::string_view path) {
  return path.size() >= 2 && IsDigit(path[0]) && path[1] == ':';
}

// A path from data stays inside the program's folders: no NUL, no absolute path, no
// drive letter, no ".." component, also after a medium prefix ("3:/x").
bool StaysInside(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return false;
  }
  if (IsMediumPrefix(path)) {
    path.remove_prefix(2);
  } else if (!path.empty() && path.front() == '/') {
    return false;
  }
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    return false;
  }
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (path.substr(start, end - start) == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return true;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

// The folder's listing, read again only when its modification time is not the one it was
// read at (or cannot be told), or while it has not settled.
const FolderListing& Listing(const std::string& folder) {
  auto& listings = State().listings;
  const uint64_t resolve = State().resolve;
  auto it = listings.find(folder);
  if (it != listings.end() && resolve != 0 && it->second.checkedInResolve == resolve) {
    return it->second;
  }
  const std::optional<int64_t> modified = platform::ModificationTime(folder);
  if (it == listings.end() || !modified || !it->second.settled || it->second.modified != modified) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    FolderListing listing;
    listing.modified = modified;
    listing.settled = modified && now - *modified > kSettledAfterNs;
    if (auto names = platform::ListFolderNames(folder)) {
      listing.readable = true;
      for (std::string& name : *names) {
        // The first spelling of a name that differs only in case wins, as the listing
        // gives them.
        listing.byLowerCase.try_emplace(AsciiLowerCase(name), name);
        listing.exact.insert(std::move(name));
      }
    }
    it = listings.insert_or_assign(folder, std::move(listing)).first;
  }
  it->second.checkedInResolve = resolve;
  return it->second;
}

// Marks one ResolvePath for as long as it lives.
class ResolveScope {
 public:
  ResolveScope() { State().resolve = ++State().resolveCount; }
  ~ResolveScope() { State().resolve = 0; }
  ResolveScope(const ResolveScope&) = delete;
  ResolveScope& operator=(const ResolveScope&) = delete;
};

// How the entry is spelt in the folder: as given when it exists so, else the spelling that
// differs only in ASCII letter case; nothing when neither exists.
std::optional<std::string> SpellingInFolder(const std::string& folder, std::string_view name) {
  const std::string given(name);
  if (given == ".") {
    return given;
  }
  const FolderListing& listing = Listing(folder);
  if (!listing.readable) {
    // A folder that cannot be listed may still be passed through.
    return platform::PathExists(folder + "/" + given) ? std::optional(given) : std::nullopt;
  }
  if (listing.exact.contains(given)) {
    return given;
  }
  const auto found = listing.byLowerCase.find(AsciiLowerCase(name));
  if (found == listing.byLowerCase.end()) {
    return std::nullopt;
  }
  return found->second;
}

// A native path joined from a base and a relative path, and whether every component of it
// exists.
struct JoinedPath {
  std::string path;
  bool exists = false;
};

// base + "/" + relative, each component of relative spelt as it exists on disk when only
// its letter case differs; components past the first missing one stay as given. Folder
// listings answer (see Listing), so an existing path costs no look at its entries.
JoinedPath JoinSpelt(const std::string& base, std::string_view relative) {
  JoinedPath joined{base, true};
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = relative.find('/', start);
    const size_t end = slash == std::string_view::npos ? relative.size() : slash;
    std::string_view component = relative.substr(start, end - start);
    if (!component.empty()) {
      std::string spelt(component);
      if (joined.exists) {
        if (auto found = SpellingInFolder(joined.path, component)) {
          spelt = std::move(*found);
        } else {
          joined.exists = false;
        }
      }
      joined.path += "/";
      joined.path += spelt;
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return joined;
}

std::string JoinExisting(const std::string& base, std::string_view relative) {
  return JoinSpelt(base, relative).path;
}

// Removable medium n: the folder "cd<n>" of the program folder, else the program folder.
std::string MediumFolder(char digit) {
  const std::string& program = State().programFolder;
  const std::string named = JoinExisting(program, std::string("cd") + digit);
  return platform::IsFolder(named) ? named : program;
}

std::optional<std::string> ToNative(std::string_view cp932) { return duzaz::Cp932ToUtf8(cp932); }

std::optional<JoinedPath> JoinNativeSpelt(const std::string& base, std::string_view cp932Relative) {
  auto relative = ToNative(cp932Relative);
  if (!relative) {
    return std::nullopt;
  }
  return JoinSpelt(base, *relative);
}

std::optional<std::string> JoinNative(const std::string& base, std::string_view cp932Relative) {
  auto joined = JoinNativeSpelt(base, cp932Relative);
  return joined ? std::optional(std::move(joined->path)) : std::nullopt;
}

// What the directory mapping makes of a path: nothing when no mapping names its folder;
// else the mapped native path, or an empty one when the mapping's target would leave the
// program's folders or cannot be converted.
std::optional<std::optional<std::string>> MappedPath(std::string_view path) {
  const size_t lastSlash = path.rfind('/');
  if (lastSlash == std::string_view::npos || lastSlash == 0) {
    return std::nullopt;
  }
  const std::string directory = duzaz::UpperCaseNarrow(path.substr(0, lastSlash));
  const std::string_view fileName = path.substr(lastSlash + 1);
  for (const auto& [mapped, target] : State().mapping) {
    if (mapped != directory) {
      continue;
    }
    const std::string joined = target + "/" + std::string(fileName);
    if (!StaysInside(joined)) {
      return std::optional<std::string>();
    }
    if (IsMediumPrefix(joined)) {
      return JoinNative(MediumFolder(joined[0]), std::string_view(joined).substr(2));
    }
    return JoinNative(State().programFolder, joined);
  }
  return std::nullopt;
}

}  // namespace

std::string RemovableMediumFolder(char digit) { return MediumFolder(digit); }

std::string LocateProgramFolder() {
  const std::string beside = platform::ExecutableFolder();
  if (!beside.empty() && platform::IsFolder(beside + "/misc")) {
    return beside;
  }
  return platform::CurrentFolder();
}

void SetProgramFolder(std::string nativeFolder) {
  while (nativeFolder.size() > 1 && nativeFolder.back() == '/') {
    nativeFolder.pop_back();
  }
  State().programFolder = nativeFolder.empty() ? std::string(".") : std::move(nativeFolder);
  State().listings.clear();
}

const std::string& GetProgramFolder() { return State().programFolder; }

std::string GetSaveDataFolder() {
  const std::string folder = JoinExisting(State().programFolder, "savedata");
  if (!platform::CreateFolder(folder)) {
    throw UnableToCreateDirectory(folder);
  }
  return folder;
}

std::string GetSaveDataPath() { return GetSaveDataFolder(); }

std::string GetSettingsFilePath() { return JoinExisting(GetSaveDataFolder(), "menu.inf"); }

bool CreateFolder(const std::string& nativeFolder) {
  const size_t slash = nativeFolder.rfind('/');
  if (slash != std::string::npos) {
    ForgetFolderListing(nativeFolder.substr(0, slash));
  }
  return platform::CreateFolder(nativeFolder);
}

bool MapSaveDataPath(std::string& out, std::string_view path) {
  const std::string lowered = duzaz::LowerCaseNarrow(path);
  const size_t slash = lowered.find('/');
  if (lowered.rfind("savedata", 0) != 0 || slash == std::string::npos || slash < 1) {
    return false;
  }
  auto joined = JoinNative(GetSaveDataFolder(), std::string_view(lowered).substr(slash + 1));
  if (!joined) {
    return false;
  }
  out = std::move(*joined);
  return true;
}

bool StaysInsideProgramFolder(std::string_view path) {
  return StaysInside(duzaz::ForwardSlashesNarrow(path));
}

std::optional<std::string> FindPatchFile(std::string_view path) {
  const std::string normal = duzaz::ForwardSlashesNarrow(path);
  if (!StaysInside(normal)) {
    return std::nullopt;
  }
  // Almost every file has no patch: the listings tell so without a look at the path.
  auto candidate = JoinNativeSpelt(State().programFolder, "patch/" + normal);
  if (candidate && candidate->exists && platform::IsRegularFile(candidate->path)) {
    return std::move(candidate->path);
  }
  return std::nullopt;
}

std::optional<std::string> ResolvePath(std::string_view givenPath) {
  const ResolveScope scope;
  bool useMapping = true;
  if (!givenPath.empty() && givenPath.front() == '!') {
    givenPath.remove_prefix(1);
    useMapping = false;
  }
  const std::string path = duzaz::ForwardSlashesNarrow(givenPath);
  if (!StaysInside(path)) {
    return std::nullopt;
  }
  std::string saved;
  if (MapSaveDataPath(saved, path)) {
    return saved;
  }
  if (auto patched = FindPatchFile(path)) {
    return patched;
  }
  if (useMapping) {
    if (auto mapped = MappedPath(path)) {
      return *mapped;
    }
  }
  if (IsMediumPrefix(path)) {
    return JoinNative(MediumFolder(path[0]), std::string_view(path).substr(2));
  }
  return JoinNative(State().programFolder, path);
}

void SetDirectoryMapping(std::vector<std::pair<std::string, std::string>> table) {
  State().mapping = std::move(table);
}

TFileErrorHandler SetFileErrorHandler(TFileErrorHandler handler) {
  return std::exchange(State().errorHandler, std::move(handler));
}

bool ReportFileError(std::string_view name, TFileErrorKind kind) {
  const auto& handler = State().errorHandler;
  return handler ? handler(name, kind) : false;
}

void SetBusyCursorHooks(TBusyCursorHooks hooks) { State().busyHooks = std::move(hooks); }

const TBusyCursorHooks& GetBusyCursorHooks() { return State().busyHooks; }

void ForgetFolderListing(const std::string& nativeFolder) { State().listings.erase(nativeFolder); }

void ShutdownFileSystem() {
  State().mapping.clear();
  State().listings.clear();
  CloseAllArchives();
}

void ResetFileSystem() {
  ShutdownFileSystem();
  State() = FileLayerState();
}
