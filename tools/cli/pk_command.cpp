// yomite-data pk: list, extract and pack .pk archives.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/archive.h"
#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"
#include "tools/pk_writer.h"

namespace tools::cli {
namespace {

namespace fs = std::filesystem;

// Lists, extracts and packs .pk archives. Reading goes through the program's own archive index:
// the program folder is pointed at the archive's folder and the archive is opened by its bare
// name. Packing walks a folder, collects names and bytes in memory, has the layout checked and
// then writes the archive in one go. Names are UTF-8 on the command line and CP932 inside the
// archive, so each crossing converts them and may fail.
int Fail(const std::string& message) {
  std::fprintf(stderr, "yomite-data pk: %s\n", message.c_str());
  return 1;
}

int PkUsage() {
  std::fputs(
      "usage: yomite-data pk list ARCHIVE\n"
      "       yomite-data pk extract ARCHIVE ENTRY OUT\n"
      "       yomite-data pk pack OUT.pk DIR [--upper-case-names] [--seed N]\n",
      stderr);
  return 2;
}

// Opens the archive file itself (no patch folder, no error prompts) and gives its
// program path inside the folder it lies in.
const TArchive* OpenArchiveFile(std::string_view nativePath) {
  const fs::path path(nativePath);
  // This changes the program folder for the whole process. "art/a.pk" gives the folder "art" and
  // the name "a.pk"; a bare "a.pk" gives ".".
  SetProgramFolder(path.has_parent_path() ? path.parent_path().string() : std::string("."));
  const auto name = duzaz::Utf8ToCp932(path.filename().string());
  if (!name || !OpenArchive(*name, false)) {
    return nullptr;
  }
  return FindOpenArchive(*name);
}

int List(std::string_view archivePath) {
  const TArchive* archive = OpenArchiveFile(archivePath);
  if (archive == nullptr) {
    return Fail("cannot open archive " + std::string(archivePath));
  }
  // Sizes come from the index by position: a name lookup misses entries that an unsorted
  // index, duplicate names or the upper-case flag hide from it.
  for (int i = 0; i < archive->EntryCount(); ++i) {
    const std::string_view name = *archive->EntryName(i);
    const auto shown = duzaz::Cp932ToUtf8(name);
    // A name that is not valid CP932 is printed with its raw bytes. The temporary string lives
    // until the printf call is over, so its pointer holds.
    std::printf("%s\t%u\n", shown ? shown->c_str() : std::string(name).c_str(),
                archive->EntryLocation(i)->size);
  }
  return 0;
}

// The index only tells where the entry lies; its bytes are then read from the archive file through
// a separate stream, at that offset and size.
int Extract(std::string_view archivePath, std::string_view entry, std::string_view out) {
  const TArchive* archive = OpenArchiveFile(archivePath);
  if (archive == nullptr) {
    return Fail("cannot open archive " + std::string(archivePath));
  }
  const auto name = duzaz::Utf8ToCp932(entry);
  // A name with no CP932 form cannot be in the index, so it ends in the same "no entry" message as
  // a missing one.
  const auto location = name ? archive->FindEntry(*name) : std::nullopt;
  if (!location) {
    return Fail("no entry " + std::string(entry));
  }
  std::ifstream in{std::string(archivePath), std::ios::binary};
  std::vector<uint8_t> bytes(location->size);
  in.seekg(location->offset);
  // A read that comes up short sets the stream's fail state, so an archive cut off inside the
  // entry is refused before the output is written.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return Fail("cannot read entry " + std::string(entry));
  }
  if (!WriteWhole(out, bytes)) {
    return Fail("cannot write " + std::string(out));
  }
  return 0;
}

int Pack(Args args) {
  PkOptions options;
  // The first two words are the output file and the folder, which PkCommand has made sure are
  // there; options start at the third.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--upper-case-names") {
      options.upperCaseNames = true;
    } else if (args[i] == "--seed" && i + 1 < args.size()) {
      char* end = nullptr;
      const std::string text(args[++i]);
      // Base 0 lets the number be decimal, hexadecimal or octal: "16", "0x10" and "020" all give
      // 16.
      const uint32_t seed = static_cast<uint32_t>(std::strtoul(text.c_str(), &end, 0));
      // Text left after the number is refused. An empty word needs its own test, since the
      // conversion then stops at the terminating zero as if it had read everything.
      if (text.empty() || *end != '\0') {
        return PkUsage();
      }
      options.indexSeed = seed;
      // One number fixes both seeds, and the exclusive or keeps them different: 1 gives 1 for the
      // index and 0x5A5A5A5B for the names.
      options.namesSeed = seed ^ 0x5A5A5A5Au;
    } else {
      return PkUsage();
    }
  }
  const fs::path root(args[1]);
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    return Fail("not a folder: " + std::string(args[1]));
  }
  std::vector<PkEntry> entries;
  // A folder or file that cannot be read refuses the pack rather than leaving entries out
  // or packing them empty.
  fs::recursive_directory_iterator item(root, error);
  for (; !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
    if (!item->is_regular_file(error)) {
      continue;
    }
    // The entry's name is its path below the packed folder with forward slashes: for the folder
    // "art", "art/bg/a.sg" becomes "bg/a.sg".
    const auto name = duzaz::Utf8ToCp932(item->path().lexically_relative(root).generic_string());
    if (!name) {
      return Fail("name has no CP932 form: " + item->path().string());
    }
    auto bytes = ReadWhole(item->path().string());
    if (!bytes) {
      return Fail("cannot read " + item->path().string());
    }
    entries.push_back({*name, std::move(*bytes)});
  }
  // A failed step of the iterator ends the loop with the error set, so the loop's end alone does
  // not mean that the whole folder was seen.
  if (error) {
    return Fail("cannot read folder " + std::string(args[1]) + ": " + error.message());
  }
  std::vector<std::string> names;
  std::vector<uint64_t> sizes;
  for (const PkEntry& entry : entries) {
    names.push_back(entry.name);
    sizes.push_back(entry.bytes.size());
  }
  // The layout is judged from names and sizes alone, before the entries are given away and before
  // the output file is touched.
  if (const auto problem = PkLayoutProblem(names, sizes, options.upperCaseNames)) {
    return Fail(*problem);
  }
  // The entries are moved into the writer and must not be used after this.
  if (!WriteWhole(args[0], WritePk(std::move(entries), options).bytes)) {
    return Fail("cannot write " + std::string(args[0]));
  }
  return 0;
}

}  // namespace

int PkCommand(Args args) {
  if (args.size() == 2 && args[0] == "list") {
    return List(args[1]);
  }
  if (args.size() == 4 && args[0] == "extract") {
    return Extract(args[1], args[2], args[3]);
  }
  if (args.size() >= 3 && args[0] == "pack") {
    return Pack(args.subspan(1));
  }
  return PkUsage();
}

}  // namespace tools::cli
