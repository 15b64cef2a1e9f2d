// yomite-data sg, run as a program on files from the .sg writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "foundation/temp_folder.h"
#include "graphics/image.h"
#include "run_tool.h"
#include "tools/fsgx_writer.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

// Gives w * h pixels of one colour, four bytes each with blue first. Green 20 and red 30 are
// fixed, so callers tell pictures apart by blue and alpha: Solid(2, 2, 9, 255) is 9, 20, 30, 255
// four times.
tools::SgPicture Solid(int w, int h, std::uint8_t b, std::uint8_t a) {
  tools::SgPicture p{w, h, {}};
  for (int i = 0; i < w * h; ++i) p.bgra.insert(p.bgra.end(), {b, 20, 30, a});
  return p;
}

// The text chunk added between the two frames must neither appear in the list nor take a number:
// the JPEG frame after it is still printed as 1.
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
  // The payload covers the frame's own 10 x 5 area, not the full 20 x 12. Its first argument has
  // to agree with rgb.storage_type, which is set separately.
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

TEST(SgCommand, RefusesAWriteThatDoesNotReachTheDisk) {
  TempFolder folder;
  folder.Write("one.sg", *tools::WriteSgFile(0, false, Solid(2, 2, 9, 255)));
  const std::string path = folder.Native() + "/one.sg";
  // This run shows that the input converts, so the status 1 of the next one can only come from its
  // output.
  EXPECT_EQ(RunTool("sg to-png '" + path + "' '" + folder.Native() + "/one.png'").status, 0);
  // The device takes the open but no byte: the small file fails only when it is flushed.
  EXPECT_EQ(RunTool("sg to-png '" + path + "' /dev/full").status, 1);
}

// Status 1 stands for a file that cannot be used, here a bare eight-byte animation start and a
// missing path. Status 2 stands for a wrong command line, here no subcommand and an unknown one.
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

namespace {

// Reads the raw bytes, whitespace included, through stream-buffer iterators. A file that cannot be
// opened gives an empty vector rather than an error, so callers that index into the result need
// the file to exist.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TImage ReadPng(const std::string& path) {
  TImage image;
  image.LoadPng(FileBytes(path));
  return image;
}

// Files from the second writer (made from the file's tables alone) come out of to-png as
// the full picture that writer computed.
TEST(SgCommand, ToPngOfAnotherWritersFiles) {
  TempFolder folder;
  const std::filesystem::path script = YOMITE_SECOND_SG_WRITER;
  // The script gets the folder as its only argument and has to leave NAME.sg and NAME.export there
  // for each name in the loop below.
  ASSERT_EQ(std::system(("python3 '" + script.string() + "' '" + folder.Native() + "'").c_str()),
            0);
  for (const char* name :
       {"type0o", "type0a", "type1o", "type1a", "type2o", "type2a", "type3o", "type3a", "type4o"}) {
    SCOPED_TRACE(name);
    const std::string base = folder.Native() + "/" + name;
    ASSERT_EQ(RunTool("sg to-png '" + base + ".sg' '" + base + ".png'").status, 0);
    // The export starts with eight bytes of size, width from byte 0 and height from byte 4, low
    // byte first; the four-byte pixels follow from byte 8.
    auto expected = FileBytes(base + ".export");
    // The export holds premultiplied colours; the PNG the straight ones they come from.
    for (std::size_t i = 8; i + 3 < expected.size(); i += 4) {
      const unsigned a = expected[i + 3];
      // Alpha 0 would divide by zero, and at 255 the premultiplied and straight values are the
      // same.
      if (a == 0 || a == 255) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        // Divides by alpha rounding up, which undoes a premultiplication that rounded down: 50 at
        // alpha 128 is stored as 25, and (25 * 255 + 127) / 128 gives 50 again. The cap keeps a
        // stored value above its alpha within a byte.
        expected[i + c] =
            static_cast<std::uint8_t>(std::min(255u, (expected[i + c] * 255u + a - 1) / a));
      }
    }
    const TImage png = ReadPng(base + ".png");
    ASSERT_EQ(png.GetWidth(), expected[0] | (expected[1] << 8));
    ASSERT_EQ(png.GetHeight(), expected[4] | (expected[5] << 8));
    // With both end iterators given, std::equal also fails when the lengths differ, so a missing
    // or extra row is caught.
    EXPECT_TRUE(
        std::equal(expected.begin() + 8, expected.end(), png.Bytes().begin(), png.Bytes().end()));
  }
  const std::string two = folder.Native() + "/type3o";
  // Frames count from 0: index 1 picks the second picture, 9 pixels wide, and index 2 is past the
  // end and fails.
  ASSERT_EQ(RunTool("sg to-png '" + two + ".sg' '" + two + "-1.png' --frame 1").status, 0);
  EXPECT_EQ(ReadPng(two + "-1.png").GetWidth(), 9);
  EXPECT_EQ(RunTool("sg to-png '" + two + ".sg' '" + two + "-2.png' --frame 2").status, 1);
}

// Soft edges keep their colours: a straight (200, 100, 50) at every alpha comes back as it
// went in, not darkened by its premultiplication.
TEST(SgCommand, ToPngWritesStraightColours) {
  TempFolder folder;
  tools::SgPicture picture{4, 1, {}};
  // The bytes go in blue first, so red 200 is the third. The four pixels differ in alpha alone.
  for (std::uint8_t alpha : {255, 128, 17, 0}) {
    picture.bgra.insert(picture.bgra.end(), {50, 100, 200, alpha});
  }
  const auto sg = tools::WriteSgFile(0, true, picture);
  ASSERT_TRUE(sg.has_value());
  folder.Write("soft.sg", *sg);
  const std::string base = folder.Native() + "/soft";
  ASSERT_EQ(RunTool("sg to-png '" + base + ".sg' '" + base + ".png'").status, 0);
  const TImage png = ReadPng(base + ".png");
  ASSERT_EQ(png.GetWidth(), 4);
  const std::uint8_t* p = png.GetPixelData();
  // Only alpha 255 and 128 can be compared exactly. At 128, red 200 premultiplies to 100.4; from a
  // stored 100, rounding up as in the test above gives 200 back.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::make_tuple(p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]),
              std::make_tuple(50, 100, 200, picture.bgra[4 * i + 3]))
        << i;
  }
  // At alpha 17 a premultiplied step is 15 straight ones: as near as the stored value tells.
  EXPECT_EQ(p[11], 17);
  // Pixel 2 starts at byte 8, and bgra[c] of pixel 0 serves as its colour because all four share
  // it. Blue 50 at alpha 17 is 3.3 premultiplied, and a stored 3 stands for 45, within the
  // tolerance of 15.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[8 + c], picture.bgra[c], 255 / 17) << c;
  // Colours are not compared at alpha 0, where premultiplying leaves nothing of them.
  EXPECT_EQ(p[15], 0);
}

TEST(SgCommand, FromPngWritesEveryType) {
  TempFolder folder;
  TImage image;
  ASSERT_TRUE(image.Create(30, 4, 0x10203040u));
  for (int i = 0; i < 30 * 4; ++i) {
    // Blue changes every seven pixels, so runs cross the ends of the 30-pixel rows; the largest
    // value is 119 / 7 * 9 = 153, which fits a byte. Every fifth pixel is made transparent, which
    // breaks the runs up.
    image.GetPixelData()[i * 4] = static_cast<std::uint8_t>(i / 7 * 9);
    image.GetPixelData()[i * 4 + 3] = i % 5 == 0 ? 0 : 255;
  }
  // The buffer is first sized to the upper bound, then cut to the length WritePng returns, so that
  // no unused tail ends up in the file.
  std::vector<std::uint8_t> png(image.GetPngSizeBound(true));
  png.resize(image.WritePng(png, true));
  folder.Write("in.png", png);
  const std::string dir = folder.Native();
  for (int type = 0; type <= 3; ++type) {
    SCOPED_TRACE(type);
    const std::string sg = dir + "/t" + std::to_string(type) + ".sg";
    ASSERT_EQ(
        RunTool("sg from-png '" + dir + "/in.png' '" + sg + "' --type " + std::to_string(type))
            .status,
        0);
    EXPECT_EQ(RunTool("sg info '" + sg + "'").out,
              "0\ttype " + std::to_string(type) + "\t32 bpp\t0,0 30x4\tfull 30x4\n");
    ASSERT_EQ(RunTool("sg to-png '" + sg + "' '" + sg + ".png'").status, 0);
    const TImage back = ReadPng(sg + ".png");
    ASSERT_EQ(back.GetWidth(), 30);
    // Alpha 0 and 255 only: colours survive premultiplication exactly where visible.
    for (int i = 0; i < 30 * 4; ++i) {
      const std::uint8_t* a = image.GetPixelData() + i * 4;
      const std::uint8_t* b = back.GetPixelData() + i * 4;
      ASSERT_EQ(b[3], a[3]) << i;
      if (a[3] == 255) {
        // Blue is the one colour that varies from pixel to pixel; green and red keep the fill
        // given to Create.
        ASSERT_EQ(b[0], a[0]) << i;
      }
    }
  }
  // Type 4 fails with 1, while type 5 gets the 2 of a wrong command line.
  EXPECT_EQ(RunTool("sg from-png '" + dir + "/in.png' '" + dir + "/t4.sg' --type 4").status, 1);
  EXPECT_EQ(RunTool("sg from-png '" + dir + "/in.png' '" + dir + "/t5.sg' --type 5").status, 2);
  EXPECT_EQ(RunTool("sg from-png '" + dir + "/missing.png' '" + dir + "/t.sg' --type 0").status, 1);
}

// Packs a pixel with blue in the low byte and alpha in the high one: 200, 20, 30, 255 becomes
// 0xFF1E14C8. Alpha is widened to unsigned before the shift because 255 << 24 does not fit an int.
// Nothing checks x and y against the image.
std::uint32_t PixelOf(const TImage& image, int x, int y) {
  const std::uint8_t* p =
      image.GetPixelData() + (static_cast<std::size_t>(y) * image.GetWidth() + x) * 4;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST(SgCommand, InfoListsAnAnimationsComponentsAndSequences) {
  TempFolder folder;
  tools::FsgxFileWriter inner;
  inner.AddSequence(0, "x", {{tools::FsgxLayerFields{1}}});
  tools::FsgxFileWriter w;
  w.AddExternal(1, "bg/a.sg");
  w.AddEmbedded(2, *tools::WriteSgFile(0, false, Solid(2, 2, 9, 255)));
  w.AddEmbedded(3, inner.Finish());
  // One damaged component gets its own line and does not stop the listing: the sequences still
  // follow and the status stays 0.
  w.AddExternal(4, "broken", {.drop_nul = true});
  // The layer count is the sum over the frames, 1 + 2 = 3. The name goes in as "walk" and is
  // printed in capitals.
  w.AddSequence(0, "walk", {{tools::FsgxLayerFields{1}}, {tools::FsgxLayerFields{2}, {3}}});
  // A sequence without a name is listed with empty quotes.
  w.AddSequence(1, std::nullopt, {{tools::FsgxLayerFields{1}}});
  folder.Write("anim.sg", w.Finish());
  const ToolResult info = RunTool("sg info '" + folder.Native() + "/anim.sg'");
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out,
            "component 1\texternal\tbg/a.sg\n"
            "component 2\tembedded\tfSG\n"
            "component 3\tembedded\tfSGX\n"
            "component 4\tdamaged\n"
            "sequence 0\t\"WALK\"\t2 frames\t3 layers\n"
            "sequence 1\t\"\"\t1 frames\t1 layers\n");
}

// A writer-made animation in a .pk, drawn through the scene's objects.
TEST(SgCommand, ToPngDrawsAnAnimationFrameFromAnArchive) {
  TempFolder folder;
  tools::FsgxFileWriter w;
  w.AddExternal(1, "p.sg");
  w.AddSequence(0, "walk",
                {{tools::FsgxLayerFields{1, 0, 0, 0}}, {tools::FsgxLayerFields{1, 0, 100, -50}}});
  folder.Write("data.pk",
               tools::WritePk({{"anim.sg", w.Finish()},
                               {"p.sg", *tools::WriteSgFile(0, false, Solid(40, 30, 200, 255))}})
                   .bytes);
  const std::string dir = folder.Native();
  // "Walk" has to find the sequence written as "walk", so the lookup ignores case. With --archive,
  // anim.sg is a name inside the archive, not a path.
  ASSERT_EQ(RunTool("sg to-png anim.sg '" + dir +
                    "/out.png' --sequence Walk --frame 1 --archive '" + dir + "/data.pk'")
                .status,
            0);
  const TImage png = ReadPng(dir + "/out.png");
  ASSERT_EQ(png.GetWidth(), 1280);
  ASSERT_EQ(png.GetHeight(), 960);
  // The 40 x 30 picture is centred, then moved by the layer: (620 + 100, 465 - 50).
  const std::uint32_t picture = 200 | 20 << 8 | 30 << 16 | 0xFFu << 24;
  // The first and last pixels of the picture, 720 + 39 and 415 + 29, then the neighbours just
  // outside, which must be opaque black. (620, 465) is where frame 0 puts the picture, so black
  // there shows that frame 1 is drawn alone.
  EXPECT_EQ(PixelOf(png, 720, 415), picture);
  EXPECT_EQ(PixelOf(png, 759, 444), picture);
  EXPECT_EQ(PixelOf(png, 719, 415), 0xFF000000u);
  EXPECT_EQ(PixelOf(png, 760, 444), 0xFF000000u);
  EXPECT_EQ(PixelOf(png, 620, 465), 0xFF000000u);
  // Frame 0 without a sequence named: the first sequence; the file beside the animation
  // resolves its components when no archive is given.
  folder.Write("anim.sg", w.Finish());
  folder.Write("p.sg", *tools::WriteSgFile(0, false, Solid(40, 30, 200, 255)));
  ASSERT_EQ(RunTool("sg to-png '" + dir + "/anim.sg' '" + dir + "/zero.png'").status, 0);
  EXPECT_EQ(PixelOf(ReadPng(dir + "/zero.png"), 620, 465), picture);
  // An unknown sequence, a frame past the last index 1 and a name the archive lacks all give 1;
  // --frame without its number gives 2.
  EXPECT_EQ(RunTool("sg to-png anim.sg '" + dir + "/x.png' --sequence run --archive '" + dir +
                    "/data.pk'")
                .status,
            1);
  EXPECT_EQ(
      RunTool("sg to-png anim.sg '" + dir + "/x.png' --frame 2 --archive '" + dir + "/data.pk'")
          .status,
      1);
  EXPECT_EQ(RunTool("sg to-png gone.sg '" + dir + "/x.png' --archive '" + dir + "/data.pk'").status,
            1);
  EXPECT_EQ(RunTool("sg to-png anim.sg '" + dir + "/x.png' --frame").status, 2);
}

}  // namespace
