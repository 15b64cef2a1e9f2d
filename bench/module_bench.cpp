// Loading the game's modules at start: 300 modules of 200 KB each parsed out of one script
// archive, against reading the archive's bytes alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/archive.h"
#include "foundation/program_paths.h"
#include "script/module_catalogue.h"
#include "script/script_system.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace {

constexpr int kModules = 300;
constexpr size_t kModuleBytes = 200 * 1024;

// A module of about kModuleBytes: texts, names and code in the proportions of a scenario.
std::vector<uint8_t> ModuleOfSize(uint32_t id) {
  tools::ModuleParts parts;
  parts.uniqueId = id;
  // The cast keeps the low byte of the id, so id 256 fills with 0 and id 257 with 1 again;
  // uniqueId still tells the modules apart.
  parts.texts.assign(kModuleBytes / 2, static_cast<uint8_t>(id));
  parts.names.assign(kModuleBytes / 20, 'a');
  // Only whole 12-byte instructions are added: the limit is 81,920 bytes, so 6,826 of them fit,
  // making 81,912 bytes.
  for (size_t at = 0; at + 12 <= kModuleBytes * 2 / 5; at += 12) {
    const uint8_t message[] = {0x01, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    parts.code.insert(parts.code.end(), std::begin(message), std::end(message));
  }
  parts.messages.assign(kModuleBytes / 80, 0);
  return tools::WriteModule(parts).bytes;
}

struct Fixture {
  Fixture() {
    folder = std::filesystem::temp_directory_path() / "yomite-bench-module";
    std::filesystem::create_directories(folder / "misc");
    std::vector<tools::PkEntry> entries;
    for (int i = 0; i < kModules; ++i) {
      // Ids start at 1 while names start at 0, so m0.ocb has id 1 and m299.ocb has id 300.
      entries.push_back(
          {"m" + std::to_string(i) + ".ocb", ModuleOfSize(static_cast<uint32_t>(i + 1))});
    }
    const auto image = tools::WritePk(std::move(entries));
    // The stream is a temporary, closed at the end of this statement, so the archive is fully
    // written before anything reads it.
    std::ofstream(folder / "misc/script.pk", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()),
               static_cast<std::streamsize>(image.bytes.size()));
  }
  ~Fixture() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
};

Fixture& Data() {
  // Built on the first call, shared by both benchmarks, and its folder is removed when the program
  // exits.
  static Fixture fixture;
  return fixture;
}

void LoadEveryModuleFromTheArchive(benchmark::State& state) {
  SetProgramFolder(Data().folder.string());
  const TScriptSystem messages;
  for (auto _ : state) {
    // The catalogue is local to the iteration, so freeing the modules is timed along with loading
    // them.
    const auto modules = LoadModuleCatalogue(messages, "misc/script.pk", "misc/script", "ocb");
    if (modules.size() != kModules) {
      state.SkipWithError("modules missing");
    }
    benchmark::DoNotOptimize(modules.data());
  }
}
BENCHMARK(LoadEveryModuleFromTheArchive)->Unit(benchmark::kMillisecond);

void ReadTheArchiveBytes(benchmark::State& state) {
  for (auto _ : state) {
    const auto path = Data().folder / "misc/script.pk";
    // Allocating and zeroing the buffer is part of each timed pass, as is opening the file.
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(ReadTheArchiveBytes)->Unit(benchmark::kMillisecond);

}  // namespace
