// yomite-data save: what a slot file or the global file holds, and whether its body passes
// every check a load makes, but for those that need the game's files, which it names.
#include <cctype>
#include <cstdio>
#include <string>

#include "foundation/library/cp932.h"
#include "game/save_files.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"

namespace tools::cli {
namespace {

int SaveUsage() {
  std::fputs("usage: yomite-data save info|check FILE\n", stderr);
  return 2;
}

// "savedata.g" in any letter case is the global file; every other name a slot file.
bool IsGlobalFile(std::string_view path) {
  return path.size() >= 2 && path[path.size() - 2] == '.' &&
         std::tolower(static_cast<unsigned char>(path.back())) == 'g';
}

// What this tool cannot look up without the game's files (a load does, first), after the
// record's tag.
void PrintLeftToLoad(const TSaveRecordInfo& record) {
  const char* separator = "\tthe load looks for ";
  for (const std::string& need : record.LeftToLoad) {
    std::printf("%s%s", separator, need.c_str());
    separator = ", ";
  }
}

void PrintInfo(const TSaveFileInfo& info) {
  if (!info.Global) {
    const auto& t = info.Time;
    std::printf("time\t%04u/%02u/%02u %02u:%02u:%02u.%03u (day %u)\n", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond, t.dayOfWeek);
    const auto caption = duzaz::Cp932ToUtf8(info.Caption);
    std::printf("caption\t%s\n", caption ? caption->c_str() : "(not CP932)");
    std::printf("thumbnail\t%u bytes\t%d x %d\n", info.ThumbnailBytes, info.ThumbnailWidth,
                info.ThumbnailHeight);
  }
  std::printf("seed\t0x%08X\n", info.Seed);
  std::printf("body\t%zu bytes\n", info.BodyBytes);
  for (const TSaveRecordInfo& record : info.Records) {
    std::printf("record\t%s\t%u\t%s", record.Tag.c_str(), record.Length,
                record.Reads ? "reads" : "refused");
    PrintLeftToLoad(record);
    std::printf("\n");
  }
}

int Inspect(std::string_view path, bool print) {
  const auto file = ReadWhole(path);
  if (!file) {
    std::fprintf(stderr, "yomite-data save: cannot read %.*s\n", static_cast<int>(path.size()),
                 path.data());
    return 1;
  }
  const auto info = InspectSaveFile(*file, IsGlobalFile(path));
  if (!info) {
    std::fputs("yomite-data save: the header does not fit the file\n", stderr);
    return 1;
  }
  if (print) {
    PrintInfo(*info);
  } else {
    for (const TSaveRecordInfo& record : info->Records) {
      if (record.LeftToLoad.empty()) continue;
      std::printf("%s", record.Tag.c_str());
      PrintLeftToLoad(record);
      std::printf("\n");
    }
  }
  if (!info->Error.empty()) {
    std::fprintf(stderr, "yomite-data save: %s\n", info->Error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int SaveCommand(Args args) {
  if (args.size() == 2 && (args[0] == "info" || args[0] == "check")) {
    return Inspect(args[1], args[0] == "info");
  }
  return SaveUsage();
}

}  // namespace tools::cli
