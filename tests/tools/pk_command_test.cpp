#include <gtest/gtest.h>

#include "foundation/temp_folder.h"
#include "run_tool.h"
#include "tools/pk_writer.h"

namespace {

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
  EXPECT_EQ(RunTool("pk extract '" + dir + "/out.pk' nothing '" + dir + "/z'").status, 1);
}

TEST(PkCommand, UpperCaseNamesAreStoredRaised) {
  TempFolder folder;
  folder.Write("in/bg01.sg", "x");
  const std::string dir = folder.Native();
  ASSERT_EQ(RunTool("pk pack '" + dir + "/u.pk' '" + dir + "/in' --upper-case-names").status, 0);
  EXPECT_EQ(RunTool("pk list '" + dir + "/u.pk'").out, "BG01.SG\t1\n");
}

TEST(PkCommand, RefusesDamagedOrMissingArchives) {
  TempFolder folder;
  std::vector<uint8_t> bytes = tools::WritePk({{"a", {1, 2}}}).bytes;
  bytes[0] = 'X';
  folder.Write("bad.pk", bytes);
  EXPECT_EQ(RunTool("pk list '" + folder.Native() + "/bad.pk'").status, 1);
  EXPECT_EQ(RunTool("pk list '" + folder.Native() + "/missing.pk'").status, 1);
  EXPECT_EQ(RunTool("pk frobnicate").status, 2);
}

}  // namespace
