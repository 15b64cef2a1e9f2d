// yomite-data save info|check: slot and global files as the tools' writer makes them.
#include <gtest/gtest.h>

#include <string>

#include "foundation/temp_folder.h"
#include "tools/damaged_save_writer.h"
#include "tools/run_tool.h"
#include "tools/save_writer.h"

namespace {

// The game's music objects: one music object on channel 2, four environment objects on 3-6.
constexpr tools::MusicObjectPlace kMusic[] = {{0, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}};

TEST(SaveCommand, InfoShowsTheHeaderAndEveryRecord) {
  TempFolder folder;
  tools::SlotFileParts parts;
  parts.caption = tools::CaptionBytes("\x8f\x98\x8f\xcd");  // 序章
  parts.body = tools::WriteSaveBody(tools::NewGameSlotRecords(16, 1024, kMusic));
  parts.seed = 0x00C0FFEE;
  folder.Write("savedata.001", tools::WriteSlotFile(parts));
  const ToolResult result = RunTool("save info '" + folder.Native() + "/savedata.001'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "time\t2024/03/08 21:09:07.123 (day 5)\n"
            "caption\t序章\n"
            "thumbnail\t0 bytes\t0 x 0\n"
            "seed\t0x00C0FFEE\n"
            "body\t5774 bytes\n"
            "record\tGMFL\t1024\treads\n"
            "record\tRDLS\t40\treads\n"
            "record\tsSCR\t2071\treads\tthe load looks for module \"start\"\n"
            "record\tsTEX\t4\treads\n"
            "record\tsMUS\t85\treads\n"
            "record\tsGRP\t2474\treads\n"
            "record\tsZAP\t8\treads\n"
            "record\tsPUS\t4\treads\n");
  const ToolResult check = RunTool("save check '" + folder.Native() + "/savedata.001'");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "sSCR\tthe load looks for module \"start\"\n");
}

// Every damaged body the load refuses without the game's files, the check refuses too; the
// one that needs them passes, with the look-up it could not make named. Of the bodies cut
// short, which all fail the same first step (splitting the records), one in eight is run.
TEST(SaveCommand, CheckRefusesEveryDamagedRecord) {
  TempFolder folder;
  const std::string path = folder.Native() + "/savedata.004";
  size_t cuts = 0;
  for (const tools::DamagedBody& c : tools::DamagedSlotBodies(16, 1024, kMusic)) {
    if (c.what.starts_with("cut at") && cuts++ % 8 != 0) continue;
    SCOPED_TRACE(c.what);
    tools::SlotFileParts parts;
    parts.body = c.body;
    folder.Write("savedata.004", tools::WriteSlotFile(parts));
    const ToolResult result = RunTool("save check '" + path + "'");
    EXPECT_EQ(result.status, c.needsGameFiles ? 0 : 1);
    if (c.needsGameFiles) {
      EXPECT_EQ(result.out, "sSCR\tthe load looks for module \"SXart\"\n");
    }
  }
  tools::SlotFileParts parts;
  parts.body = tools::WriteSaveBody(tools::ZappedSlotRecords(16, 1024, kMusic));
  folder.Write("savedata.004", tools::WriteSlotFile(parts));
  EXPECT_EQ(RunTool("save check '" + path + "'").status, 0);
}

TEST(SaveCommand, CheckRefusesDamagedBodiesAndTakesTheGlobalFile) {
  TempFolder folder;
  auto records = tools::NewGameSlotRecords(16, 1024, kMusic);
  records[3].bytes[3] = 0x80;  // 2^31 windows
  tools::SlotFileParts parts;
  parts.body = tools::WriteSaveBody(records);
  folder.Write("SAVEDATA.002", tools::WriteSlotFile(parts));
  EXPECT_EQ(RunTool("save check '" + folder.Native() + "/SAVEDATA.002'").status, 1);
  parts.body.resize(100);
  folder.Write("SAVEDATA.003", tools::WriteSlotFile(parts));
  EXPECT_EQ(RunTool("save check '" + folder.Native() + "/SAVEDATA.003'").status, 1);

  const auto global =
      tools::WriteGlobalFile(5, tools::WriteSaveBody(tools::NewGameGlobalRecords(8)));
  folder.Write("SAVEDATA.G", global);
  const ToolResult info = RunTool("save info '" + folder.Native() + "/SAVEDATA.G'");
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out,
            "seed\t0x00000005\n"
            "body\t5160 bytes\n"
            "record\tMESF\t24\treads\n"
            "record\tSTVA\t5120\treads\n");
  EXPECT_EQ(RunTool("save check").status, 2);
  EXPECT_EQ(RunTool("save check '" + folder.Native() + "/none'").status, 1);
}

}  // namespace
