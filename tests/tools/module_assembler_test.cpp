/*
 * Pins down the assembler from script text to exact bytes, the text and name encodings it uses,
 * and the listing that turns a module back into text. Most cases go through Assemble, which puts
 * three seed lines before the source, and compare the code, text, name or message parts of the
 * result. The opcode table is walked entry by entry against what the assembler emits. The last
 * test feeds assembled parts to the lister, including bytes that no instruction explains.
 */
#include "tools/module_assembler.h"

#include <gtest/gtest.h>

#include "tools/module_listing.h"
#include "tools/module_opcodes.h"
#include "tools/script_text.h"

namespace {

tools::AssemblyResult Assemble(const std::string& source) {
  return tools::AssembleModule(".seed texts 0\n.seed names 0\n.seed code 0\n" + source);
}

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After a
// failure the caller still gets whatever code there is.
std::vector<uint8_t> CodeOf(const std::string& source) {
  const auto result = Assemble(source);
  EXPECT_TRUE(result.ok()) << result.error;
  return result.parts.code;
}

// Each instruction starts with a 16-bit opcode and its 16-bit length in bytes, low byte first. A
// call target with 1 in its top byte is an offset into the names instead of the code; both
// spellings, @sub and @"sub", share the one name at 0.
TEST(ModuleAssembler, KnownAnswer) {
  const auto result = Assemble(
      ".unique 5\n"
      "top: Message text=\"A\\n\"   ; a comment\n"
      "  Jump target=top\n"
      "  Call target=@sub\n"
      "  SetConst variable=GLO[7] op=-= value=1\n"
      "  IfVarCall variable=TMP[240] op=!= other=STA[0] target=@\"sub\"\n");
  ASSERT_TRUE(result.ok()) << result.error;
  const std::vector<uint8_t> code = {
      0x01, 0, 12, 0, 0,   0,   0,   0,   0,  0, 0, 0,  // Message id 0, text 0
      0x0A, 0, 8,  0, 0,   0,   0,   0,                 // Jump 0
      0x0B, 0, 8,  0, 0,   0,   0,   1,                 // Call module at name 0
      0x14, 0, 16, 0, 'G', 'L', 'O', 7,   7,  0, 0, 0, 0,   0,   0x80, 0x3F,  // GLO[7] -= 1.0
      0x22, 0, 20, 0, 'T', 'M', 'P', 240, 10, 0, 0, 0, 'S', 'T', 'A',  0,    0, 0, 0, 1};
  EXPECT_EQ(result.parts.code, code);
  // Text is stored in two-byte cells: a single-byte character follows a 0, an escape follows 0xFF,
  // and a zero cell ends the string.
  EXPECT_EQ(result.parts.texts, (std::vector<uint8_t>{0, 'A', 0xFF, 'n', 0, 0}));
  EXPECT_EQ(result.parts.names, (std::vector<uint8_t>{'s', 'u', 'b', 0}));
  EXPECT_EQ(result.parts.messages, (std::vector<uint32_t>{0}));
  EXPECT_EQ(result.parts.uniqueId, 5u);
  EXPECT_EQ(result.labels.at("top"), 0u);
}

TEST(ModuleAssembler, DefaultsRecordsAndPadding) {
  // A 16-bit field defaults with the two bytes after it: padding is 0xFF.
  EXPECT_EQ(CodeOf("WaitSprites"), (std::vector<uint8_t>{0x94, 0, 8, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // An explicit -1 gives the same bytes as leaving the operand out.
  EXPECT_EQ(CodeOf("WaitSprites slot=-1"),
            (std::vector<uint8_t>{0x94, 0, 8, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(CodeOf("WaitSprites slot=3"), (std::vector<uint8_t>{0x94, 0, 8, 0, 3, 0, 0xFF, 0xFF}));
  EXPECT_EQ(CodeOf("BgmFadeOut seconds=2"),
            (std::vector<uint8_t>{0x04, 0, 12, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x40}));
  // The length is 4 of header, 4 of count and two records of 8, so 24. Label "a" stands after the
  // instruction and therefore resolves to 24, while #16 is taken as a plain number.
  EXPECT_EQ(CodeOf("Zapping zap=a,3 zap=#16,4\na:"),
            (std::vector<uint8_t>{0x77, 0, 24, 0, 2,  0, 0, 0, 24, 0, 0, 0,
                                  3,    0, 0,  0, 16, 0, 0, 0, 4,  0, 0, 0}));
  EXPECT_EQ(CodeOf("Sprite slot=1 transition=2 picture=#0x10"),
            (std::vector<uint8_t>{0x08, 0, 12, 0, 1, 0, 2, 0, 0x10, 0, 0, 0}));
  EXPECT_EQ(CodeOf(".raw 0c 00 02 00"), (std::vector<uint8_t>{0x0C, 0, 2, 0}));
}

TEST(ModuleAssembler, QuotesKeepBlanksCommentMarksAndEscapedQuotes) {
  const auto result = Assemble(
      ".name \"first\"\n"
      ".text \"t\"\n"
      "Message text=\"a; b \\\"c\\\"\" ; the comment\n"
      "Sound name=\"se 01\" volume=0.5\n"
      "Sound name=\"first\"\n");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.parts.names,
            (std::vector<uint8_t>{'f', 'i', 'r', 's', 't', 0, 's', 'e', ' ', '0', '1', 0}));
  const std::vector<uint8_t> text = {0,   't', 0,   0, 0,   'a', 0,   ';', 0,   ' ', 0,
                                     'b', 0,   ' ', 0, '"', 0,   'c', 0,   '"', 0,   0};
  EXPECT_EQ(result.parts.texts, text);
  // The message's text lies after the one interned first; the second sound reuses name 0.
  EXPECT_EQ(result.parts.code[8], 4);
  // The first Sound starts at 12 with its name field 4 bytes in. "first" and its zero fill 6
  // bytes, so "se 01" lies at 6.
  EXPECT_EQ(result.parts.code[12 + 4], 6);
  EXPECT_EQ(result.parts.code[24 + 4], 0);
}

// A message without an id takes the one after the last used, so the explicit 3 is followed by 4.
// The ids skipped, 1 and 2, hold offset 0 in the table.
TEST(ModuleAssembler, MessageIdsFillTheTable) {
  const auto result = Assemble(
      "Message text=\"a\"\n"                         // id 0 at 0
      "Select id=3 choice=\"x\",0 choice=\"y\",0\n"  // id 3 at 12
      "VoiceMessage text=\"a\"\n");                  // id 4 at 40
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.parts.messages, (std::vector<uint32_t>{0, 0, 0, 12, 40}));
  // The same text is stored once.
  EXPECT_EQ(result.parts.texts.size(), 3u * 4);
}

// Assembles every mnemonic with no operands, so defaults alone must fill the fixed length. The
// count of 86 has to change along with the table.
TEST(ModuleAssembler, EveryLayoutAssembles) {
  EXPECT_EQ(tools::ModuleOpcodeLayouts().size(), 86u);
  for (const auto& layout : tools::ModuleOpcodeLayouts()) {
    const auto code = CodeOf(std::string(layout.mnemonic));
    ASSERT_EQ(code.size(), layout.fixedLength) << layout.mnemonic;
    EXPECT_EQ(code[0] | (code[1] << 8), layout.opcode) << layout.mnemonic;
    EXPECT_EQ(code[2] | (code[3] << 8), static_cast<int>(code.size())) << layout.mnemonic;
    // Compares addresses: the lookup must return this very entry, which also fails if two entries
    // share an opcode.
    EXPECT_EQ(tools::FindOpcodeLayout(layout.opcode), &layout);
    for (const auto& field : layout.fields) {
      EXPECT_LE(field.offset + tools::OperandWidth(field.kind), layout.fixedLength)
          << layout.mnemonic << " " << field.name;
    }
  }
}

TEST(ModuleAssembler, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"Jump target=nowhere", "line 4: no label \"nowhere\""},
      {"Bogus", "line 4: unknown instruction \"Bogus\""},
      {"Jump where=1", "line 4: Jump has no operand \"where\""},
      {"x:\nx:", "line 5: bad or repeated label \"x\""},
      {"SetConst variable=GLOBAL7", "line 4: a variable is written BANK[index], not \"GLOBAL7\""},
      {"SetConst variable=GLO[256]", "line 4: \"256\" is not a number in range"},
      {"Message id=1\nMessage id=1", "line 5: message id 1 is used twice"},
      {"Message text=\"\\q\"", "line 4: bad text \"\\q\""},
      {"Wait seconds=soon", "line 4: \"soon\" is not a number"},
      {".raw 123", "line 4: \".raw\" takes bytes in two hexadecimal digits, not \"123\""},
      {"Select choice=a,b,c", "line 4: too many values for \"choice\""},
      {".seed all 3", "line 4: \".seed\" takes texts, names or code"},
  };
  for (const auto& [source, error] : cases) {
    EXPECT_EQ(Assemble(source).error, error) << source;
  }
}

TEST(ScriptText, CellsOfEachKind) {
  const auto cells = tools::EncodeTextCells("Aあｱ\\n\\N\\s\\S\\0\\9\\\\\\\"\\x5C\\c41\\w1234");
  ASSERT_TRUE(cells.has_value());
  EXPECT_EQ(*cells,
            (std::vector<uint16_t>{0x4100, 0xA082, 0xB100, 0x6EFF, 0x4EFF, 0x73FF, 0x53FF, 0x30FF,
                                   0x39FF, 0x5CFF, 0x2200, 0x5C00, 0x41FF, 0x1234}));
  EXPECT_EQ(tools::WriteTextCells(*cells), "Aあｱ\\n\\N\\s\\S\\0\\9\\\\\\\"\\x5C\\c41\\w1234");
  // An unknown escape, too few digits, digits that are not hexadecimal, a lone backslash, and a
  // character CP932 lacks.
  for (const char* bad : {"\\q", "\\x4", "\\xZZ", "\\", "\\w12", "\xF0\x9F\x98\x80"}) {
    EXPECT_FALSE(tools::EncodeTextCells(bad).has_value()) << bad;
  }
}

TEST(ScriptText, NamesRoundTrip) {
  const auto name = tools::EncodeName("bg/背景01\\\\\\\"\\xFF");
  ASSERT_TRUE(name.has_value());
  // The literal is split because a \x escape takes every hexadecimal digit after it: joined, \x69
  // would swallow "01".
  EXPECT_EQ(*name,
            "bg/\x94\x77\x8C\x69"
            "01\\\"\xFF");
  EXPECT_EQ(tools::WriteName(*name), "bg/背景01\\\\\\\"\\xFF");
}

// The target #0x1000050 has the module mark, but its offset 0x50 is past the six bytes of names,
// so it lists as a number, as does name #99. The last raw bytes claim length 9 with 4 left, which
// ends the listing instead of reading on.
TEST(ModuleListing, ListsEveryOperand) {
  const auto result = Assemble(
      ".unique 9\n"
      "top: MessageLinks text=\"見て\\n\" link=0,2,top link=1,1,@other\n"
      "  IfJump variable=HSC[255] op=< value=0.25 target=#0x1000050\n"
      "  SetVar variable=TMP[1] op=#11 source=#0x01020304\n"
      "  SpriteMoveX slot=3 to=-40\n"
      "  Sound name=#99 volume=-\n"
      "  .raw 11 00 06 00 AA BB\n"
      "  Select choice=\"はい\",top\n"
      "  .raw 0C 00 09 00\n");
  ASSERT_TRUE(result.ok()) << result.error;
  const auto& parts = result.parts;
  EXPECT_EQ(tools::ListModule({parts.code, parts.names, parts.texts, parts.messages, 9}),
            "; UNIQUE 9, code 122 bytes, messages 2\n"
            "0x0000 84 MessageLinks id=0 text=\"見て\\n\" link=0,2,0x0000 link=1,1,@\"other\"\n"
            "0x0020 0D IfJump variable=HSC[255] op=< value=0.25 target=#0x01000050\n"
            "0x0034 30 SetVar variable=TMP[1] op=11 source=#0x01020304\n"
            "0x0044 95 SpriteMoveX slot=3 to=-40 seconds=-\n"
            "0x0050 05 Sound name=#99 volume=-\n"
            "0x005C 11 .raw 11 00 06 00 AA BB\n"
            "0x0062 09 Select id=1 choice=\"はい\",0x0000\n"
            "0x0076 0C !end of code: 4 bytes left, length 9\n"
            "; message 0 at 0x0000\n"
            "; message 1 at 0x0062\n");
}

}  // namespace
