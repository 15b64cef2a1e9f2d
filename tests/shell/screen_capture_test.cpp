// The capture command: the presented window picture as a numbered PNG in the save folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "shell/screen_capture.h"
#include "window_fixture.h"

namespace {

// Four bytes are enough here: the writer is expected to store whatever it gets unchanged, so the
// numbering tests need no real picture.
const std::vector<uint8_t> kBytes = {0x89, 'P', 'N', 'G'};

std::string Name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "capt%04d.png", n);
  return name;
}

TEST(WindowCapture, TakesTheFirstFreeNumber) {
  TempFolder folder;
  EXPECT_EQ(WriteNumberedCapture(folder.Native(), kBytes), "capt0000.png");
  // The hex escape ends at P, which is no hex digit, so the literal holds the same four bytes as
  // kBytes.
  EXPECT_EQ(folder.Read("capt0000.png"), std::string("\x89PNG"));
  folder.Write("capt0002.png", "taken");
  EXPECT_EQ(WriteNumberedCapture(folder.Native(), kBytes), "capt0001.png");
  // Numbers 0 and 1 exist by now and 2 was taken by hand, so the search steps over it. The gap at
  // 1 was filled first, so numbering does not simply continue after the highest file.
  EXPECT_EQ(WriteNumberedCapture(folder.Native(), kBytes), "capt0003.png");
  EXPECT_EQ(folder.Read("capt0002.png"), "taken");
}

TEST(WindowCapture, SkipsEveryKindOfEntryAndGivesUpAfter9998) {
  TempFolder folder;
  // A folder of that name stands in for a file that cannot be opened (tests run as root).
  std::filesystem::create_directory(folder.Native() + "/capt0000.png");
  EXPECT_EQ(WriteNumberedCapture(folder.Native(), kBytes), "capt0001.png");
  // With the folder at 0 and the capture at 1, this loop leaves no number free. Empty files count
  // as taken too.
  for (int n = 2; n <= kLastWindowCaptureNumber; ++n) folder.Write(Name(n), "");
  EXPECT_EQ(WriteNumberedCapture(folder.Native(), kBytes), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder.Native() + "/capt9999.png"));
  EXPECT_EQ(WriteNumberedCapture(folder.Native() + "/missing", kBytes), std::nullopt);
  EXPECT_EQ(WriteNumberedCapture(folder.Native(), {}), std::nullopt);
}

TEST(WindowCapture, ThePictureAt800x600ReadsBackAsTheWindowBuffer) {
  window_test::Window window({800, 600});
  TOstrel& compositor = window.compositor;
  ASSERT_EQ(compositor.GetOutputWidth(), 800);
  ASSERT_EQ(compositor.GetOutputHeight(), 600);
  const std::span<uint8_t> output = compositor.LockOutput();
  // Rows are packed at four bytes a pixel, so i = 801 is x 1, y 1. The casts keep the low eight
  // bits: x 400 is stored as 144.
  for (size_t i = 0; i < output.size() / 4; ++i) {
    const size_t x = i % 800, y = i / 800;
    output[i * 4 + 0] = static_cast<uint8_t>(x);      // blue
    output[i * 4 + 1] = static_cast<uint8_t>(y);      // green
    output[i * 4 + 2] = static_cast<uint8_t>(x ^ y);  // red
    output[i * 4 + 3] = 0x12;                         // ignored
  }
  compositor.UnlockOutput();

  TempFolder program;
  // This has to come before the capture, which writes to savedata below the program folder.
  SetProgramFolder(program.Native());
  const std::optional<std::string> name = CaptureWindow(compositor, {800, 600});
  ASSERT_EQ(name, "capt0000.png");
  std::ifstream in(program.Native() + "/savedata/capt0000.png", std::ios::binary);
  const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
  TImage read;
  ASSERT_TRUE(read.LoadPng(file));
  ASSERT_EQ(read.GetWidth(), 800);
  ASSERT_EQ(read.GetHeight(), 600);
  // Every pixel opaque: the file holds no alpha channel.
  EXPECT_EQ(file[25], 2) << "colour type";
  std::vector<uint8_t> row(800 * 4);
  for (int y : {0, 1, 299, 599}) {
    read.GetPixels(0, y, 800, row);
    for (int x : {0, 1, 400, 799}) {
      // GetPixels returns alpha, red, green, blue, the reverse of the window buffer's order. At x
      // 400, y 299 the four bytes are 255, 187, 43, 144.
      EXPECT_EQ(row[static_cast<size_t>(x) * 4 + 0], 255);
      EXPECT_EQ(row[static_cast<size_t>(x) * 4 + 1], static_cast<uint8_t>(x ^ y));
      EXPECT_EQ(row[static_cast<size_t>(x) * 4 + 2], static_cast<uint8_t>(y));
      EXPECT_EQ(row[static_cast<size_t>(x) * 4 + 3], static_cast<uint8_t>(x));
    }
  }
  EXPECT_EQ(CaptureWindow(compositor, {800, 600}), "capt0001.png");
}

TEST(WindowCapture, WithoutASaveFolderNothingIsWritten) {
  TempFolder program;
  // A plain file holding the name keeps a folder from being created there, so the capture must
  // return no name.
  program.Write("savedata", "a file where the folder would be");
  SetProgramFolder(program.Native());
  window_test::Window window({800, 600});
  EXPECT_EQ(CaptureWindow(window.compositor, {800, 600}), std::nullopt);
}

}  // namespace
