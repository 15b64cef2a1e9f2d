// yomite-data: the data tool that tests and developers use to make, inspect and convert
// the game's data formats.
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/cli/commands.h"

namespace {

struct Verb {
  std::string_view name;
  int (*run)(tools::cli::Args);
  std::string_view summary;
};

// One row per verb group; each group prints its own usage when called wrongly.
constexpr Verb kVerbs[] = {
    {"pk", tools::cli::PkCommand, "list, extract and pack .pk archives"},
    {"px", tools::cli::PxCommand, "sound containers: info, to-wav, from-wav"},
    {"image", tools::cli::ImageCommand,
     "convert PNG files to PNG or BMP with the product's codecs"},
    {"sg", tools::cli::SgCommand, "images: info, to-png, from-png"},
    {"ocb", tools::cli::OcbCommand, "script modules: assemble, dump"},
    {"cdda", tools::cli::CddaCommand, "CD track lists: check"},
    {"save", tools::cli::SaveCommand, "slot and global save files: info, check"},
    {"movie", tools::cli::MovieCommand, "movies: make a test movie, info"},
};

int Usage() {
  std::fputs("usage: yomite-data GROUP VERB ...\ngroups:\n", stderr);
  for (const Verb& verb : kVerbs) {
    std::fprintf(stderr, "  %-8.*s %.*s\n", static_cast<int>(verb.name.size()), verb.name.data(),
                 static_cast<int>(verb.summary.size()), verb.summary.data());
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    return Usage();
  }
  for (const Verb& verb : kVerbs) {
    if (verb.name == args[0]) {
      return verb.run(tools::cli::Args(args).subspan(1));
    }
  }
  return Usage();
}
