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

void Add(std::vector<TScriptFile>& modules, const TScriptSystem& messages, const TFileBuffer& bytes,
         std::string_view name) {
  if (auto module = messages.ParseModule(bytes, name, kModuleLocalsSize)) {
    modules.push_back(std::move(*module));
  }
}

}  // namespace

std::vector<TScriptFile> LoadModuleCatalogue(const TScriptSystem& messages,
                                             std::string_view archive, std::string_view folder,
                                             std::string_view extension) {
  std::vector<TScriptFile> modules;
  if (OpenArchive(archive, false)) {
    const int count = GetArchiveEntryCount(archive);
    for (int i = 0; i < count; ++i) {
      const auto entry = GetArchiveEntryName(archive, i);
      const auto bytes = entry ? ReadArchiveEntry(archive, *entry, true) : std::nullopt;
      if (bytes) {
        Add(modules, messages, *bytes, entry->substr(0, entry->rfind('.')));
      }
    }
    CloseArchive(archive);
  }
  const std::string prefix = std::string(folder) + "/";
  for (const std::string& file : ListFolderFiles(folder, std::numeric_limits<size_t>::max())) {
    if (!IsLooseModuleName(file, extension) || !IsRegularFile(prefix + file)) {
      continue;
    }
    if (const auto bytes = LoadFile(prefix + file, true)) {
      Add(modules, messages, *bytes, std::string_view(file).substr(0, file.find('.')));
    }
  }
  return modules;
}
