// The listing of a module's code: one instruction a line with its offset, opcode and named
// operands, names and texts shown in UTF-8 as the assembler writes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tools {

// The parts of a loaded module the listing reads.
struct ModuleListingInput {
  std::span<const uint8_t> code;
  std::span<const uint8_t> names;
  std::span<const uint8_t> texts;
  std::span<const uint32_t> messages;
  uint32_t uniqueId = 0;
};

// A head line (UNIQUE id, sizes), the instructions, then the message table. Offsets are
// hexadecimal; an offset that leads outside its payload is shown as #value.
std::string ListModule(const ModuleListingInput& module);

}  // namespace tools
