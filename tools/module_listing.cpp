/*
 * Walks a module's code from offset 0 and writes a line of text for each instruction, then one for
 * each entry of the message table. The length stored in an instruction's head leads to the next
 * one, and the opcode selects the layout that says which operands to print and how. Operands that
 * are offsets are followed into the name and text payloads after a check against the payload's
 * size. Damaged input shows up as marks in the text, such as !length or #value, since there is no
 * error return.
 */
#include "tools/module_listing.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/module_opcodes.h"
#include "tools/script_text.h"

namespace tools {

namespace {

constexpr uint32_t kDefault = 0xFFFFFFFF;

// The digit count is a minimum width, so larger values still print in full: 0x12 gives 0x0012, and
// 0x12345 gives 0x12345.
std::string Hex(uint32_t value, int digits = 4) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Reads an instruction as the engine does: from its start up to the end of the code, past
// which every byte reads as 0xFF.
struct Bytes {
  std::span<const uint8_t> bytes;

  size_t Length() const { return U16(2); }
  uint8_t U8(size_t at) const { return at < bytes.size() ? bytes[at] : 0xFF; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8)); }
  // The upper half is widened to unsigned before the shift, because a uint16_t promotes to int and
  // 0xFFFF << 16 does not fit in one.
  uint32_t U32(size_t at) const { return U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16); }
};

class Lister {
 public:
  explicit Lister(const ModuleListingInput& module) : module_(module) {}

  std::string Run();

 private:
  std::string Name(uint32_t offset) const;
  std::string Text(uint32_t offset) const;
  std::string Value(OperandKind kind, const Bytes& bytes, size_t at) const;
  std::string Instruction(const OpcodeLayout& layout, const Bytes& bytes) const;

  // Held by reference, so the input must outlive the Lister; ListModule creates and runs it within
  // one expression.
  const ModuleListingInput& module_;
};

std::string Lister::Name(uint32_t offset) const {
  if (offset >= module_.names.size()) {
    return "#" + std::to_string(offset);
  }
  const auto* start = reinterpret_cast<const char*>(module_.names.data()) + offset;
  const size_t room = module_.names.size() - offset;
  // The search stops at the end of the payload, so a name with no terminating zero is shown up to
  // there.
  const auto* end = static_cast<const char*>(std::memchr(start, 0, room));
  return "\"" + WriteName(std::string_view(start, end ? static_cast<size_t>(end - start) : room)) +
         "\"";
}

std::string Lister::Text(uint32_t offset) const {
  if (offset >= module_.texts.size()) {
    return "#" + std::to_string(offset);
  }
  std::vector<uint16_t> cells;
  // Cells are 16 bits, low byte first, and end at a zero cell or at the end of the payload; a
  // single leftover byte is dropped.
  for (size_t at = offset; at + 1 < module_.texts.size(); at += 2) {
    const auto cell = static_cast<uint16_t>(module_.texts[at] | (module_.texts[at + 1] << 8));
    if (cell == 0) {
      break;
    }
    cells.push_back(cell);
  }
  return "\"" + WriteTextCells(cells) + "\"";
}

std::string Lister::Value(OperandKind kind, const Bytes& bytes, size_t at) const {
  const uint32_t raw = bytes.U32(at);
  // Tested before the kind, so an all-ones word prints as - even where it would be a name offset
  // or a float. Operands past the end of the code read as 0xFF bytes and end up here too.
  if (raw == kDefault) {
    return "-";
  }
  switch (kind) {
    case OperandKind::kU32:
    case OperandKind::kMessageId:
      return std::to_string(raw);
    case OperandKind::kS32:
      return std::to_string(static_cast<int32_t>(raw));
    case OperandKind::kU16:
      return std::to_string(bytes.U16(at));
    case OperandKind::kS16:
      return std::to_string(static_cast<int16_t>(bytes.U16(at)));
    case OperandKind::kF32: {
      char text[32];
      const auto result = std::to_chars(text, text + sizeof text, std::bit_cast<float>(raw));
      return std::string(text, result.ptr);
    }
    case OperandKind::kName:
      return Name(raw);
    case OperandKind::kText:
      return Text(raw);
    case OperandKind::kTarget:
      if (raw < kModuleTargetBit) {
        return Hex(raw);
      }
      if ((raw & kModuleNameMask) < module_.names.size()) {
        return "@" + Name(raw & kModuleNameMask);
      }
      return "#" + Hex(raw, 8);
    // The letters come from the low byte up and the index from the top byte: 0x05434241 gives
    // ABC[5]. One byte that is unprintable, or that is an opening bracket or a quote, turns the
    // whole value into hex.
    case OperandKind::kVariable: {
      std::string bank;
      for (int i = 0; i < 3; ++i) {
        const auto letter = static_cast<char>(raw >> (8 * i));
        if (letter < '!' || letter > '~' || letter == '[' || letter == '"') {
          return "#" + Hex(raw, 8);
        }
        bank += letter;
      }
      return bank + "[" + std::to_string(raw >> 24) + "]";
    }
    case OperandKind::kComparison:
    case OperandKind::kAssignment: {
      static const char* const kSymbols[] = {"==", "<",  ">",  "<=", ">=", "=",
                                             "+=", "-=", "*=", "/=", "!="};
      // Codes 0-4 and 10 compare, 5-9 assign. Code 10 therefore prints as != for a comparison but
      // as the number 10 for an assignment, as does any code outside the table.
      const bool comparison = raw <= 4 || raw == 10;
      if (raw <= 10 && comparison == (kind == OperandKind::kComparison)) {
        return kSymbols[raw];
      }
      return std::to_string(raw);
    }
  }
  return {};
}

std::string Lister::Instruction(const OpcodeLayout& layout, const Bytes& bytes) const {
  std::string line(layout.mnemonic);
  for (const OperandField& field : layout.fields) {
    line += " " + std::string(field.name) + "=" + Value(field.kind, bytes, field.offset);
  }
  size_t expected = layout.fixedLength;
  if (layout.group) {
    const RepeatedGroup& group = *layout.group;
    const uint32_t count = bytes.U32(group.countOffset);
    // The stored count is capped by the records that fit in the instruction's length. For
    // MessageLinks with length 32, room is (32 - 16) / 8 = 2, so a count of 3 lists two links and
    // adds !count=3. The test before the subtraction keeps a short length from wrapping round.
    const size_t room = bytes.Length() > group.firstOffset
                            ? (bytes.Length() - group.firstOffset) / group.stride
                            : 0;
    const size_t shown = std::min<size_t>(count, room);
    for (size_t k = 0; k < shown; ++k) {
      const size_t base = group.firstOffset + k * group.stride;
      line += " " + std::string(group.name) + "=";
      for (size_t i = 0; i < group.fields.size(); ++i) {
        line +=
            (i > 0 ? "," : "") + Value(group.fields[i].kind, bytes, base + group.fields[i].offset);
      }
    }
    if (shown != count) {
      line += " !count=" + std::to_string(count);
    }
    expected += shown * group.stride;
  }
  if (bytes.Length() != expected) {
    line += " !length=" + std::to_string(bytes.Length());
  }
  return line;
}

std::string Lister::Run() {
  std::string out = "; UNIQUE " + std::to_string(module_.uniqueId) + ", code " +
                    std::to_string(module_.code.size()) + " bytes, messages " +
                    std::to_string(module_.messages.size()) + "\n";
  const auto code = module_.code;
  for (size_t at = 0; at < code.size();) {
    const Bytes bytes{code.subspan(at)};
    const uint16_t opcode = bytes.U16(0);
    const uint16_t length = bytes.U16(2);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%s %02X ", Hex(static_cast<uint32_t>(at)).c_str(),
                  opcode);
    // A length of 0 would keep the loop at the same offset for ever, and one beyond the remaining
    // bytes would break the precondition of first(length) below. The walk ends here because the
    // next instruction can't be located.
    if (code.size() - at < 4 || length < 4 || length > code.size() - at) {
      out += std::string(prefix) + "!end of code: " + std::to_string(code.size() - at) +
             " bytes left, length " + std::to_string(code.size() - at < 4 ? 0 : length) + "\n";
      break;
    }
    const OpcodeLayout* layout = FindOpcodeLayout(opcode);
    if (layout != nullptr) {
      out += prefix + Instruction(*layout, bytes) + "\n";
    } else {
      // An opcode without a layout is dumped whole, its four head bytes included, and the walk
      // goes on by its length.
      std::string raw = ".raw";
      for (uint8_t byte : bytes.bytes.first(length)) {
        char text[4];
        std::snprintf(text, sizeof text, " %02X", byte);
        raw += text;
      }
      out += prefix + raw + "\n";
    }
    at += length;
  }
  for (size_t n = 0; n < module_.messages.size(); ++n) {
    out += "; message " + std::to_string(n) + " at " + Hex(module_.messages[n]) + "\n";
  }
  return out;
}

}  // namespace

std::string ListModule(const ModuleListingInput& module) { return Lister(module).Run(); }

}  // namespace tools
