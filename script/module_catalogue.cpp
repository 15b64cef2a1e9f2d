/*
 * Collects the script modules of a game from an archive and then from loose files in a folder, and
 * returns them parsed in that order. Each module is handed to the script system as a read
 * function, not as bytes, so that the parser can do the reading itself. A module that yields no
 * parse result is left out without stopping the rest. Names found in both places are both kept
 * here.
 */
#include "script/module_catalogue.h"

#include <limits>

#include "foundation/archive.h"
#include "foundation/library/string.h"
#include "foundation/program_paths.h"
#include "platform/files.h"
#include "script/script_system.h"

namespace {

constexpr int kModuleLocalsSize = 1024;

bool IsLooseModuleName(std::string_view name, std::string_view extension) {
  // The length test demands a character before the dot and keeps the substr below in range: for
  // extension "sc", ".sc" is too short and "a.sc" passes.
  if (name.empty() || name.front() == '.' || name.size() <= extension.size() + 1) {
    return false;
  }
  const std::string_view suffix = name.substr(name.size() - extension.size() - 1);
  return suffix.front() == '.' &&
         duzaz::LowerCaseNarrow(suffix.substr(1)) == duzaz::LowerCaseNarrow(extension);
}

bool IsRegularFile(const std::string& path) {
  const auto native = ResolvePath(path);
  return native && platform::IsRegularFile(*native);
}

void Add(std::vector<TScriptFile>& modules, const TScriptSystem& messages, std::string_view archive,
         std::string_view name, const TModuleRead& read) {
  if (auto module = messages.ParseAsking(read, archive, name, kModuleLocalsSize)) {
    modules.push_back(std::move(*module));
  }
}

// The bytes of the read, known to the player under source.
std::optional<TModuleFile> Named(std::optional<TFileBuffer> bytes, std::string source) {
  if (!bytes) {
    return std::nullopt;
  }
  return TModuleFile{std::move(*bytes), std::move(source)};
}

}  // namespace

std::vector<TScriptFile> LoadModuleCatalogue(const TScriptSystem& messages,
                                             std::string_view archive, std::string_view folder,
                                             std::string_view extension) {
  std::vector<TScriptFile> modules;
  if (OpenArchive(archive, false)) {
    // A damaged module (or archive) put back and read again opens the archive anew, and the
    // file put back may hold other entries: its index is read again from the first.
    for (int i = 0; i < GetArchiveEntryCount(archive); ++i) {
      const auto entry = GetArchiveEntryName(archive, i);
      if (!entry) {
        continue;
      }
      // Noted before the read, since the read itself may reopen the archive and change this
      // number.
      const uint64_t opening = GetArchiveOpening(archive);
      const std::string source = std::string(archive) + ":" + *entry;
      Add(modules, messages, archive, entry->substr(0, entry->rfind('.')),
          [&] { return Named(ReadArchiveEntry(archive, *entry, true), source); });
      if (GetArchiveOpening(archive) != opening) {
        // Modules already collected are dropped, or the second pass would add them twice. Setting
        // i to -1 lets the loop's ++i restart at entry 0.
        modules.clear();
        i = -1;
      }
    }
    CloseArchive(archive);
  }
  const std::string prefix = std::string(folder) + "/";
  for (const std::string& file : ListFolderFiles(folder, std::numeric_limits<size_t>::max())) {
    if (!IsLooseModuleName(file, extension) || !IsRegularFile(prefix + file)) {
      continue;
    }
    // The name ends at the first dot here but at the last one for archive entries: "a.b.sc"
    // becomes "a" as a loose file and "a.b" in the archive.
    Add(modules, messages, {}, std::string_view(file).substr(0, file.find('.')),
        [&] { return Named(LoadFile(prefix + file, true), prefix + file); });
  }
  return modules;
}
