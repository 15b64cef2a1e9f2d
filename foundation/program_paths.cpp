// Program-path resolution and the file layer's process-wide state.
#include "foundation/program_paths.h"

#include <unordered_map>

#include "foundation/archive.h"
#include "foundation/errors.h"
#include "foundation/library/cp932.h"
#include "foundation/library/string.h"
#include "platform/files.h"

namespace {

struct FileLayerState {
  std::string programFolder = ".";
  TFileErrorHandler errorHandler;
  TBusyCursorHooks busyHooks;
  std::vector<std::pair<std::string, std::string>> mapping;
  // Folder listings for the case-blind lookup, refreshed when a name is not found.
  std::unordered_map<std::string, std::vector<std::string>> listings;
};

FileLayerState& State() {
  static FileLayerState state;
  return state;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A path from data stays inside the program's folders: no NUL, no absolute path, no
// drive letter, no ".." component.
bool StaysInside(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return false;
  }
  if (!path.empty() && path.front() == '/') {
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

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) {
      return false;
    }
  }
  return true;
}

const std::vector<std::string>& Listing(const std::string& folder, bool refresh) {
  auto& listings = State().listings;
  auto it = listings.find(folder);
  if (it == listings.end() || refresh) {
    std::vector<std::string> names;
    if (auto entries = platform::ListFolder(folder)) {
      for (auto& entry : *entries) {
        names.push_back(std::move(entry.name));
      }
    }
    it = listings.insert_or_assign(folder, std::move(names)).first;
  }
  return it->second;
}

std::optional<std::string> FindInFolder(const std::string& folder, std::string_view name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const std::string& candidate : Listing(folder, attempt == 1)) {
      if (EqualIgnoringAsciiCase(candidate, name)) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

// base + "/" + relative, each component of relative spelt as it exists on disk when only
// its letter case differs; components past the first missing one stay as given.
std::string JoinExisting(const std::string& base, std::string_view relative) {
  std::string path = base;
  bool matching = platform::IsFolder(base);
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = relative.find('/', start);
    const size_t end = slash == std::string_view::npos ? relative.size() : slash;
    std::string_view component = relative.substr(start, end - start);
    if (!component.empty()) {
      std::string spelt(component);
      if (matching && !platform::PathExists(path + "/" + spelt)) {
        if (auto found = FindInFolder(path, component)) {
          spelt = *found;
        } else {
          matching = false;
        }
      }
      path += "/";
      path += spelt;
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return path;
}

// Removable medium n: the folder "cd<n>" of the program folder, else the program folder.
std::string MediumFolder(char digit) {
  const std::string& program = State().programFolder;
  const std::string named = JoinExisting(program, std::string("cd") + digit);
  return platform::IsFolder(named) ? named : program;
}

std::optional<std::string> ToNative(std::string_view cp932) { return duzaz::Cp932ToUtf8(cp932); }

std::optional<std::string> JoinNative(const std::string& base, std::string_view cp932Relative) {
  auto relative = ToNative(cp932Relative);
  if (!relative) {
    return std::nullopt;
  }
  return JoinExisting(base, *relative);
}

std::optional<std::string> MappedPath(std::string_view path) {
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
    if (!target.empty() && IsDigit(target[0]) && target.size() >= 2 && target[1] == ':') {
      return JoinNative(MediumFolder(target[0]), target.substr(2) + "/" + std::string(fileName));
    }
    return JoinNative(State().programFolder, target + "/" + std::string(fileName));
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
  auto candidate = JoinNative(State().programFolder, "patch/" + normal);
  if (candidate && platform::IsRegularFile(*candidate)) {
    return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> ResolvePath(std::string_view givenPath) {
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
      return mapped;
    }
  }
  if (path.size() >= 2 && IsDigit(path[0]) && path[1] == ':') {
    return JoinNative(MediumFolder(path[0]), std::string_view(path).substr(2));
  }
  return JoinNative(State().programFolder, path);
}

void SetDirectoryMapping(std::vector<std::pair<std::string, std::string>> table) {
  State().mapping = std::move(table);
}

void SetFileErrorHandler(TFileErrorHandler handler) { State().errorHandler = std::move(handler); }

bool ReportFileError(std::string_view name) {
  const auto& handler = State().errorHandler;
  return handler ? handler(name) : false;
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
