// Any bytes as the script system's record (sSCR) of a stack of four modules with 1,024
// bytes of locals each, read without the modules' files as a load checks it: the parse
// refuses them or names one to four modules, each followed by a whole module dump inside
// the bytes, which a loaded module takes and dumps again to the same bytes (its flag byte
// as 0 or 1).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "script/script_module.h"
#include "script/script_system.h"
#include "tools/module_writer.h"

namespace {

constexpr int kModules = 4;
constexpr int kLocals = 1024;

void Check(bool condition) {
  if (!condition) std::abort();
}

TScriptFile& LoadedModule() {
  static TScriptFile module = [] {
    tools::ModuleParts parts;
    parts.code = {0x01, 0x00, 0x04, 0x00};
    TScriptFile loaded;
    Check(loaded.Load(0, tools::WriteModule(parts).bytes, "fuzz", kLocals,
                      TScriptSystem::kCallStackCapacity));
    return loaded;
  }();
  return module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  const auto parsed = TScriptSystem::ParseDump(in, kModules, kLocals);
  if (!parsed) return 0;
  Check(parsed->Bytes <= size);
  Check(!parsed->Names.empty() && parsed->Names.size() <= kModules);
  Check(parsed->Modules.size() == parsed->Names.size());
  TScriptFile& module = LoadedModule();
  size_t bytes = 4;
  for (size_t i = 0; i < parsed->Modules.size(); ++i) {
    const std::span<const uint8_t> dump = parsed->Modules[i];
    Check(dump.size() == module.DumpSize());
    bytes += parsed->Names[i].size() + 1 + dump.size();
    Check(module.Restore(nullptr, nullptr, nullptr, dump) == dump.size());
    std::vector<uint8_t> again(module.DumpSize());
    Check(module.Dump(again) == again.size());
    // The last byte is the system-call flag, which any value but 0 sets.
    Check(std::equal(again.begin(), again.end() - 1, dump.begin()));
    Check(again.back() == (dump.back() != 0 ? 1 : 0));
  }
  Check(bytes == parsed->Bytes);
  return 0;
}
