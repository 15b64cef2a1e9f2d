// The sample game's scripts as the tests read them: each module's source and its assembled
// parts, and a walk over the names its instructions use.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/module_assembler.h"

namespace demo_test {

// Module name -> its assembled parts (every module of demo/scripts).
const std::map<std::string, tools::AssemblyResult>& DemoModules();

// A name an instruction uses and the archive entry it stands for.
struct UsedName {
  std::string module;
  std::string mnemonic;
  std::string archive;  // empty: not a file (a sequence name, a capture file)
  std::string entry;    // with its extension
};
std::vector<UsedName> UsedNames();

}  // namespace demo_test
