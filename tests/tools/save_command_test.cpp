// yomite-data save info|check: slot and global files as the tools' writer makes them.
#include <gtest/gtest.h>

#include <string>

#include "foundation/temp_folder.h"
#include "tools/run_tool.h"
#include "tools/save_writer.h"

namespace {

constexpr tools::MusicObjectPlace kMusic[] = {{0, 0}, {1, 1}};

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
            "body\t5723 bytes\n"
            "record\tGMFL\t1024\tneeds game data\n"
            "record\tRDLS\t40\treads\n"
            "record\tsSCR\t2071\tneeds game data\n"
            "record\tsTEX\t4\treads\n"
            "record\tsMUS\t34\tneeds game data\n"
            "record\tsGRP\t2474\tneeds game data\n"
            "record\tsZAP\t8\treads\n"
            "record\tsPUS\t4\treads\n");
  EXPECT_EQ(RunTool("save check '" + folder.Native() + "/savedata.001'").status, 0);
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
            "record\tSTVA\t5120\tneeds game data\n");
  EXPECT_EQ(RunTool("save check").status, 2);
  EXPECT_EQ(RunTool("save check '" + folder.Native() + "/none'").status, 1);
}

}  // namespace
