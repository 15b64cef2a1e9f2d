// The module assembler: a small text form of script modules (see module_assembler.md)
// turned into the parts of a module file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/module_writer.h"

namespace tools {

struct AssemblyResult {
  bool ok() const { return error.empty(); }

  ModuleParts parts;
  // Each label's code offset.
  std::map<std::string, uint32_t, std::less<>> labels;
  // "line N: what is wrong"; empty when the source assembled.
  std::string error;
};

AssemblyResult AssembleModule(std::string_view source);

}  // namespace tools
