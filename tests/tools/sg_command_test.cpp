// yomite-data sg, run as a program on files from the .sg writer.
#include <gtest/gtest.h>

#include "foundation/temp_folder.h"
#include "run_tool.h"
#include "tools/sg_writer.h"

namespace {

tools::SgPicture Solid(int w, int h, std::uint8_t b, std::uint8_t a) {
  tools::SgPicture p{w, h, {}};
  for (int i = 0; i < w * h; ++i) p.bgra.insert(p.bgra.end(), {b, 20, 30, a});
  return p;
}

TEST(SgCommand, InfoListsEveryFrame) {
  TempFolder folder;
  tools::SgFileWriter writer;
  tools::SgRgbFields rgb;
  rgb.storage_type = 2;
  rgb.full_width = 20;
  rgb.full_height = 12;
  rgb.x = 3;
  rgb.y = 2;
  rgb.width = 10;
  rgb.height = 5;
  rgb.bits_per_pixel = 32;
  writer.AddRgbFrame(rgb, *tools::EncodeSgPayload(2, true, Solid(10, 5, 9, 255)));
  writer.AddChunk("cTXT", std::vector<std::uint8_t>(5, 'x'));
  tools::SgJpegFields jpeg;
  jpeg.full_width = jpeg.width = 8;
  jpeg.full_height = jpeg.height = 4;
  jpeg.seed = 77;
  writer.AddJpegFrame(jpeg, tools::EncodeJpeg(Solid(8, 4, 200, 255)));
  folder.Write("two.sg", writer.Finish());
  const std::string path = folder.Native() + "/two.sg";
  const ToolResult info = RunTool("sg info '" + path + "'");
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out,
            "0\ttype 2\t32 bpp\t3,2 10x5\tfull 20x12\n1\ttype jpeg\t24 bpp\t0,0 8x4\tfull 8x4\n");
}

TEST(SgCommand, RefusesWhatIsNotAnImage) {
  TempFolder folder;
  folder.Write("not.sg", std::vector<std::uint8_t>{'f', 'S', 'G', 'X', 8, 0, 0, 0});
  const std::string path = folder.Native() + "/not.sg";
  EXPECT_EQ(RunTool("sg info '" + path + "'").status, 1);
  EXPECT_EQ(RunTool("sg info '" + folder.Native() + "/missing.sg'").status, 1);
  EXPECT_EQ(RunTool("sg").status, 2);
  EXPECT_EQ(RunTool("sg frobnicate x").status, 2);
}

}  // namespace
