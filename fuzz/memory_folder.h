// A program folder for targets whose file layer is under test: on the memory file system
// when there is one, so an input is a file written and read without touching a disk.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace fuzz {

// Made once per process, removed when it exits.
inline const std::string& MemoryFolder() {
  struct Folder {
    Folder() {
      const bool memory = std::filesystem::is_directory("/dev/shm");
      std::string pattern = std::string(memory ? "/dev/shm" : "/tmp") + "/yomite-fuzz-XXXXXX";
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (path != "/tmp") std::filesystem::remove_all(path, ignored);
    }
    std::string path = "/tmp";
  };
  static const Folder folder;
  return folder.path;
}

// Replaces the file with the input's bytes.
inline void WriteInput(const std::string& path, std::span<const uint8_t> bytes) {
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

}  // namespace fuzz
