// Archive opening on arbitrary bytes, read through the file layer from a file in memory:
// every entry the index admits is looked up by its name and read.
#include <cstdint>
#include <span>
#include <string>

#include "foundation/archive.h"
#include "foundation/program_paths.h"
#include "fuzz/memory_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzz::MemoryFolder();
  SetProgramFolder(folder);
  fuzz::WriteInput(folder + "/f.pk", std::span(data, size));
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
