/*
 * Turns assembly text into the code, names, texts and message table of a module, in one pass over
 * the lines. Line takes off a label and hands the rest to Directive or Instruction; Instruction
 * lays out its bytes through Operand and Value, which add names and texts to their pools as they
 * meet them. A label used as a target leaves a fixup that Run fills in after the last line, so the
 * label may be defined later. The first Failure thrown ends the work and is reported with its line
 * number.
 */
#include "tools/module_assembler.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>

#include "tools/little_endian.h"
#include "tools/module_opcodes.h"
#include "tools/script_text.h"

namespace tools {

namespace {

// Thrown by Fail from any depth and caught in Run, which adds the line number.
struct Failure {
  std::string message;
};

// The carriage return counts as a blank, so lines ending in CR LF read the same as those ending in
// LF.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A digit may not come first; this is how Value tells a label from a number such as 0x10.
bool IsIdentifier(std::string_view word) {
  if (word.empty() || (word[0] >= '0' && word[0] <= '9')) {
    return false;
  }
  for (char c : word) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '.') {
      return false;
    }
  }
  return true;
}

// Splits at `separator` (or any blank when it is 0) outside double quotes; a backslash
// inside quotes keeps the next character with it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  bool quoted = false;
  size_t start = 0;
  const auto isSeparator = [separator](char c) {
    return separator == 0 ? IsSpace(c) : c == separator;
  };
  // Runs one step past the end so that the last part is stored too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && quoted && text[i] == '\\') {
      ++i;
      continue;
    }
    if (i < text.size() && text[i] == '"') {
      quoted = !quoted;
      continue;
    }
    if (i == text.size() || (!quoted && isSeparator(text[i]))) {
      // Blanks in a row give no empty parts, but other separators keep them: "1,,3" splits into
      // "1", "" and "3", and the empty value leaves its field at the default.
      if (i > start || separator != 0) {
        parts.push_back(text.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return parts;
}

// The line without its comment (";" outside quotes).
std::string_view StripComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && line[i] == ';') {
      return line.substr(0, i);
    }
  }
  return line;
}

// Takes off the outer quotes only; escapes inside are left for the encoders. A lone quote mark is
// refused by the size check, as it would be both front and back.
std::optional<std::string_view> Quoted(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    return std::nullopt;
  }
  return value.substr(1, value.size() - 2);
}

// The sign and the 0x prefix are taken off by hand because from_chars accepts neither for an
// unsigned value. The magnitude may reach 0xFFFFFFFF with either sign, and Number narrows the
// range: "-0x10" gives -16, "12z" gives nothing.
std::optional<int64_t> Integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value > 0xFFFFFFFFu) {
    return std::nullopt;
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// Serves one Run only: the pools, labels and line count build up in the members, and the result is
// moved out at the end.
class Assembler {
 public:
  AssemblyResult Run(std::string_view source);

 private:
  void Line(std::string_view line);
  void Directive(const std::vector<std::string_view>& words);
  void Instruction(const OpcodeLayout& layout, std::span<const std::string_view> operands);
  void Operand(std::vector<uint8_t>& bytes, size_t at, OperandKind kind, std::string_view value,
               bool& messageIdGiven, uint32_t& messageId);
  uint32_t Value(OperandKind kind, std::string_view value, size_t fixupAt);
  uint32_t InternName(std::string_view written);
  uint32_t InternText(std::string_view written);
  uint32_t Number(std::string_view text, int64_t lowest, int64_t highest);
  void SetMessage(uint32_t id, uint32_t offset);
  [[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

  // A 32-bit target to fill in later: its offset in the whole code, the label it waits for, and
  // the line to blame if the label never appears.
  struct Fixup {
    size_t at;
    std::string label;
    int line;
  };

  AssemblyResult result_;
  // Both maps go from encoded content to its offset in the pool, so equal names or texts are
  // stored once.
  std::map<std::string, uint32_t, std::less<>> names_;
  std::map<std::vector<uint16_t>, uint32_t> texts_;
  std::vector<Fixup> fixups_;
  // Runs parallel to the message table. It is needed because 0 is both the filler for unused ids
  // and the offset of an instruction at the start of the code.
  std::vector<bool> messageSet_;
  int line_ = 0;
};

AssemblyResult Assembler::Run(std::string_view source) {
  size_t start = 0;
  try {
    // The `<=` lets an empty source or a final newline count as one more, empty line; `start` then
    // moves past the size and ends the loop.
    while (start <= source.size()) {
      const size_t end = std::min(source.find('\n', start), source.size());
      ++line_;
      Line(source.substr(start, end - start));
      start = end + 1;
    }
    for (const Fixup& fixup : fixups_) {
      const auto label = result_.labels.find(fixup.label);
      if (label == result_.labels.end()) {
        // By now `line_` is the last line of the source, so it is set back to the line that used
        // the label.
        line_ = fixup.line;
        Fail("no label \"" + fixup.label + "\"");
      }
      SetU32(result_.parts.code, fixup.at, label->second);
    }
  } catch (const Failure& failure) {
    result_.error = "line " + std::to_string(line_) + ": " + failure.message;
  }
  return std::move(result_);
}

void Assembler::Line(std::string_view line) {
  auto words = Split(StripComment(line), 0);
  // Only the first word can be a label, and an instruction or directive may follow it on the same
  // line. The label stands for the offset of the next code byte. This test comes before the one
  // for directives, so a label may begin with a dot.
  if (!words.empty() && words[0].size() > 1 && words[0].back() == ':') {
    const std::string label(words[0].substr(0, words[0].size() - 1));
    if (!IsIdentifier(label) || !result_.labels.emplace(label, result_.parts.code.size()).second) {
      Fail("bad or repeated label \"" + label + "\"");
    }
    words.erase(words.begin());
  }
  if (words.empty()) {
    return;
  }
  if (words[0].front() == '.') {
    Directive(words);
    return;
  }
  const OpcodeLayout* layout = FindOpcodeLayout(words[0]);
  if (layout == nullptr) {
    Fail("unknown instruction \"" + std::string(words[0]) + "\"");
  }
  Instruction(*layout, std::span(words).subspan(1));
}

void Assembler::Directive(const std::vector<std::string_view>& words) {
  const std::string_view name = words[0];
  // Fetches an operand or fails when the line is too short. Words beyond those a directive asks
  // for are not looked at.
  const auto argument = [&words, this](size_t i) {
    if (i >= words.size()) {
      Fail("\"" + std::string(words[0]) + "\" needs more operands");
    }
    return words[i];
  };
  if (name == ".unique") {
    result_.parts.uniqueId = Number(argument(1), 0, 0xFFFFFFFF);
  } else if (name == ".seed") {
    const std::string_view which = argument(1);
    const uint32_t seed = Number(argument(2), 0, 0xFFFFFFFF);
    if (which == "texts") {
      result_.parts.textSeed = seed;
    } else if (which == "names") {
      result_.parts.nameSeed = seed;
    } else if (which == "code") {
      result_.parts.codeSeed = seed;
    } else {
      Fail("\".seed\" takes texts, names or code");
    }
  } else if (name == ".name") {
    // The offset is dropped: the directive serves to place the name in the pool at this point,
    // ahead of names first used later.
    InternName(argument(1));
  } else if (name == ".text") {
    InternText(argument(1));
  } else if (name == ".raw") {
    for (size_t i = 1; i < words.size(); ++i) {
      uint32_t byte = 0;
      const auto [end, error] =
          std::from_chars(words[i].data(), words[i].data() + words[i].size(), byte, 16);
      // from_chars alone would take a single digit, so the size is checked as well; "4" and "4g"
      // both fail.
      if (words[i].size() != 2 || error != std::errc() || end != words[i].data() + 2) {
        Fail("\".raw\" takes bytes in two hexadecimal digits, not \"" + std::string(words[i]) +
             "\"");
      }
      result_.parts.code.push_back(static_cast<uint8_t>(byte));
    }
  } else {
    Fail("unknown directive \"" + std::string(name) + "\"");
  }
}

// Both bounds are inclusive. A negative value that passes wraps to its two's complement: -1
// becomes 0xFFFFFFFF.
uint32_t Assembler::Number(std::string_view text, int64_t lowest, int64_t highest) {
  const auto value = Integer(text);
  if (!value || *value < lowest || *value > highest) {
    Fail("\"" + std::string(text) + "\" is not a number in range");
  }
  return static_cast<uint32_t>(*value);
}

// Returns the offset of the name in the pool, adding it with a NUL when it is new. After a first
// name of two encoded bytes, the next new one is at 3.
uint32_t Assembler::InternName(std::string_view written) {
  const auto content = Quoted(written);
  const auto name = content ? EncodeName(*content) : std::nullopt;
  if (!name) {
    Fail("bad name " + std::string(written));
  }
  if (const auto known = names_.find(*name); known != names_.end()) {
    return known->second;
  }
  auto& pool = result_.parts.names;
  const auto offset = static_cast<uint32_t>(pool.size());
  pool.insert(pool.end(), name->begin(), name->end());
  pool.push_back(0);
  names_.emplace(*name, offset);
  return offset;
}

// The offset counts bytes, not cells: a first text of two cells takes 6 bytes with its zero cell,
// so the next new one is at 6.
uint32_t Assembler::InternText(std::string_view written) {
  const auto content = Quoted(written);
  const auto cells = content ? EncodeTextCells(*content) : std::nullopt;
  if (!cells) {
    Fail("bad text " + std::string(written));
  }
  if (const auto known = texts_.find(*cells); known != texts_.end()) {
    return known->second;
  }
  auto& pool = result_.parts.texts;
  const auto offset = static_cast<uint32_t>(pool.size());
  for (uint16_t cell : *cells) {
    AppendU16(pool, cell);
  }
  AppendU16(pool, 0);
  texts_.emplace(*cells, offset);
  return offset;
}

// Each id may be set once. The table grows to reach the id, with 0 in the gaps: id 3 in an empty
// table makes four entries. The upper limit keeps one large id from forcing a huge table.
void Assembler::SetMessage(uint32_t id, uint32_t offset) {
  auto& table = result_.parts.messages;
  if (id >= 0x100000) {
    Fail("message id " + std::to_string(id) + " is too large");
  }
  if (id >= table.size()) {
    table.resize(id + 1, 0);
    messageSet_.resize(id + 1, false);
  }
  if (messageSet_[id]) {
    Fail("message id " + std::to_string(id) + " is used twice");
  }
  table[id] = offset;
  messageSet_[id] = true;
}

// Gives the field's 32 bits for a written value, which must not be empty; Operand sees to that. A
// leading "#" skips the kind's own notation and writes a plain number, for instance a pool offset
// in a name field. `fixupAt` matters only for a label target.
uint32_t Assembler::Value(OperandKind kind, std::string_view value, size_t fixupAt) {
  if (value.size() > 1 && value[0] == '#') {
    return Number(value.substr(1), INT32_MIN, 0xFFFFFFFF);
  }
  switch (kind) {
    case OperandKind::kU32:
    case OperandKind::kMessageId:
      return Number(value, INT32_MIN, 0xFFFFFFFF);
    case OperandKind::kS32:
      return Number(value, INT32_MIN, INT32_MAX);
    case OperandKind::kU16:
      return Number(value, 0, 0xFFFF);
    case OperandKind::kS16:
      // Masked to the field's two bytes: -1 gives 0xFFFF.
      return Number(value, INT16_MIN, INT16_MAX) & 0xFFFF;
    case OperandKind::kF32: {
      const std::string text(value);
      char* end = nullptr;
      // strtof sets errno on a range error but does not clear it, so an old value would look like
      // a failure.
      errno = 0;
      const float number = std::strtof(text.c_str(), &end);
      if (text.empty() || *end != 0 || errno != 0) {
        Fail("\"" + text + "\" is not a number");
      }
      return std::bit_cast<uint32_t>(number);
    }
    case OperandKind::kName:
      return InternName(value);
    case OperandKind::kText:
      return InternText(value);
    case OperandKind::kTarget: {
      if (value[0] == '@') {
        const std::string_view module = value.substr(1);
        const uint32_t offset =
            InternName(Quoted(module) ? module : "\"" + std::string(module) + "\"");
        // The offset shares its word with the flag bit, so it has to stay below that bit.
        if (offset >= kModuleTargetBit) {
          Fail("the name table is too large for a module target");
        }
        return kModuleTargetBit | offset;
      }
      if (IsIdentifier(value)) {
        // The 0 only holds the place until Run writes the label's offset over it.
        fixups_.push_back({fixupAt, std::string(value), line_});
        return 0;
      }
      return Number(value, 0, 0xFFFFFFFF);
    }
    // The three bank letters fill the low bytes and the index the top one: ABC[5] gives
    // 0x05434241, stored as 41 42 43 05.
    case OperandKind::kVariable: {
      if (value.size() < 6 || value[3] != '[' || value.back() != ']') {
        Fail("a variable is written BANK[index], not \"" + std::string(value) + "\"");
      }
      const uint32_t index = Number(value.substr(4, value.size() - 5), 0, 255);
      return static_cast<uint8_t>(value[0]) | (static_cast<uint8_t>(value[1]) << 8) |
             (static_cast<uint32_t>(static_cast<uint8_t>(value[2])) << 16) | (index << 24);
    }
    // Each kind accepts its own operators only, though a plain number passes for either.
    case OperandKind::kComparison:
    case OperandKind::kAssignment: {
      static const std::map<std::string_view, uint32_t> kComparisons = {
          {"==", 0}, {"<", 1}, {">", 2}, {"<=", 3}, {">=", 4}, {"!=", 10}};
      static const std::map<std::string_view, uint32_t> kAssignments = {
          {"=", 5}, {"+=", 6}, {"-=", 7}, {"*=", 8}, {"/=", 9}};
      const auto& table = kind == OperandKind::kComparison ? kComparisons : kAssignments;
      if (const auto found = table.find(value); found != table.end()) {
        return found->second;
      }
      return Number(value, 0, 0xFFFFFFFF);
    }
  }
  return 0;
}

void Assembler::Operand(std::vector<uint8_t>& bytes, size_t at, OperandKind kind,
                        std::string_view value, bool& messageIdGiven, uint32_t& messageId) {
  if (value.empty() || value == "-") {
    return;  // the bytes stay 0xFF: the field's default
  }
  // The instruction's bytes are not in the code yet, so its start is the current code size. This
  // holds only while nothing is appended before Instruction finishes.
  const size_t codeAt = result_.parts.code.size() + at;
  const uint32_t number = Value(kind, value, codeAt);
  if (kind == OperandKind::kMessageId) {
    messageIdGiven = true;
    messageId = number;
  }
  if (OperandWidth(kind) == 2) {
    SetU16(bytes, at, static_cast<uint16_t>(number));
  } else {
    SetU32(bytes, at, number);
  }
}

// Sorts the operands into single fields and group records first, because the number of records
// decides the length. The bytes are then filled in a buffer of their own and join the code last.
void Assembler::Instruction(const OpcodeLayout& layout,
                            std::span<const std::string_view> operands) {
  std::vector<std::pair<std::string_view, std::string_view>> given;
  std::vector<std::vector<std::string_view>> records;
  for (std::string_view operand : operands) {
    // Splits at the first equals sign, so an operator can itself contain one: "op===" is the name
    // "op" with the value "==".
    const size_t equals = operand.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      Fail("operands are written name=value, not \"" + std::string(operand) + "\"");
    }
    const std::string_view name = operand.substr(0, equals);
    const std::string_view value = operand.substr(equals + 1);
    // Each use of the group's name adds one record, in written order. A record may have fewer
    // values than the group has fields; the rest keep their default.
    if (layout.group && name == layout.group->name) {
      records.push_back(Split(value, ','));
      if (records.back().size() > layout.group->fields.size()) {
        Fail("too many values for \"" + std::string(name) + "\"");
      }
    } else {
      given.emplace_back(name, value);
    }
  }
  // With a fixed part of 12 bytes and a stride of 8, three records give 36. The length has to fit
  // the 16-bit field at offset 2.
  const size_t length =
      layout.fixedLength + (layout.group ? records.size() * layout.group->stride : 0);
  if (length > 0xFFFF) {
    Fail("the instruction is longer than 65535 bytes");
  }
  // Filled with 0xFF so that a field not given reads as its default.
  std::vector<uint8_t> bytes(length, 0xFF);
  SetU16(bytes, 0, layout.opcode);
  SetU16(bytes, 2, static_cast<uint16_t>(length));
  bool messageIdGiven = false;
  uint32_t messageId = 0;
  bool hasMessageId = false;
  for (const OperandField& field : layout.fields) {
    hasMessageId = hasMessageId || field.kind == OperandKind::kMessageId;
  }
  for (const auto& [name, value] : given) {
    const OperandField* field = nullptr;
    for (const OperandField& candidate : layout.fields) {
      if (candidate.name == name) {
        field = &candidate;
      }
    }
    if (field == nullptr) {
      Fail(std::string(layout.mnemonic) + " has no operand \"" + std::string(name) + "\"");
    }
    Operand(bytes, field->offset, field->kind, value, messageIdGiven, messageId);
  }
  if (layout.group) {
    // Written even when there are no records, since the 0xFF filler would otherwise stand as the
    // count.
    SetU32(bytes, layout.group->countOffset, static_cast<uint32_t>(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
      const size_t base = layout.group->firstOffset + k * layout.group->stride;
      for (size_t i = 0; i < records[k].size(); ++i) {
        const OperandField& field = layout.group->fields[i];
        Operand(bytes, base + field.offset, field.kind, records[k][i], messageIdGiven, messageId);
      }
    }
  }
  // Taken before the bytes are appended, so it is the offset of this instruction's first byte.
  const auto offset = static_cast<uint32_t>(result_.parts.code.size());
  if (hasMessageId) {
    if (!messageIdGiven) {
      // The automatic id is one past the highest so far: after ids 0 and 5 it is 6, and the gap is
      // not reused.
      messageId = static_cast<uint32_t>(result_.parts.messages.size());
      for (const OperandField& field : layout.fields) {
        if (field.kind == OperandKind::kMessageId) {
          SetU32(bytes, field.offset, messageId);
        }
      }
    }
    SetMessage(messageId, offset);
  }
  result_.parts.code.insert(result_.parts.code.end(), bytes.begin(), bytes.end());
}

}  // namespace

AssemblyResult AssembleModule(std::string_view source) { return Assembler().Run(source); }

}  // namespace tools
