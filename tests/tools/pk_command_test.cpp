/*
 * Tests the pk archive commands (pack, list and extract) and the layout check that guards packing.
 * Files written to a temporary folder are packed by the tool and read back through it. Archives
 * the pack command would not make, such as ones with repeated names, a mismatched flag or a
 * spoiled magic, come from the tools' writer and are altered in memory if needed. The layout check
 * is called directly, so sizes in gibibytes need no real files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/temp_folder.h"
#include "run_tool.h"
#include "tools/pk_writer.h"

namespace {

// Names are given to the tool in UTF-8 and come back in UTF-8, though the index holds CP932. The
// empty a.px must still be listed, with size 0.
TEST(PkCommand, PacksListsAndExtracts) {
  TempFolder folder;
  folder.Write("in/title/bg01.sg", "background");
  folder.Write("in/\xE8\xA1\xA8.txt", "kanji name");  // 表.txt
  folder.Write("in/a.px", "");
  const std::string dir = folder.Native();
  ASSERT_EQ(RunTool("pk pack '" + dir + "/out.pk' '" + dir + "/in' --seed 7").status, 0);

  const ToolResult listed = RunTool("pk list '" + dir + "/out.pk'");
  EXPECT_EQ(listed.status, 0);
  // Index order is by CP932 bytes: "a.px", "title/...", then 表 (0x95 0x5C).
  EXPECT_EQ(listed.out, "a.px\t0\ntitle/bg01.sg\t10\n\xE8\xA1\xA8.txt\t10\n");

  ASSERT_EQ(RunTool("pk extract '" + dir + "/out.pk' title/bg01.sg '" + dir + "/x'").status, 0);
  EXPECT_EQ(folder.Read("x"), "background");
  ASSERT_EQ(RunTool("pk extract '" + dir + "/out.pk' \xE8\xA1\xA8.txt '" + dir + "/y'").status, 0);
  EXPECT_EQ(folder.Read("y"), "kanji name");
  // A name the archive does not hold fails with 1.
  EXPECT_EQ(RunTool("pk extract '" + dir + "/out.pk' nothing '" + dir + "/z'").status, 1);
}

TEST(PkCommand, UpperCaseNamesAreStoredRaised) {
  TempFolder folder;
  folder.Write("in/bg01.sg", "x");
  const std::string dir = folder.Native();
  ASSERT_EQ(RunTool("pk pack '" + dir + "/u.pk' '" + dir + "/in' --upper-case-names").status, 0);
  EXPECT_EQ(RunTool("pk list '" + dir + "/u.pk'").out, "BG01.SG\t1\n");
}

// Entries a lookup by name cannot find still list with their own sizes.
TEST(PkCommand, ListTakesSizesFromTheIndexByPosition) {
  TempFolder folder;
  // Lower-case names with the upper-case flag set: every lookup upper-cases and misses.
  tools::PkImage flagged = tools::WritePk({{"a.sg", {1, 2, 3}}, {"b.sg", {4}}});
  // The flag lies 12 bytes into the index chunk. It is set after writing, so the stored names stay
  // in lower case.
  flagged.bytes[flagged.indexChunk + 12] = 1;
  folder.Write("flagged.pk", flagged.bytes);
  EXPECT_EQ(RunTool("pk list '" + folder.Native() + "/flagged.pk'").out, "a.sg\t3\nb.sg\t1\n");
  // The same name twice: each entry keeps its size.
  const tools::PkImage twice = tools::WritePk({{"a.sg", {1, 2, 3}}, {"a.sg", {4, 5}}});
  folder.Write("twice.pk", twice.bytes);
  const std::string listed = RunTool("pk list '" + folder.Native() + "/twice.pk'").out;
  // The order of two equal names is left open, but both sizes must appear: a lookup by name would
  // print the same size twice.
  EXPECT_TRUE(listed == "a.sg\t3\na.sg\t2\n" || listed == "a.sg\t2\na.sg\t3\n") << listed;
}

// The two names differ in case alone, so they pack as they are but collide once raised. The test
// needs a file system that keeps a.sg and A.SG apart. The refusal must also leave no archive
// behind.
TEST(PkCommand, PackRefusesNamesThatWouldBeStoredTwice) {
  TempFolder folder;
  folder.Write("in/a.sg", "x");
  folder.Write("in/A.SG", "y");
  const std::string dir = folder.Native();
  EXPECT_EQ(RunTool("pk pack '" + dir + "/plain.pk' '" + dir + "/in'").status, 0);
  EXPECT_EQ(RunTool("pk pack '" + dir + "/u.pk' '" + dir + "/in' --upper-case-names").status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "u.pk"));
}

// Offsets and sizes are 32 bits: a layout past 4 GiB is refused, not wrapped.
TEST(PkLayout, RefusesDuplicatesAndMoreThanFourGibibytes) {
  const std::vector<std::string> names = {"a.sg", "b.sg"};
  EXPECT_FALSE(tools::PkLayoutProblem(names, std::vector<uint64_t>{10, 20}, false));
  // 3 GiB and 1 GiB of data make 4 GiB, one more than 32 bits can hold even before the index is
  // counted. The next line's 3 GiB fits.
  EXPECT_TRUE(tools::PkLayoutProblem(names, std::vector<uint64_t>{3u << 30, 1u << 30}, false));
  EXPECT_FALSE(tools::PkLayoutProblem(names, std::vector<uint64_t>{2u << 30, 1u << 30}, false));
  const std::vector<std::string> cases = {"a.sg", "A.SG"};
  EXPECT_FALSE(tools::PkLayoutProblem(cases, std::vector<uint64_t>{1, 1}, false));
  // The last argument asks for upper-case names, which turns the pair accepted above into a
  // duplicate.
  EXPECT_TRUE(tools::PkLayoutProblem(cases, std::vector<uint64_t>{1, 1}, true));
  const std::vector<std::string> same = {"x", "x"};
  EXPECT_TRUE(tools::PkLayoutProblem(same, std::vector<uint64_t>{1, 1}, false));
}

TEST(PkCommand, RefusesDamagedOrMissingArchives) {
  TempFolder folder;
  std::vector<uint8_t> bytes = tools::WritePk({{"a", {1, 2}}}).bytes;
  // Spoils the magic and leaves the rest intact, so the refusal comes from the first bytes.
  bytes[0] = 'X';
  folder.Write("bad.pk", bytes);
  EXPECT_EQ(RunTool("pk list '" + folder.Native() + "/bad.pk'").status, 1);
  EXPECT_EQ(RunTool("pk list '" + folder.Native() + "/missing.pk'").status, 1);
  EXPECT_EQ(RunTool("pk frobnicate").status, 2);
}

}  // namespace
