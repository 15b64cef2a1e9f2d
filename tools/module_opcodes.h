// The operand layouts of the script instructions, by opcode and by mnemonic: the one table
// that both the module assembler and the module listing read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tools {

enum class OperandKind {
  kU32,
  kS32,
  kU16,
  kS16,
  kF32,
  kName,        // u32 offset into the name table
  kText,        // u32 offset into the text payload
  kTarget,      // u32 code offset, or a module name's offset with bit 24 set
  kVariable,    // u32: three bank letters and an index
  kComparison,  // u32 operator code 0-4 or 10
  kAssignment,  // u32 operator code 5-9
  kMessageId,   // u32: the instruction's entry in the message table
};

// kTarget values at or above this bit name a module; the bits below it are the offset of
// the module's name in the name table.
inline constexpr uint32_t kModuleTargetBit = 0x1000000;
inline constexpr uint32_t kModuleNameMask = kModuleTargetBit - 1;

// Two bytes wide for the 16-bit kinds, four for the others.
size_t OperandWidth(OperandKind kind);

struct OperandField {
  std::string_view name;
  uint16_t offset;  // from the start of the instruction, head included
  OperandKind kind;
};

// A counted list of records after the fixed operands (link spans, choices, zapping pairs).
struct RepeatedGroup {
  std::string_view name;
  uint16_t countOffset;  // the u32 count
  uint16_t firstOffset;  // record 0
  uint16_t stride;
  std::vector<OperandField> fields;  // offsets within a record
};

struct OpcodeLayout {
  uint16_t opcode;
  std::string_view mnemonic;
  std::vector<OperandField> fields;
  std::optional<RepeatedGroup> group;
  // The length without records: the head and the fixed operands, rounded up to whole words.
  size_t fixedLength;
};

const std::vector<OpcodeLayout>& ModuleOpcodeLayouts();
const OpcodeLayout* FindOpcodeLayout(uint16_t opcode);
const OpcodeLayout* FindOpcodeLayout(std::string_view mnemonic);

}  // namespace tools
