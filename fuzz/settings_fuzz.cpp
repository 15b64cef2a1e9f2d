// "menu.inf" on arbitrary bytes, read and rewritten through the file layer in memory: every
// value read lies in its range, the rewritten file reads back to the same record, and
// rewriting it again changes nothing.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "fuzz/memory_folder.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
      bytes.append(buffer, n);
    }
    std::fclose(in);
  }
  return bytes;
}

void CheckRanges(const TSettings& settings) {
  for (const TSettingsKey& entry : SettingsKeys()) {
    if (const auto* flag = std::get_if<uint8_t TSettings::*>(&entry.field)) {
      Check(settings.*(*flag) <= 1);
    } else if (const auto* number = std::get_if<int32_t TSettings::*>(&entry.field)) {
      Check(entry.Clamp(settings.*(*number)) == settings.*(*number));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string& made = fuzz::MemoryFolder();
    mkdir((made + "/savedata").c_str(), 0700);
    return made;
  }();
  const std::string file = folder + "/savedata/menu.inf";
  SetProgramFolder(folder);
  fuzz::WriteInput(file, std::span(data, size));
  {
    TSettings first;
    CheckRanges(first);
    first.Store();
    const std::string written = ReadAll(file);
    TSettings second;
    Check(second.Equals(first));
    second.Store();
    Check(ReadAll(file) == written);
  }
  // An input too large for settings is kept aside; the next one finds the name free again.
  std::remove((file + ".bad").c_str());
  ResetFileSystem();
  return 0;
}
