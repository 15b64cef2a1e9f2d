// `yomite-data image convert`: exit codes and the files it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "tools/png_fixture_writer.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder. The test's name is part of the folder name, so tests of this
// fixture do not meet each other's files.
class ImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("yomite-image-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  // Runs after a failed ASSERT too, so the folder goes away either way.
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Path(const std::string& name) const { return folder_ / name; }

  // The shell splits the arguments, which are not quoted here, so paths must hold no blanks. A
  // tool that did not exit normally gives -1, apart from the codes 0, 1 and 2 the tests expect.
  static int Run(const std::string& arguments) {
    const std::string command = std::string(YOMITE_DATA_TOOL) + " " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static void Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // A file that cannot be opened gives an empty vector, so the tests assert exit code 0 before
  // they index into the bytes.
  static std::vector<uint8_t> Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

// Pixel i is (2 * i) green and (3 * i) blue beside red i, so each of the six differs and a swapped
// row or channel shows. Pixel 3 starts the second row.
tools::PngFixture RgbaFixture(uint8_t alpha) {
  tools::PngFixture fixture;
  fixture.header = {.width = 3, .height = 2, .color_type = 6};
  for (uint8_t i = 0; i < 6; ++i)
    fixture.samples.insert(fixture.samples.end(), {i, uint8_t(i * 2), uint8_t(i * 3), alpha});
  fixture.filters = {tools::PngFilter::kPaeth};
  return fixture;
}

TEST_F(ImageCommand, ConvertsToPngKeepingAlphaAndToBmpAt24Bits) {
  Save(Path("in.png"), tools::WritePngFixture(RgbaFixture(100)));
  ASSERT_EQ(Run("image convert " + Path("in.png").string() + " " + Path("out.png").string()), 0);
  ASSERT_EQ(Run("image convert " + Path("in.png").string() + " " + Path("out.bmp").string()), 0);
  TImage want;
  ASSERT_TRUE(want.LoadPng(Load(Path("in.png"))));
  TImage got;
  const auto png = Load(Path("out.png"));
  ASSERT_TRUE(got.LoadPng(png));
  EXPECT_EQ(std::vector<uint8_t>(got.Bytes().begin(), got.Bytes().end()),
            std::vector<uint8_t>(want.Bytes().begin(), want.Bytes().end()));
  // Colour type is byte 25: 8 of signature, 8 of chunk length and tag, 4 each of width and height,
  // 1 of bit depth.
  EXPECT_EQ(png[25], 6) << "RGBA";
  const auto bmp = Load(Path("out.bmp"));
  // Three pixels take 9 bytes, padded to 12 for each of two rows, after 54 bytes of headers.
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);
  // Bits per pixel.
  EXPECT_EQ(bmp[28], 24);
  // Bottom row first: pixel (0, 1) holds R 3, G 6, B 9 in the fixture.
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 57),
            (std::vector<uint8_t>{9, 6, 3}));
}

// With alpha 255 everywhere the alpha channel says nothing, so colour type 2 is written instead of
// 6.
TEST_F(ImageCommand, OpaqueInputBecomesRgb) {
  Save(Path("in.png"), tools::WritePngFixture(RgbaFixture(255)));
  ASSERT_EQ(Run("image convert " + Path("in.png").string() + " " + Path("out.png").string()), 0);
  EXPECT_EQ(Load(Path("out.png"))[25], 2);
}

// A grey PNG is refused with 1 and leaves no output behind. The same input with a .gif target
// gives 2, so the extension is judged before the picture.
TEST_F(ImageCommand, RefusedInputAndUsageErrors) {
  tools::PngFixture grey;
  grey.header = {.width = 2, .height = 1, .color_type = 0};
  grey.samples = {1, 2};
  Save(Path("grey.png"), tools::WritePngFixture(grey));
  EXPECT_EQ(Run("image convert " + Path("grey.png").string() + " " + Path("out.png").string()), 1);
  EXPECT_FALSE(fs::exists(Path("out.png")));
  EXPECT_EQ(Run("image convert " + Path("missing.png").string() + " " + Path("out.bmp").string()),
            1);
  EXPECT_EQ(Run("image convert " + Path("grey.png").string() + " " + Path("out.gif").string()), 2);
  EXPECT_EQ(Run("image convert " + Path("grey.png").string()), 2);
  EXPECT_EQ(Run("image rotate a b"), 2);
}

}  // namespace
