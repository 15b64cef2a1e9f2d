/*
 * Checks the ocb dump and assemble commands through the built tool, by exit code and printed
 * listing. One module is laid out by hand from chunks, so the reader is tested against something
 * the tools' own writer did not produce. Another goes from source through assemble to dump, which
 * shows that both directions agree. Each test works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include "foundation/scrambler.h"
#include "foundation/temp_folder.h"
#include "run_tool.h"

namespace {

// Low byte first: 0x01020304 is appended as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A module made here straight from the file format, not by the tools' writer: the code
// chunk first, an unknown chunk, then names and texts, each with its own seed.
std::vector<uint8_t> ForeignModule() {
  // The text and name operands are byte offsets, both 4 here, so a reader that ignores them would
  // show "x" or "bg1". The instructions add up to 12 + 8 + 20 + 4 = 44 bytes, and 0x40400000 is
  // the float 3.
  const std::vector<uint8_t> code = {
      0x01, 0, 12, 0, 0,   0,   0,   0, 4, 0, 0, 0,  // Message id 0, text at 4
      0x0B, 0, 8,  0, 4,   0,   0,   1,              // Call the module at name 4
      0x0D, 0, 20, 0, 'G', 'L', 'O', 2, 4, 0, 0, 0, 0, 0, 0x40, 0x40, 0, 0, 0, 0,  // GLO[2] >= 3
      0x0C, 0, 4,  0};                                                             // Return
  const std::vector<uint8_t> names = {'b', 'g', '1', 0, 0x8E, 0x9F, 'b', 0};       // "bg1", "次b"
  const std::vector<uint8_t> texts = {0, 'x', 0, 0, 0x82, 0xA0, 0xFF, 'n', 0, '!', 0, 0};
  // A chunk is its tag, its whole size, the offset of its payload and then its own head fields.
  // With one field the payload starts at 12 + 4 = 16, with four at 28.
  const auto chunk = [](const char* tag, std::vector<uint32_t> head, std::vector<uint8_t> payload,
                        uint32_t seed) {
    std::vector<uint8_t> out(tag, tag + 4);
    Put32(out, static_cast<uint32_t>(12 + 4 * head.size() + payload.size()));
    Put32(out, static_cast<uint32_t>(12 + 4 * head.size()));
    for (uint32_t field : head) Put32(out, field);
    // Only the payload is scrambled. The head stays readable, since it holds the seed needed to
    // undo this.
    ScrambleWords(payload, seed);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  };
  std::vector<uint8_t> payload = code;
  // The message table follows the code inside the same scrambled payload. The first head field of
  // cCOD, 28 + 44 = 72, is where it starts, counted from the start of the chunk.
  Put32(payload, 0);  // message 0 at 0
  std::vector<uint8_t> file = {'f', 'O', 'R', 'V', 0, 0, 0, 0};
  // The seed in a chunk's head must equal the one its payload is scrambled with. cXTR is a tag the
  // reader has to step over by its size.
  for (const auto& part :
       {chunk("cCOD", {28 + static_cast<uint32_t>(code.size()), 0xA5A5F00D, 300, 1}, payload,
              0xA5A5F00D),
        chunk("cXTR", {}, {1, 2, 3, 4}, 0), chunk("cFNM", {0x13579BDF}, names, 0x13579BDF),
        chunk("cTEX", {0x2468ACE0}, texts, 0x2468ACE0)}) {
    file.insert(file.end(), part.begin(), part.end());
  }
  // The total size is known only now, so it replaces the four zeros after the magic.
  const auto total = static_cast<uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return file;
}

TEST(OcbCommand, DumpsAModuleWrittenFromTheFormat) {
  TempFolder folder;
  folder.Write("m.ocb", ForeignModule());
  const ToolResult dumped = RunTool("ocb dump '" + folder.Native() + "/m.ocb'");
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.out,
            "; UNIQUE 300, code 44 bytes, messages 1\n"
            "0x0000 01 Message id=0 text=\"あ\\n!\"\n"
            "0x000C 0B Call target=@\"次b\"\n"
            "0x0014 0D IfJump variable=GLO[2] op=>= value=3 target=0x0000\n"
            "0x0028 0C Return\n"
            "; message 0 at 0x0000\n");
}

// Labels are not kept in a module: "top" comes back as offset 0x0000, while the module name after
// @ survives. In "op===" the first sign separates the operand and the rest is the operator ==.
TEST(OcbCommand, AssembledModulesDumpBackToTheirSource) {
  TempFolder folder;
  const std::string source =
      ".unique 12\n"
      "top: Message text=\"おはよう\\n\"\n"
      "  SetConst variable=TMP[240] op=+= value=2\n"
      "  IfVarJump variable=GLO[1] op=== other=GLO[2] target=top\n"
      "  Jump target=@next\n";
  folder.Write("m.txt", source);
  const std::string dir = folder.Native();
  ASSERT_EQ(RunTool("ocb assemble '" + dir + "/m.txt' '" + dir + "/m.ocb'").status, 0);
  EXPECT_EQ(RunTool("ocb dump '" + dir + "/m.ocb'").out,
            "; UNIQUE 12, code 56 bytes, messages 1\n"
            "0x0000 01 Message id=0 text=\"おはよう\\n\"\n"
            "0x000C 14 SetConst variable=TMP[240] op=+= value=2\n"
            "0x001C 21 IfVarJump variable=GLO[1] op=== other=GLO[2] target=0x0000\n"
            "0x0030 0A Jump target=@\"next\"\n"
            "; message 0 at 0x0000\n");
}

// Failures of content or of a missing file give 1, wrong words give 2.
TEST(OcbCommand, RefusesBadInputAndBadUsage) {
  TempFolder folder;
  const std::string dir = folder.Native();
  folder.Write("bad.txt", "Jump target=nowhere\n");
  folder.Write("bad.ocb", "fORV\x40\0\0\0");
  EXPECT_EQ(RunTool("ocb assemble '" + dir + "/bad.txt' '" + dir + "/x.ocb'").status, 1);
  EXPECT_EQ(RunTool("ocb assemble '" + dir + "/none.txt' '" + dir + "/x.ocb'").status, 1);
  EXPECT_EQ(RunTool("ocb dump '" + dir + "/bad.ocb'").status, 1);
  EXPECT_EQ(RunTool("ocb dump '" + dir + "/none.ocb'").status, 1);
  EXPECT_EQ(RunTool("ocb dump").status, 2);
  EXPECT_EQ(RunTool("ocb frobnicate a b").status, 2);
}

}  // namespace
