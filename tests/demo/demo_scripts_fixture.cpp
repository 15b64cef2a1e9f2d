/*
 * Assembles the sample game's scripts and lists the names their instructions use, with the archive
 * entry each one stands for. DemoModules assembles the .txt sources on its first call and keeps
 * the result. UsedNames then walks each module's code bytes by the lengths in the instruction
 * headers, lets the opcode layout say which operands are names, and looks their text up in the
 * module's name bytes. A table keyed by mnemonic and field turns that text into an archive and an
 * entry; a name without a row keeps its bare text and an empty archive.
 */
#include "demo_scripts_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/module_opcodes.h"

namespace demo_test {
namespace {

// Little-endian: 78 56 34 12 gives 0x12345678. A read that would pass the end gives 0xFFFFFFFF,
// the same value AddName takes for "no name", so a cut-off operand adds nothing.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0xFFFFFFFF;
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Reads up to the zero byte or the end of the name bytes; an offset past the end gives an empty
// name.
std::string NameAt(const tools::ModuleParts& parts, uint32_t offset) {
  std::string name;
  for (size_t i = offset; i < parts.names.size() && parts.names[i] != 0; ++i) {
    name += static_cast<char>(parts.names[i]);
  }
  return name;
}

// Which archive a name operand of this mnemonic picks, and the extension it gets.
struct NameRule {
  std::string_view mnemonic, field, archive, prefix, extension;
};
// Each pair of mnemonic and field may have one row only: AddName does not stop at a match, so a
// second row would add its prefix and extension to an entry that already has them.
constexpr NameRule kNameRules[] = {
    {"Background", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundKeepSprites", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundAt", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundFilter", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundFilterKeepSprites", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundFilterAt", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundPan", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundPanFilter", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundMask", "picture", "misc/bg.pk", "", ".sg"},
    {"BackgroundMask", "mask", "misc/grp.pk", "trans/", ".sg"},
    {"Sprite", "picture", "misc/chr.pk", "", ".sg"},
    {"SpriteFilter", "picture", "misc/chr.pk", "", ".sg"},
    {"SpriteChange", "picture", "misc/chr.pk", "", ".sg"},
    {"Sprites3", "sprite0", "misc/chr.pk", "", ".sg"},
    {"Sprites3", "sprite1", "misc/chr.pk", "", ".sg"},
    {"Sprites3", "sprite2", "misc/chr.pk", "", ".sg"},
    {"EffectLayer", "picture", "misc/eff.pk", "", ".sg"},
    {"Sound", "name", "misc/se.pk", "", ".px"},
    {"SoundOn", "name", "misc/se.pk", "", ".px"},
    {"BgmPlay", "name", "sound/music.pk", "", ".px"},
    {"EnvPlay", "name", "sound/env.pk", "", ".px"},
    {"VoiceMessage", "voice", "voice/voice.pk", "", ".px"},
    {"VoiceMessageLinks", "voice", "voice/voice.pk", "", ".px"},
    {"SelectPreview", "picture", "misc/bg.pk", "", ".sg"},
    {"SelectPreview", "voice", "voice/voice.pk", "", ".px"},
};

void AddName(std::vector<UsedName>& out, const std::string& module,
             const tools::OpcodeLayout& layout, const tools::OperandField& field, uint32_t value,
             const tools::ModuleParts& parts) {
  if (value == 0xFFFFFFFF) return;
  UsedName used{module, std::string(layout.mnemonic), "", NameAt(parts, value)};
  for (const NameRule& rule : kNameRules) {
    // The mnemonic alone is not enough: BackgroundMask takes its picture from misc/bg.pk but its
    // mask from misc/grp.pk, where a mask named "x" becomes "trans/x.sg".
    if (rule.mnemonic == layout.mnemonic && rule.field == field.name) {
      used.archive = rule.archive;
      used.entry = std::string(rule.prefix) + used.entry + std::string(rule.extension);
    }
  }
  out.push_back(used);
}

void AddNames(std::vector<UsedName>& out, const std::string& module,
              const tools::ModuleParts& parts) {
  const std::vector<uint8_t>& code = parts.code;
  for (size_t at = 0; at + 4 <= code.size();) {
    const uint16_t opcode = static_cast<uint16_t>(code[at] | code[at + 1] << 8);
    const uint16_t length = static_cast<uint16_t>(code[at + 2] | code[at + 3] << 8);
    // The length counts the four header bytes too. A smaller one cannot be right, and 0 would keep
    // the walk on the same instruction for ever.
    if (length < 4) break;
    if (const tools::OpcodeLayout* layout = tools::FindOpcodeLayout(opcode)) {
      for (const tools::OperandField& field : layout->fields) {
        if (field.kind == tools::OperandKind::kName) {
          AddName(out, module, *layout, field, U32At(code, at + field.offset), parts);
        }
      }
      if (layout->group) {
        const uint32_t count = U32At(code, at + layout->group->countOffset);
        // The limit of 64 records bounds the loop when the count is damaged or reads as 0xFFFFFFFF
        // past the end.
        for (uint32_t k = 0; k < count && k < 64; ++k) {
          const size_t record = at + layout->group->firstOffset + k * layout->group->stride;
          for (const tools::OperandField& field : layout->group->fields) {
            if (field.kind == tools::OperandKind::kName) {
              AddName(out, module, *layout, field, U32At(code, record + field.offset), parts);
            }
          }
        }
      }
    }
    // Opcodes without a layout are stepped over by their length as well, so they do not end the
    // walk.
    at += length;
  }
}

}  // namespace

const std::map<std::string, tools::AssemblyResult>& DemoModules() {
  static const std::map<std::string, tools::AssemblyResult> modules = [] {
    std::map<std::string, tools::AssemblyResult> out;
    for (const auto& entry : std::filesystem::directory_iterator(YOMITE_DEMO_SCRIPTS)) {
      if (entry.path().extension() != ".txt") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // The key is the file name without its extension, so start.txt becomes "start". A failed
      // assembly is kept too, with its error for the tests to report.
      out[entry.path().stem().string()] = tools::AssembleModule(text.str());
    }
    return out;
  }();
  return modules;
}

std::vector<UsedName> UsedNames() {
  std::vector<UsedName> out;
  // Names come in order of module, then of code; a name used twice is listed twice.
  for (const auto& [name, assembled] : DemoModules()) AddNames(out, name, assembled.parts);
  return out;
}

}  // namespace demo_test
