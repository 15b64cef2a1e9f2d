/*
 * Builds a table that says where each operand of an instruction lies and how it is encoded, and
 * finds entries in it by opcode or by mnemonic. BuildLayouts puts the rows together from field
 * lists shared between related instructions, and FixedLength works out each row's length from its
 * fields. The table is built on the first request and then stays unchanged, so the lookups can
 * hand out pointers into it. Offsets of fixed operands count from the start of the instruction, so
 * the first operand is at 4, after the opcode and length.
 */
#include "tools/module_opcodes.h"

#include <algorithm>
#include <initializer_list>

namespace tools {

namespace {

using K = OperandKind;
using Fields = std::vector<OperandField>;

// The eight fields of a colour filter block starting at `base`.
Fields FilterBlock(uint16_t base) {
  // The block takes 32 bytes, so a field placed after it starts at base + 32: BackgroundFilter has
  // its block at 8 and its transition at 40. The casts are needed because base + 4 is an int,
  // which braces refuse to narrow to uint16_t.
  return {{"dark", base, K::kU32},
          {"middle", static_cast<uint16_t>(base + 4), K::kU32},
          {"light", static_cast<uint16_t>(base + 8), K::kU32},
          {"noise", static_cast<uint16_t>(base + 12), K::kF32},
          {"gammaRed", static_cast<uint16_t>(base + 16), K::kF32},
          {"gammaGreen", static_cast<uint16_t>(base + 20), K::kF32},
          {"gammaBlue", static_cast<uint16_t>(base + 24), K::kF32},
          {"mirror", static_cast<uint16_t>(base + 28), K::kU32}};
}

// Only concatenates; offsets are not shifted, so each part must already carry its final ones. The
// order of the parts is the order in which the listing prints the operands.
Fields Join(std::initializer_list<Fields> parts) {
  Fields all;
  for (const Fields& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Takes the furthest end of any field, not the sum of widths, so gaps between fields are counted
// and the field order doesn't matter.
size_t FixedLength(const Fields& fields, const std::optional<RepeatedGroup>& group) {
  // The head of 2 opcode bytes and 2 length bytes is the minimum, and the whole length of an
  // instruction without operands.
  size_t end = 4;
  for (const OperandField& field : fields) {
    end = std::max(end, field.offset + OperandWidth(field.kind));
  }
  if (group) {
    // Covers the count word, which is not in the field list. Select has its last field ending at 8
    // and its records starting at 12, so its fixed length is 12.
    end = std::max<size_t>(end, group->firstOffset);
  }
  // Rounds up to a multiple of 4: WaitSprites has one 16-bit operand at 4, ending at 6, and gets
  // (6 + 3) / 4 * 4 = 8.
  return (end + 3) / 4 * 4;
}

// The names are views of string literals, which last as long as the program, so copying the views
// into the result leaves nothing dangling.
std::vector<OpcodeLayout> BuildLayouts() {
  const Fields none;
  // Ends at 12, which is where MessageLinks puts its count, with the records from 16. Lengthening
  // this list would mean moving both offsets in that row.
  const Fields message = {{"id", 4, K::kMessageId}, {"text", 8, K::kText}};
  // The speaker comes before the text, so the text is at 12 here and not at 8 as in a plain
  // message. The list ends at 20, the count offset of VoiceMessageLinks.
  const Fields voiceMessage = {{"id", 4, K::kMessageId},
                               {"speaker", 8, K::kText},
                               {"text", 12, K::kText},
                               {"voice", 16, K::kName}};
  // These offsets count from the start of a record, not of the instruction. The two 16-bit fields
  // and the target fill 8 bytes, the stride given in the rows that use it.
  const Fields link = {{"first", 0, K::kU16}, {"count", 2, K::kU16}, {"target", 4, K::kTarget}};
  const Fields target = {{"target", 4, K::kTarget}};
  // Shared by the jump, call and return forms, so IfReturn carries a target operand as well and is
  // 20 bytes long like the others.
  const Fields test = {{"variable", 4, K::kVariable},
                       {"op", 8, K::kComparison},
                       {"value", 12, K::kF32},
                       {"target", 16, K::kTarget}};
  // Differs from the list above only in the word at 12, which is a second variable instead of a
  // float constant.
  const Fields testVar = {{"variable", 4, K::kVariable},
                          {"op", 8, K::kComparison},
                          {"other", 12, K::kVariable},
                          {"target", 16, K::kTarget}};
  const Fields object = {{"object", 4, K::kU32}};
  const Fields fadeOut = {{"object", 4, K::kU32}, {"seconds", 8, K::kF32}};
  const Fields background = {{"picture", 4, K::kName}, {"transition", 8, K::kU32}};
  // Ends at 44, where BackgroundFilterAt adds its x and y.
  const Fields backgroundFilter =
      Join({{{"picture", 4, K::kName}}, FilterBlock(8), {{"transition", 40, K::kU32}}});
  // Four 16-bit coordinates share the two words at 8 and 12. The list ends at 24, where the plain
  // pan adds its transition and the filtered one its block, which moves the transition to 24 + 32
  // = 56.
  const Fields pan = {{"picture", 4, K::kName}, {"startX", 8, K::kS16}, {"startY", 10, K::kS16},
                      {"endX", 12, K::kS16},    {"endY", 14, K::kS16},  {"delay", 16, K::kF32},
                      {"duration", 20, K::kF32}};
  // Slot and transition are 16-bit and share the word at 4, so the list ends at 12, where
  // SpriteFilter starts its block.
  const Fields sprite = {
      {"slot", 4, K::kU16}, {"transition", 6, K::kU16}, {"picture", 8, K::kName}};
  const Fields spriteMoveAxis = {{"slot", 4, K::kU16}, {"to", 6, K::kS16}, {"seconds", 8, K::kF32}};
  const Fields viewport = {
      {"x0", 4, K::kS32}, {"y0", 8, K::kS32}, {"x1", 12, K::kS32}, {"y1", 16, K::kS32}};
  const Fields seconds = {{"seconds", 4, K::kF32}};
  const Fields flag = {{"on", 4, K::kU32}};

  // Has no length member: the length is derived from the fields below, so a new row can't disagree
  // with its own operands.
  struct Row {
    uint16_t opcode;
    std::string_view mnemonic;
    Fields fields;
    std::optional<RepeatedGroup> group;
  };
  // Opcodes and mnemonics must each stay unique, since both lookups return the first match and a
  // later duplicate would never be found. A group lists its name, count offset, first record
  // offset, stride and record fields: SelectPreview counts at 8, starts at 12 and steps by 24, the
  // size of its six 4-byte fields, so choice 1 begins at 36. An empty last member means no
  // repeated records.
  const std::vector<Row> rows = {
      {0x01, "Message", message, {}},
      {0x84, "MessageLinks", message, RepeatedGroup{"link", 12, 16, 8, link}},
      {0x02, "VoiceMessage", voiceMessage, {}},
      {0x85, "VoiceMessageLinks", voiceMessage, RepeatedGroup{"link", 20, 24, 8, link}},
      {0x03,
       "BgmPlay",
       {{"object", 4, K::kU32},
        {"name", 8, K::kName},
        {"volume", 12, K::kF32},
        {"fadeIn", 16, K::kF32}},
       {}},
      {0x04, "BgmFadeOut", fadeOut, {}},
      {0x1D, "BgmStop", object, {}},
      {0x16,
       "EnvPlay",
       {{"object", 4, K::kU32},
        {"name", 8, K::kName},
        {"volume", 12, K::kF32},
        {"pan", 16, K::kF32}},
       {}},
      {0x17, "EnvFadeOut", fadeOut, {}},
      {0x1F, "EnvStop", object, {}},
      {0x05, "Sound", {{"name", 4, K::kName}, {"volume", 8, K::kF32}}, {}},
      {0x73, "SoundOn", {{"bank", 4, K::kU32}, {"name", 8, K::kName}, {"volume", 12, K::kF32}}, {}},
      {0x37, "SoundStop", none, {}},
      {0x74, "SoundStopOn", {{"bank", 4, K::kU32}}, {}},
      {0x49, "WaitSound", seconds, {}},
      {0x26, "WaitBgm", {{"object", 4, K::kU32}, {"position", 8, K::kF32}}, {}},
      {0x06, "Background", background, {}},
      {0x15, "BackgroundKeepSprites", background, {}},
      {0x20, "BackgroundAt", Join({background, {{"x", 12, K::kS32}, {"y", 16, K::kS32}}}), {}},
      {0x2A, "BackgroundFilter", backgroundFilter, {}},
      {0x2B, "BackgroundFilterKeepSprites", backgroundFilter, {}},
      {0x2C,
       "BackgroundFilterAt",
       Join({backgroundFilter, {{"x", 44, K::kS32}, {"y", 48, K::kS32}}}),
       {}},
      {0x07, "BackgroundPan", Join({pan, {{"transition", 24, K::kU32}}}), {}},
      {0x2D,
       "BackgroundPanFilter",
       Join({pan, FilterBlock(24), {{"transition", 56, K::kU32}}}),
       {}},
      {0x97, "BackgroundMask", {{"picture", 4, K::kName}, {"mask", 8, K::kName}}, {}},
      {0x08, "Sprite", sprite, {}},
      {0x2E, "SpriteFilter", Join({sprite, FilterBlock(12)}), {}},
      {0x3B,
       "Sprites3",
       {{"sprite0", 4, K::kName},
        {"sprite1", 8, K::kName},
        {"sprite2", 12, K::kName},
        {"transition", 16, K::kU32}},
       {}},
      {0x8E,
       "SpriteChange",
       {{"slot", 4, K::kU16}, {"picture", 8, K::kName}, {"transition", 12, K::kU32}},
       {}},
      {0x93,
       "ClearSprites",
       {{"first", 4, K::kU16}, {"count", 6, K::kS16}, {"transition", 8, K::kU32}},
       {}},
      {0x8F,
       "SpriteMove",
       {{"slot", 4, K::kU16}, {"x", 8, K::kS16}, {"y", 10, K::kS16}, {"seconds", 12, K::kF32}},
       {}},
      {0x95, "SpriteMoveX", spriteMoveAxis, {}},
      {0x96, "SpriteMoveY", spriteMoveAxis, {}},
      {0x94, "WaitSprites", {{"slot", 4, K::kS16}}, {}},
      {0x82, "EffectLayer", sprite, {}},
      {0x83, "BgAnimation", {{"sequence", 4, K::kName}, {"queue", 8, K::kName}}, {}},
      {0x8D, "WaitBgAnimation", {{"extraTicks", 4, K::kU32}}, {}},
      {0x87, "Viewport", viewport, {}},
      {0x8C, "ViewportMove", Join({viewport, {{"seconds", 20, K::kF32}}}), {}},
      {0x98, "TransitionContinue", none, {}},
      {0x4D, "Flash", {{"colour", 4, K::kU32}}, {}},
      {0x4E, "Quake", {{"direction", 4, K::kU32}}, {}},
      {0x51,
       "FlashInOut",
       {{"fadeIn", 4, K::kF32},
        {"hold", 8, K::kF32},
        {"fadeOut", 12, K::kF32},
        {"colour", 16, K::kU32},
        {"blend", 20, K::kU32}},
       {}},
      {0x52,
       "Oscillate",
       {{"fadeIn", 4, K::kF32},
        {"hold", 8, K::kF32},
        {"fadeOut", 12, K::kF32},
        {"frequency", 16, K::kF32},
        {"amplitude", 20, K::kF32},
        {"direction", 24, K::kF32},
        {"wave", 28, K::kU16},
        {"unused", 30, K::kU16}},
       {}},
      {0x10, "Wait", seconds, {}},
      {0x1C, "WaitNoClick", seconds, {}},
      {0x1B,
       "Movie",
       {{"movie", 4, K::kName}, {"second", 8, K::kName}, {"flags", 12, K::kU32}},
       {}},
      {0x8A, "Screenshot", {{"file", 4, K::kName}}, {}},
      {0x9B, "TestAllUnlocked", none, {}},
      {0x9C, "UnlockAll", none, {}},
      {0x9D, "LockAll", none, {}},
      {0x09,
       "Select",
       {{"id", 4, K::kMessageId}},
       RepeatedGroup{"choice", 8, 12, 8, {{"text", 0, K::kText}, {"target", 4, K::kTarget}}}},
      {0x99,
       "SelectPreview",
       {{"id", 4, K::kMessageId}},
       RepeatedGroup{"choice",
                     8,
                     12,
                     24,
                     {{"text", 0, K::kText},
                      {"target", 4, K::kTarget},
                      {"picture", 8, K::kName},
                      {"speaker", 12, K::kText},
                      {"message", 16, K::kText},
                      {"voice", 20, K::kName}}}},
      {0x0A, "Jump", target, {}},
      {0x0B, "Call", target, {}},
      {0x0C, "Return", none, {}},
      {0x86, "ReturnFromSystem", none, {}},
      {0x0D, "IfJump", test, {}},
      {0x0E, "IfCall", test, {}},
      {0x0F, "IfReturn", test, {}},
      {0x21, "IfVarJump", testVar, {}},
      {0x22, "IfVarCall", testVar, {}},
      {0x23, "IfVarReturn", testVar, {}},
      {0x14,
       "SetConst",
       {{"variable", 4, K::kVariable}, {"op", 8, K::kAssignment}, {"value", 12, K::kF32}},
       {}},
      {0x30,
       "SetVar",
       {{"variable", 4, K::kVariable}, {"op", 8, K::kAssignment}, {"source", 12, K::kVariable}},
       {}},
      {0x8B, "Random", {{"variable", 4, K::kVariable}, {"n", 8, K::kU32}}, {}},
      {0x2F, "Caption", {{"text", 4, K::kText}}, {}},
      {0x25, "ForcedAuto", flag, {}},
      {0x35, "NoSave", flag, {}},
      {0x9A, "ScriptFlags", {{"flags", 4, K::kU32}}, {}},
      {0x77, "Zapping", none,
       RepeatedGroup{"zap", 4, 8, 8, {{"target", 0, K::kTarget}, {"entry", 4, K::kU32}}}},
      {0x78, "PushBackgrounds", none, {}},
      {0x79, "PopBackgrounds", none, {}},
      {0x7A, "PushSprites", none, {}},
      {0x7B, "PopSprites", none, {}},
      {0x7C, "PushEffects", none, {}},
      {0x7D, "PopEffects", none, {}},
      {0x7E, "PushEnv", none, {}},
      {0x7F, "PopEnv", none, {}},
      {0x45, "PushBgm", none, {}},
      {0x46, "PopBgm", none, {}},
      {0x80, "PushWindows", none, {}},
      {0x81, "PopWindows", none, {}},
      {0x36, "Title", none, {}},
      {0x42, "Quit", none, {}},
      {0x43, "NewGame", none, {}},
  };
  std::vector<OpcodeLayout> layouts;
  for (const Row& row : rows) {
    layouts.push_back(
        {row.opcode, row.mnemonic, row.fields, row.group, FixedLength(row.fields, row.group)});
  }
  return layouts;
}

}  // namespace

// A new kind counts as four bytes unless it is added here, and FixedLength depends on the answer.
size_t OperandWidth(OperandKind kind) {
  return kind == OperandKind::kU16 || kind == OperandKind::kS16 ? 2 : 4;
}

const std::vector<OpcodeLayout>& ModuleOpcodeLayouts() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together. The vector is const afterwards, so pointers to its elements stay valid.
  static const std::vector<OpcodeLayout> layouts = BuildLayouts();
  return layouts;
}

// Scans the table in row order and compares all 16 bits of the opcode. Returns null for an unknown
// one, which the listing takes as the sign to print raw bytes, so callers must test the result.
const OpcodeLayout* FindOpcodeLayout(uint16_t opcode) {
  for (const OpcodeLayout& layout : ModuleOpcodeLayouts()) {
    if (layout.opcode == opcode) {
      return &layout;
    }
  }
  return nullptr;
}

// The match is exact, including case: "jump" does not find Jump. An unknown mnemonic gives null; a
// found pointer refers to the shared table and must not be freed.
const OpcodeLayout* FindOpcodeLayout(std::string_view mnemonic) {
  for (const OpcodeLayout& layout : ModuleOpcodeLayouts()) {
    if (layout.mnemonic == mnemonic) {
      return &layout;
    }
  }
  return nullptr;
}

}  // namespace tools
