// "menu.inf" on arbitrary bytes: every value read lies in its range, the rewritten file reads
// back to the same record, and rewriting it again changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "foundation/program_paths.h"
#include "foundation/settings.h"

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
    char pattern[] = "/tmp/yomite-fuzz-XXXXXX";
    const std::string made(mkdtemp(pattern));
    mkdir((made + "/savedata").c_str(), 0700);
    return made;
  }();
  const std::string file = folder + "/savedata/menu.inf";
  SetProgramFolder(folder);
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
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
  ResetFileSystem();
  return 0;
}
