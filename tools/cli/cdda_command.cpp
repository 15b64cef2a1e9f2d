// yomite-data cdda: the CD track list of a disc folder, as the engine reads it.
#include <cstdio>
#include <string>

#include "foundation/library/cp932.h"
#include "platform/cd/track_decoder.h"
#include "sound/cd_track_list.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"

namespace tools::cli {
namespace {

int CddaUsage() {
  std::fputs("usage: yomite-data cdda check FOLDER\n", stderr);
  return 2;
}

// One line an entry: index, name, track, loop flag, and whether the folder holds the
// track's file.
int Check(const std::string& folder) {
  const auto text = ReadWhole(folder + "/CDDALIST");
  if (!text) {
    std::fprintf(stderr, "yomite-data cdda: cannot read %s/CDDALIST\n", folder.c_str());
    return 1;
  }
  const std::optional<platform::DiscTracks> disc = platform::ListDiscTracks(folder);
  const std::vector<TCdTrackEntry> entries = ParseCdTrackList(*text);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TCdTrackEntry& entry = entries[i];
    const std::string_view name = entry.Name.NarrowView();
    const auto shown = duzaz::Cp932ToUtf8(name);
    const bool present = disc && entry.Track >= 1 && entry.Track <= platform::kMaxTrackNumber &&
                         !disc->paths[static_cast<size_t>(entry.Track)].empty();
    std::printf("%zu\t%s\t%d\t%d\t%s\n", i, shown ? shown->c_str() : std::string(name).c_str(),
                entry.Track, entry.Loop, present ? "present" : "missing");
  }
  return 0;
}

}  // namespace

int CddaCommand(Args args) {
  if (args.size() == 2 && args[0] == "check") {
    return Check(std::string(args[1]));
  }
  return CddaUsage();
}

}  // namespace tools::cli
