// yomite-data cdda check: the track list of a disc folder as the engine reads it.
#include <gtest/gtest.h>

#include <string>

#include "foundation/temp_folder.h"
#include "tools/run_tool.h"

namespace {

// The list mixes line endings, blanks and tabs, decimal and hexadecimal. The empty line still
// takes index 1 with zero fields, names come out in upper case, and 0x10 selects track 16. Track
// files match in either letter case.
TEST(CddaCommand, ListsEveryEntryWithItsTrackFile) {
  TempFolder folder;
  folder.Write("CDDALIST", "bgm01 2 1\r\n\r\nbgm02\t3\t0\nEnd 0x10 1");
  folder.Write("track02.ogg", "x");
  folder.Write("TRACK16.WAV", "x");
  const ToolResult result = RunTool("cdda check '" + folder.Native() + "'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "0\tBGM01\t2\t1\tpresent\n"
            "1\t\t0\t0\tmissing\n"
            "2\tBGM02\t3\t0\tmissing\n"
            "3\tEND\t16\t1\tpresent\n");
}

// Exit code 1 means the folder has no list, 2 means wrong words.
TEST(CddaCommand, RefusesAFolderWithoutAListAndWrongWords) {
  TempFolder folder;
  EXPECT_EQ(RunTool("cdda check '" + folder.Native() + "'").status, 1);
  EXPECT_EQ(RunTool("cdda check").status, 2);
  EXPECT_EQ(RunTool("cdda list x").status, 2);
}

}  // namespace
