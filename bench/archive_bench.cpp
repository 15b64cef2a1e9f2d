// Opening an archive of 20,000 entries and looking up every name, against reading the
// archive file once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/archive.h"
#include "foundation/program_paths.h"
#include "tools/pk_writer.h"

namespace {

constexpr int kEntries = 20'000;

struct Fixture {
  Fixture() {
    folder = std::filesystem::temp_directory_path() / "yomite-bench-archive";
    std::filesystem::create_directories(folder);
    std::vector<tools::PkEntry> entries;
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "chr/face%05d.sg", i);
      names.emplace_back(name);
      entries.push_back({name, std::vector<uint8_t>(16, static_cast<uint8_t>(i))});
    }
    const auto image = tools::WritePk(std::move(entries));
    std::ofstream(folder / "big.pk", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()),
               static_cast<std::streamsize>(image.bytes.size()));
  }
  ~Fixture() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  std::vector<std::string> names;
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void OpenAndLookUpEveryName(benchmark::State& state) {
  Fixture& data = Data();
  SetProgramFolder(data.folder.string());
  for (auto _ : state) {
    OpenArchive("big.pk", false);
    for (const std::string& name : data.names) {
      benchmark::DoNotOptimize(FindArchiveEntry("big.pk", name, false));
    }
    CloseAllArchives();
  }
}
BENCHMARK(OpenAndLookUpEveryName)->Unit(benchmark::kMillisecond);

void ReadArchiveFileOnce(benchmark::State& state) {
  Fixture& data = Data();
  for (auto _ : state) {
    std::ifstream in(data.folder / "big.pk", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(ReadArchiveFileOnce)->Unit(benchmark::kMillisecond);

}  // namespace
