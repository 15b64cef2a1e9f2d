/*
 * Builds small modules in memory, loads them with TScriptFile::Load and checks what the accessors
 * return. HandMadeParts gives the base module, WithCode swaps its code, and Loaded turns the bytes
 * into a loaded module, so a test need set only the part it is about. From there the tests follow
 * a module at work: fetching moves the program counter and records a history, calls and jumps move
 * it within the code, and a dump carries it to a second module. Refused input must leave the
 * module as it was. The last tests check instruction operands and conversions without a module.
 */
#include "script/script_module.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "script/module_fixture.h"
#include "tools/module_writer.h"

namespace {

using script_test::Code;
using script_test::Instruction;
using script_test::PatchU32;

// A module written out by hand with seeds 0: text "A", line break; names "sub" and "x";
// code: one JUMP 0; message 0 at offset 0; UNIQUE id 77.
const std::vector<uint8_t> kHandMade = {
    'f',  'O', 'R',  'V', 92,  0,   0,   0,                // magic, total size
    'c',  'T', 'E',  'X', 22,  0,   0,   0, 16,  0, 0, 0,  // texts: size 22, head 16
    0,    0,   0,    0,                                    // seed 0
    0,    'A', 0xFF, 'n', 0,   0,                          // "A", FF "n", end
    'c',  'F', 'N',  'M', 22,  0,   0,   0, 16,  0, 0, 0,  // names: size 22, head 16
    0,    0,   0,    0,   's', 'u', 'b', 0, 'x', 0,        // seed 0, "sub", "x"
    'c',  'C', 'O',  'D', 40,  0,   0,   0, 28,  0, 0, 0,  // code: size 40, head 28
    36,   0,   0,    0,   0,   0,   0,   0,                // code end 36, seed 0
    77,   0,   0,    0,   1,   0,   0,   0,                // UNIQUE 77, 1 message
    0x0A, 0,   8,    0,   0,   0,   0,   0,                // JUMP 0
    0,    0,   0,    0};                                   // message 0 at 0

// The same module as kHandMade, given as parts. The two must be changed together, because
// LoadsAModuleWrittenByHand compares the written bytes with the table.
tools::ModuleParts HandMadeParts() {
  tools::ModuleParts parts;
  parts.texts = {0, 'A', 0xFF, 'n', 0, 0};
  parts.names = {'s', 'u', 'b', 0, 'x', 0};
  parts.code = Instruction(0x0A, {0});
  parts.messages = {0};
  parts.uniqueId = 77;
  parts.textSeed = parts.nameSeed = parts.codeSeed = 0;
  return parts;
}

// Loads with 1024 bytes of locals and room for 256 calls. The check is an EXPECT because ASSERT
// cannot be used in a function that returns a value; a failed load is reported with its reason and
// the module is returned all the same.
TScriptFile Loaded(std::span<const uint8_t> bytes, const char* name = "m") {
  TScriptFile module;
  std::string why;
  EXPECT_TRUE(module.Load(0, bytes, name, 1024, 256, &why)) << why;
  return module;
}

TEST(ScriptModule, LoadsAModuleWrittenByHand) {
  // 8 bytes of head, then chunks of 22, 22 and 40.
  ASSERT_EQ(kHandMade.size(), 92u);
  EXPECT_EQ(tools::WriteModule(HandMadeParts()).bytes, kHandMade);
  const TScriptFile module = Loaded(kHandMade, "hand");
  EXPECT_EQ(module.Name(), "hand");
  EXPECT_EQ(module.UniqueId(), 77u);
  EXPECT_EQ(module.MessageCount(), 1u);
  EXPECT_EQ(module.CodeSize(), 8u);
  EXPECT_EQ(module.NameAt(0).value_or("?"), "sub");
  // Names are found by byte offset: "sub" and its NUL take 0 to 3, so "x" starts at 4.
  EXPECT_EQ(module.NameAt(4).value_or("?"), "x");
  const TTextCells text = module.TextAt(0);
  ASSERT_EQ(text.size(), 2u);
  // A cell is two bytes read low byte first: 00 41 gives 0x4100. The end cell is not counted,
  // which leaves two.
  EXPECT_EQ(text[0], 0x4100);
  EXPECT_EQ(text[1], ControlCell('n'));
  ASSERT_TRUE(module.MessageAddress(0).has_value());
  EXPECT_EQ(module.MessageAddress(0)->Opcode(), 0x0A);
  EXPECT_FALSE(module.MessageAddress(1).has_value());
  EXPECT_EQ(module.LocalsSize(), 1024);
  EXPECT_EQ(module.CallStackCapacity(), 256);
}

TEST(ScriptModule, ScrambledChunksLoadAsWritten) {
  tools::ModuleParts parts = HandMadeParts();
  parts.textSeed = 0x12345678;
  parts.nameSeed = 0x9ABCDEF0;
  parts.codeSeed = 0x0F1E2D3C;
  // 10 bytes: two whole words scrambled, the last two bytes stored as they are.
  parts.names = {'s', 'u', 'b', 0, 'l', 'o', 'n', 'g', 0xAB, 0};
  const auto image = tools::WriteModule(parts);
  const size_t tail = image.namesChunk + 16 + 8;
  EXPECT_EQ(image.bytes[tail], 0xAB);
  EXPECT_EQ(image.bytes[tail + 1], 0);
  const TScriptFile module = Loaded(image.bytes);
  EXPECT_EQ(std::vector<uint8_t>(module.Names().begin(), module.Names().end()), parts.names);
  EXPECT_EQ(module.NameAt(4).value_or("?"), "long\xAB");
  EXPECT_EQ(std::vector<uint8_t>(module.Code().begin(), module.Code().end()), parts.code);
  EXPECT_EQ(module.TextAt(0).size(), 2u);
}

TEST(ScriptModule, OnlyTheFirstChunkOfAKindCountsAndUnknownOnesAreSkipped) {
  tools::ModuleParts parts = HandMadeParts();
  const uint8_t otherText[] = {0, 'Z', 0, 0};
  const uint32_t seed[] = {0};
  // The unknown chunk stands before the known ones and the second cTEX after them. Reading either
  // as the texts would give 'Z', the cell 0x5A00, in place of 0x4100.
  parts.leadingChunks.push_back(tools::WriteChunk("cXYZ", {}, otherText, 0));
  parts.trailingChunks.push_back(tools::WriteChunk("cTEX", seed, otherText, 0));
  const TScriptFile module = Loaded(tools::WriteModule(parts).bytes);
  ASSERT_EQ(module.TextAt(0).size(), 2u);
  EXPECT_EQ(module.TextAt(0)[0], 0x4100);
}

// Each entry damages one field of the hand-made module; none may load.
struct Damage {
  const char* what;
  // Byte offset in kHandMade. The chunks start at 8, 30 and 52, so 12 and 34 are chunk sizes and
  // 16 and 60 head sizes; 64 is the code end and 76 the message count.
  size_t at;
  uint32_t value;
};

TEST(ScriptModule, DamagedModulesAreRefusedAndChangeNothing) {
  // Total size 58 cuts the code chunk, which starts at 52, after 6 bytes of its head. Two messages
  // need 8 bytes, but only 4 lie between the code end 36 and the chunk size 40. The huge count
  // times 4 is 0x100000004, which cut to 32 bits is 4 and would seem to fit.
  const Damage table[] = {
      {"magic", 0, 0x56524F67},
      {"total size past the file", 4, 93},
      {"total size below the head", 4, 4},
      {"total size cuts a chunk head", 4, 92 - 40 + 6},
      {"texts chunk size zero", 12, 0},
      {"texts chunk size below its head", 12, 11},
      {"texts chunk size past the total", 12, 0xFFFFFFF0},
      {"texts head size below the seed", 16, 12},
      {"texts head size past the chunk", 16, 23},
      {"names chunk size huge", 34, 0x80000000},
      {"code head size below its fields", 60, 24},
      {"code head size past the chunk", 60, 41},
      {"code end before the head", 64, 20},
      {"code end past the chunk", 64, 41},
      {"message table past its payload", 76, 2},
      {"message count huge", 76, 0x40000001},
  };
  // One module is kept through the whole loop, so a refused load that overwrote its name or code
  // would show.
  TScriptFile module = Loaded(kHandMade, "kept");
  for (const Damage& damage : table) {
    std::vector<uint8_t> bytes = kHandMade;
    PatchU32(bytes, damage.at, damage.value);
    std::string why;
    EXPECT_FALSE(module.Load(0, bytes, "bad", 1024, 256, &why)) << damage.what;
    EXPECT_FALSE(why.empty()) << damage.what;
    EXPECT_EQ(module.Name(), "kept") << damage.what;
    EXPECT_EQ(module.CodeSize(), 8u) << damage.what;
  }
  // Each length from 0 to 91 cuts the head or falls short of the total size 92 that it declares.
  for (size_t length = 0; length < kHandMade.size(); ++length) {
    EXPECT_FALSE(module.Load(0, std::span(kHandMade).first(length), "cut", 1024, 256))
        << "cut at " << length;
  }
}

TEST(ScriptModule, ModuleWithoutChunksHasNoCode) {
  const uint8_t bare[] = {'f', 'O', 'R', 'V', 8, 0, 0, 0};
  TScriptFile module = Loaded(bare);
  EXPECT_EQ(module.CodeSize(), 0u);
  EXPECT_FALSE(module.Fetch().has_value());
  const uint16_t skip[] = {1};
  EXPECT_FALSE(module.FindNextNotIn(skip).has_value());
  EXPECT_FALSE(module.NameAt(0).has_value());
  EXPECT_TRUE(module.TextAt(0).empty());
}

// The message table is emptied, so the code stands alone and may hold broken instructions.
tools::ModuleParts WithCode(std::vector<uint8_t> code) {
  tools::ModuleParts parts = HandMadeParts();
  parts.code = std::move(code);
  parts.messages.clear();
  return parts;
}

// Offsets 0, 8, 12, 16: a jump, a return, a return, a jump; all four fetched.
TScriptFile FourFetched() {
  TScriptFile module =
      Loaded(tools::WriteModule(WithCode(Code({Instruction(0x0A, {0}), Instruction(0x0C),
                                               Instruction(0x0C), Instruction(0x0A, {4})})))
                 .bytes);
  // Fetch does not carry out the jumps; it only moves on by each length, so the counter ends at 8
  // + 4 + 4 + 8 = 24.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(module.Fetch().has_value());
  }
  return module;
}

TEST(ScriptModule, FetchAdvancesAndKeepsTheHistory) {
  TScriptFile module = FourFetched();
  EXPECT_EQ(module.Pc(), 24);
  // Newest first. The failed fetch at the end of the code must add no entry, or a step back would
  // count it as an instruction.
  EXPECT_EQ(module.History()[0], 16);
  EXPECT_EQ(module.History()[1], 12);
  EXPECT_EQ(module.History()[2], 8);
  EXPECT_EQ(module.History()[3], 0);
  EXPECT_FALSE(module.Fetch().has_value());
  EXPECT_EQ(module.Pc(), 24);
  EXPECT_EQ(module.History()[0], 16);
}

TEST(ScriptModule, StepBackRunsAnInstructionAgain) {
  // 0 and 1 both go back to the instruction fetched last.
  for (int n : {0, 1}) {
    TScriptFile module = FourFetched();
    module.StepBack(n);
    EXPECT_EQ(module.Pc(), 16) << n;
    // The step takes its entry off the history: 16, 12, 8, 0 becomes 12, 8, 0, and 0 fills the
    // freed end.
    EXPECT_EQ(module.History()[0], 12) << n;
    EXPECT_EQ(module.History()[15], 0) << n;
  }
  TScriptFile module = FourFetched();
  module.StepBack(3);
  EXPECT_EQ(module.Pc(), 8);
  EXPECT_EQ(module.History()[0], 0);
  // 20 is clamped to 16: the oldest entry, 0 here since fewer were fetched.
  module = FourFetched();
  module.StepBack(20);
  EXPECT_EQ(module.Pc(), 0);
  EXPECT_EQ(module.History()[0], 0);
}

TEST(ScriptModule, BadLengthsEndTheCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
  };
  // A length of 0 would hold the counter in place for good, and 2 is less than the 4-byte head.
  // The third claims 12 of 8 bytes, and the last has no room for a length.
  const Case cases[] = {
      {"length 0", {0x0C, 0, 0, 0}},
      {"length 2", {0x0C, 0, 2, 0}},
      {"length past the code", {0x0C, 0, 12, 0, 0, 0, 0, 0}},
      {"head cut short", {0x0C, 0}},
  };
  for (const Case& c : cases) {
    TScriptFile module = Loaded(tools::WriteModule(WithCode(c.code)).bytes);
    EXPECT_FALSE(module.Fetch().has_value()) << c.what;
    EXPECT_EQ(module.Pc(), 0) << c.what;
    EXPECT_FALSE(module.FindNextNotIn({}).has_value()) << c.what;
  }
  // A bad instruction behind skipped ones ends the look-ahead too.
  std::vector<uint8_t> code = Code({Instruction(0x8F, {0, 0, 0}), {0x01, 0, 0, 0}});
  TScriptFile module = Loaded(tools::WriteModule(WithCode(code)).bytes);
  const uint16_t skip[] = {0x8F};
  EXPECT_FALSE(module.FindNextNotIn(skip).has_value());
}

TEST(ScriptModule, ShortInstructionsReadOnIntoTheCodeThatFollows) {
  // WaitSprites of 6 bytes, then a Return: the slot's default test takes in the Return's
  // opcode, as it does in the files; past the end of the code operands read as 0xFF.
  TScriptFile module =
      Loaded(tools::WriteModule(WithCode({0x94, 0, 6, 0, 0xFF, 0xFF, 0x0C, 0, 4, 0})).bytes);
  const auto wait = module.Fetch();
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(wait->Bytes().size(), 6u);
  // The default test takes four bytes, here FF FF 0C 00, so it fails although the 16-bit operand
  // itself reads as -1.
  EXPECT_FALSE(wait->IsDefault(4));
  EXPECT_EQ(wait->S16(4), -1);
  const auto ret = module.Fetch();
  ASSERT_TRUE(ret.has_value());
  EXPECT_EQ(ret->Opcode(), 0x0C);
  EXPECT_TRUE(ret->IsDefault(4));
  EXPECT_EQ(ret->U8(3), 0);
  EXPECT_EQ(ret->U8(4), 0xFF);
}

TEST(ScriptModule, FindNextNotInStepsOverListedOpcodes) {
  TScriptFile module = Loaded(
      tools::WriteModule(WithCode(Code({Instruction(0x8F, {1, 2, 3}), Instruction(0x95, {1, 2}),
                                        Instruction(0x08, {7, 8})})))
          .bytes);
  const uint16_t skip[] = {0x8F, 0x95};
  // The search starts at the program counter and leaves it there. It steps over 16 and 12 bytes to
  // the instruction at 28.
  auto found = module.FindNextNotIn(skip);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Opcode(), 0x08);
  EXPECT_EQ(found->U32(4), 7u);
  EXPECT_EQ(module.Pc(), 0);
  EXPECT_EQ(module.FindNextNotIn({})->Opcode(), 0x8F);
}

TEST(ScriptModule, CallsInsideTheModule) {
  TScriptFile module =
      Loaded(tools::WriteModule(
                 WithCode(Code({Instruction(0x0B, {12}), Instruction(0x0C), Instruction(0x0C)})))
                 .bytes);
  // The fetch puts the counter at 8, behind the call; resume -1 saves that value.
  module.Fetch();
  // Resume -1: back to the instruction after the call.
  EXPECT_TRUE(module.PushCall(12, -1));
  EXPECT_EQ(module.Pc(), 12);
  EXPECT_TRUE(module.PopCall());
  EXPECT_EQ(module.Pc(), 8);
  EXPECT_FALSE(module.PopCall());
  // Resume 0 is a real offset, not a default: the return lands on the call itself.
  EXPECT_TRUE(module.PushCall(12, 0));
  EXPECT_TRUE(module.PopCall());
  EXPECT_EQ(module.Pc(), 0);
  // A target past the end of the code makes no call.
  EXPECT_FALSE(module.PushCall(17, -1));
  EXPECT_EQ(module.CallDepth(), 0);
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(module.PushCall(12, -1));
  }
  module.SetPc(8);
  EXPECT_FALSE(module.PushCall(0, -1));
  EXPECT_EQ(module.Pc(), 8);
  EXPECT_EQ(module.CallDepth(), 256);
  // Offsets outside the code are ignored, not clamped: the counter stays at 8.
  module.SetPc(-1);
  module.SetPc(1000);
  EXPECT_EQ(module.Pc(), 8);
}

// Code of 16 bytes: every offset from 0 to 16 is a target, 16 being the end of the code.
TEST(ScriptModule, JumpsAndCallsReachTheEndOfTheCode) {
  struct Case {
    int32_t target;
    bool taken;
  };
  // 15 lies inside the last instruction and is still taken: the target is checked against the
  // code's size, not against instruction starts. -2 becomes 0xFFFFFFFE when passed as a call
  // target.
  const Case cases[] = {{0, true}, {8, true}, {15, true}, {16, true}, {17, false}, {-2, false}};
  for (const Case& c : cases) {
    TScriptFile module =
        Loaded(tools::WriteModule(
                   WithCode(Code({Instruction(0x0B, {12}), Instruction(0x0C), Instruction(0x0C)})))
                   .bytes);
    ASSERT_EQ(module.CodeSize(), 16u);
    module.Fetch();
    module.SetPc(c.target);
    EXPECT_EQ(module.Pc(), c.taken ? c.target : 8) << c.target;
    module.SetPc(8);
    EXPECT_EQ(module.PushCall(static_cast<uint32_t>(c.target), -1), c.taken) << c.target;
    EXPECT_EQ(module.Pc(), c.taken ? c.target : 8) << c.target;
    EXPECT_EQ(module.CallDepth(), c.taken ? 1 : 0) << c.target;
  }
  // At the end of the code nothing is fetched and nothing moves.
  TScriptFile module =
      Loaded(tools::WriteModule(WithCode(Code({Instruction(0x0C), Instruction(0x0C)}))).bytes);
  module.SetPc(8);
  EXPECT_FALSE(module.Fetch().has_value());
  EXPECT_EQ(module.Pc(), 8);
}

TEST(ScriptModule, OffsetsOutsideTheirPayloadGiveNothing) {
  tools::ModuleParts parts = HandMadeParts();
  parts.names = {'a', 'b', 'c', 'd'};  // no NUL: the scan stops at the end
  parts.texts = {0, 'A', 0, 'B'};      // no end cell
  // The code is 8 bytes long: at 7 there is no room for an instruction head, and 1000 is past the
  // end.
  parts.messages = {0, 7, 1000};
  const TScriptFile module = Loaded(tools::WriteModule(parts).bytes);
  EXPECT_EQ(module.NameAt(1).value_or("?"), "bcd");
  EXPECT_FALSE(module.NameAt(4).has_value());
  EXPECT_FALSE(module.NameAt(0xFFFFFFFF).has_value());
  EXPECT_EQ(module.TextAt(0).size(), 2u);
  EXPECT_EQ(module.TextAt(3).size(), 0u);  // one byte left: no cell
  EXPECT_TRUE(module.TextAt(4).empty());
  EXPECT_TRUE(module.MessageAddress(0).has_value());
  EXPECT_FALSE(module.MessageAddress(1).has_value());
  EXPECT_FALSE(module.MessageAddress(2).has_value());
}

TEST(ScriptModule, CaptionTurnsControlCellsIntoBreaksAndSpaces) {
  tools::ModuleParts parts = HandMadeParts();
  // "A", FF "n", "B", FF "S", 0x88A0 (亜, lead 0x88 low), FF "5", end.
  parts.texts = {0, 'A', 0xFF, 'n', 0, 'B', 0xFF, 'S', 0x88, 0x9F, 0xFF, '5', 0, 0};
  TScriptFile module = Loaded(tools::WriteModule(parts).bytes);
  // There is no caption until an offset has been set; 0 is a valid offset, not a sign of none.
  EXPECT_FALSE(module.BuildCaption().has_value());
  module.SetCaptionOffset(0);
  // FF "n" becomes a line break, FF "S" a space, and FF "5" leaves no trace.
  EXPECT_EQ(module.BuildCaption().value_or("?"), "A\nB \x88\x9F");
  module.SetCaptionOffset(4);
  EXPECT_EQ(module.BuildCaption().value_or("?"), "B \x88\x9F");
}

// The low byte decides: 0 marks a single byte held in the high half, 0xFF a control cell, and a
// lead byte a double-byte character, even with a trail byte of 0. A cell with both bytes 0 is the
// end.
TEST(ScriptModule, TextCellKinds) {
  EXPECT_EQ(CellKind(0), TextCellKind::kEnd);
  EXPECT_EQ(CellKind(0x4100), TextCellKind::kSingleByte);
  EXPECT_EQ(CellKind(0xB100), TextCellKind::kSingleByte);  // half-width katakana
  EXPECT_EQ(CellKind(ControlCell('n')), TextCellKind::kControl);
  EXPECT_EQ(CellKind(ControlCell('\\')), TextCellKind::kControl);
  EXPECT_EQ(CellKind(0xA082), TextCellKind::kDoubleByte);  // あ: 82 A0
  EXPECT_EQ(CellKind(0x0081), TextCellKind::kDoubleByte);
}

TEST(ScriptModule, DumpHoldsPositionsAndVariables) {
  TScriptFile module =
      Loaded(tools::WriteModule(WithCode(Code({Instruction(0x0B, {8}), Instruction(0x0C)}))).bytes);
  module.Fetch();
  module.PushCall(8, -1);
  module.Locals()[3] = 2.5f;
  module.SetCaptionOffset(6);
  module.SetEnteredBySystemCall(true);
  // 13 bytes are fixed: program counter, caption offset and call depth at 4 each, and 1 for the
  // system-call flag. The rest is 1024 bytes of locals and 256 call entries of 4.
  ASSERT_EQ(module.DumpSize(), 1024u + 4 * 256 + 13);
  std::vector<uint8_t> dump(module.DumpSize());
  ASSERT_EQ(module.Dump(dump), dump.size());
  EXPECT_EQ(script_test::ReadU32(dump, 0), 8u);                        // program counter
  EXPECT_EQ(script_test::ReadU32(dump, 4), 6u);                        // caption offset
  EXPECT_EQ(script_test::ReadU32(dump, 8), 8u);                        // call stack entry 0
  // The 1024 in these offsets is the call stack, 256 entries of 4 bytes, which comes before the
  // depth and the locals.
  EXPECT_EQ(script_test::ReadU32(dump, 8 + 1024), 1u);                 // depth
  EXPECT_EQ(script_test::ReadU32(dump, 12 + 1024 + 12), 0x40200000u);  // locals[3] = 2.5
  EXPECT_EQ(dump.back(), 1);

  TScriptFile other =
      Loaded(tools::WriteModule(WithCode(Code({Instruction(0x0B, {8}), Instruction(0x0C)}))).bytes);
  // One byte short, and then a depth of 257 over a capacity of 256: both return 0, and the module
  // can still take the full restore below.
  EXPECT_EQ(other.Restore(nullptr, nullptr, nullptr, std::span(dump).first(dump.size() - 1)), 0u);
  EXPECT_EQ(other.Pc(), 0);
  std::vector<uint8_t> deep = dump;
  PatchU32(deep, 8 + 1024, 257);
  EXPECT_EQ(other.Restore(nullptr, nullptr, nullptr, deep), 0u);
  EXPECT_EQ(other.Restore(nullptr, nullptr, nullptr, dump), dump.size());
  EXPECT_EQ(other.Pc(), 8);
  EXPECT_EQ(other.CallDepth(), 1);
  EXPECT_EQ(other.Locals()[3], 2.5f);
  EXPECT_EQ(other.CaptionOffset(), 6);
  EXPECT_TRUE(other.EnteredBySystemCall());
  EXPECT_TRUE(other.PopCall());
  EXPECT_EQ(other.Pc(), 8);
}

TEST(ScriptInstruction, OperandsAndDefaults) {
  const std::vector<uint8_t> bytes = {0x08, 0,    14,   0, 3, 0,    0xFF,
                                      0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F};
  const TScriptInstruction instruction(bytes);
  EXPECT_EQ(instruction.Opcode(), 8);
  EXPECT_EQ(instruction.Length(), 14);
  EXPECT_EQ(instruction.U16Or(4, 9), 3);  // 03 00 FF FF: its own 16 bits
  EXPECT_EQ(instruction.U16Or(6, 9), 9);  // FF FF FF FF
  EXPECT_EQ(instruction.F32(10), 1.0f);
  EXPECT_TRUE(instruction.IsDefault(14));   // past the end reads as 0xFF
  EXPECT_FALSE(instruction.IsDefault(12));  // 80 3F, then two bytes past the end
  // 80 3F FF FF is 0xFFFF3F80, a NaN but not the four 0xFF of a default, so the fallback 2.0 is
  // not used.
  EXPECT_TRUE(std::isnan(instruction.F32Or(12, 2.0f)));
  EXPECT_EQ(instruction.S16(12), 0x3F80);
}

TEST(ScriptInstruction, SaturatingConversion) {
  EXPECT_EQ(SaturateToInt(2.9), 2);
  EXPECT_EQ(SaturateToInt(-2.9), -2);
  EXPECT_EQ(SaturateToInt(std::nan("")), 0);
  EXPECT_EQ(SaturateToInt(1e300), INT32_MAX);
  EXPECT_EQ(SaturateToInt(-1e300), INT32_MIN);
  // 30 ticks a second, cut towards zero: 0.05 s is 1.5 ticks and gives 1. The all-ones default is
  // a NaN as a float and gives 0.
  EXPECT_EQ(SecondsToTicks(1.0f), 30);
  EXPECT_EQ(SecondsToTicks(0.05f), 1);
  EXPECT_EQ(SecondsToTicks(std::bit_cast<float>(0xFFFFFFFFu)), 0);
}

TEST(ScriptInstruction, HandledOpcodes) {
  int handled = 0;
  // An int counter, because a 16-bit one would wrap to 0 before reaching 0x10000.
  for (int opcode = 0; opcode < 0x10000; ++opcode) {
    handled += IsHandledOpcode(static_cast<uint16_t>(opcode)) ? 1 : 0;
  }
  // An opcode added to the handled set or removed from it changes this count, even if it is not in
  // the list below.
  EXPECT_EQ(handled, 86);
  const uint16_t ignored[] = {0x00, 0x11, 0x13, 0x18, 0x1A, 0x1E, 0x24, 0x27, 0x29, 0x31,  0x34,
                              0x38, 0x3A, 0x3C, 0x41, 0x44, 0x47, 0x48, 0x4A, 0x4C, 0x4F,  0x50,
                              0x53, 0x72, 0x75, 0x76, 0x88, 0x89, 0x90, 0x92, 0x9E, 0xFFFF};
  for (uint16_t opcode : ignored) {
    EXPECT_FALSE(IsHandledOpcode(opcode)) << opcode;
  }
}

}  // namespace
