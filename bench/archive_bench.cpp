// Opening an archive of 20,000 entries and looking up every name, against reading the
// archive file once; resolving program paths past a patch folder of 1,000 files, a miss
// against a hit, and 10,000 unpatched resolves.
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

// A program folder with misc/grp.pk and a patch folder "patch/misc" of 1,000 files.
struct PatchedFolder {
  PatchedFolder() {
    folder = std::filesystem::temp_directory_path() / "yomite-bench-patch";
    std::filesystem::create_directories(folder / "misc");
    std::filesystem::create_directories(folder / "patch/misc");
    std::ofstream(folder / "misc/grp.pk") << "x";
    for (int i = 0; i < 1000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "face%04d.sg", i);
      std::ofstream(folder / "patch/misc" / name) << "x";
    }
  }
  ~PatchedFolder() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
};

PatchedFolder& Patched() {
  static PatchedFolder fixture;
  return fixture;
}

// The patch probe finds the file (spelt as on disk).
void ResolvePatchHit(benchmark::State& state) {
  SetProgramFolder(Patched().folder.string());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResolvePath("misc/face0500.sg"));
  }
}
BENCHMARK(ResolvePatchHit)->Unit(benchmark::kMicrosecond);

// The patch probe misses in the folder of 1,000 files, then the program folder has it.
void ResolvePatchMiss(benchmark::State& state) {
  SetProgramFolder(Patched().folder.string());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResolvePath("misc/grp.pk"));
  }
}
BENCHMARK(ResolvePatchMiss)->Unit(benchmark::kMicrosecond);

// 10,000 resolves of a file that no patch replaces, in a folder without a patch folder.
void TenThousandUnpatchedResolves(benchmark::State& state) {
  Fixture& data = Data();
  SetProgramFolder(data.folder.string());
  for (auto _ : state) {
    for (int i = 0; i < 10'000; ++i) {
      benchmark::DoNotOptimize(ResolvePath("big.pk"));
    }
  }
}
BENCHMARK(TenThousandUnpatchedResolves)->Unit(benchmark::kMillisecond);

}  // namespace
