// yomite-data ocb: assemble script modules from their text form and list compiled ones.
#include <cstdio>
#include <string>

#include "script/script_module.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"
#include "tools/module_assembler.h"
#include "tools/module_listing.h"

namespace tools::cli {
namespace {

// Assembles a script module from source text or prints the listing of a compiled one. Assembling
// goes from the whole source through AssembleModule and WriteModule to the output file; dumping
// goes from the file's bytes through TScriptFile to ListModule and stdout. Failures of either kind
// come out through one message function with status 1, wrong words with 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "yomite-data ocb: %s\n", message.c_str());
  return 1;
}

int OcbUsage() {
  std::fputs(
      "usage: yomite-data ocb assemble SOURCE OUT.ocb\n"
      "       yomite-data ocb dump FILE.ocb\n",
      stderr);
  return 2;
}

int Assemble(std::string_view sourcePath, std::string_view outPath) {
  const auto source = ReadWhole(sourcePath);
  if (!source) {
    return Fail("cannot read " + std::string(sourcePath));
  }
  // The assembler gets a view of the bytes just read, not a copy, so the source must stay alive
  // during the call.
  const AssemblyResult result = AssembleModule(
      std::string_view(reinterpret_cast<const char*>(source->data()), source->size()));
  if (!result.ok()) {
    return Fail(std::string(sourcePath) + ": " + result.error);
  }
  // Writing starts only after the assembly has succeeded, so a source with errors leaves an
  // existing output file as it was.
  if (!WriteWhole(outPath, WriteModule(result.parts).bytes)) {
    return Fail("cannot write " + std::string(outPath));
  }
  return 0;
}

int Dump(std::string_view path) {
  const auto bytes = ReadWhole(path);
  if (!bytes) {
    return Fail("cannot read " + std::string(path));
  }
  TScriptFile module;
  std::string why;
  // The reason for a refusal comes back in "why" and ends the message.
  if (!module.Load(0, *bytes, "", 1024, 256, &why)) {
    return Fail(std::string(path) + " is not a usable module: " + why);
  }
  const std::string listing = ListModule(
      {module.Code(), module.Names(), module.Texts(), module.Messages(), module.UniqueId()});
  // Written by length, so neither a zero byte nor a percent sign in the listing can cut or change
  // it.
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  return 0;
}

}  // namespace

int OcbCommand(Args args) {
  if (args.size() == 3 && args[0] == "assemble") {
    return Assemble(args[1], args[2]);
  }
  if (args.size() == 2 && args[0] == "dump") {
    return Dump(args[1]);
  }
  return OcbUsage();
}

}  // namespace tools::cli
