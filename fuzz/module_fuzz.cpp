// Module loading on arbitrary bytes: a module that loads is walked through every query
// that takes an offset from its own data.
#include <cstdint>
#include <vector>

#include "script/script_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TScriptFile module;
  if (!module.Load(0, std::span(data, size), "fuzz", 1024, 256)) {
    return 0;
  }
  // Every instruction, and every operand word read as a name, text and message offset.
  for (int steps = 0; steps < 100000; ++steps) {
    const auto instruction = module.Fetch();
    if (!instruction) {
      break;
    }
    for (size_t at = 4; at < instruction->Length(); at += 4) {
      const uint32_t operand = instruction->U32(at);
      module.NameAt(operand);
      module.TextAt(operand);
      module.MessageAddress(operand);
      module.SetCaptionOffset(static_cast<int32_t>(operand));
      module.BuildCaption();
    }
  }
  for (uint32_t n = 0; n < module.MessageCount() && n < 4096; ++n) {
    module.MessageAddress(n);
  }
  module.SetPc(0);
  const uint16_t skip[] = {0x01, 0x0A, 0x0C};
  module.FindNextNotIn(skip);
  module.StepBack(3);
  std::vector<uint8_t> dump(module.DumpSize());
  module.Dump(dump);
  module.Restore(nullptr, nullptr, nullptr, dump);
  return 0;
}
