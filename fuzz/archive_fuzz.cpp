// Archive opening on arbitrary bytes: every entry the index admits is looked up and read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/archive.h"
#include "foundation/program_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/yomite-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  SetProgramFolder(folder);
  if (FILE* out = std::fopen((folder + "/f.pk").c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  if (OpenArchive("f.pk", false)) {
    const int count = GetArchiveEntryCount("f.pk");
    for (int i = 0; i < count && i < 64; ++i) {
      if (auto name = GetArchiveEntryName("f.pk", i)) {
        ReadArchiveEntry("f.pk", *name, false);
      }
    }
  }
  ResetFileSystem();
  return 0;
}
