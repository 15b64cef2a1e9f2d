// Standard PNG files made elsewhere: the accepted forms decode to libpng's pixels, every
// other form and every damaged file is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "graphics/image.h"
#include "graphics/libpng_reference_fixture.h"

namespace {

// A file that cannot be opened gives an empty vector, which IsAcceptedForm turns down for its
// size.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 8-bit truecolour, palette or truecolour-with-alpha, not interlaced, by the IHDR bytes.
bool IsAcceptedForm(const std::vector<uint8_t>& file) {
  // The IHDR data starts at byte 16, after the signature, length and type. Width and height fill
  // 16 to 23, so depth is at 24, colour type at 25 and interlace at 28, the last byte needed.
  if (file.size() < 29) return false;
  const uint8_t depth = file[24], type = file[25], interlace = file[28];
  return depth == 8 && (type == 2 || type == 3 || type == 6) && interlace == 0;
}

TEST(PngSuite, AcceptedFormsMatchLibpngAndTheRestIsRefused) {
  const std::filesystem::path folder = std::filesystem::path(YOMITE_TEST_DATA) / "pngsuite" / "png";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  int accepted = 0, refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png") continue;
    const auto file = ReadFile(entry.path());
    // The suite names its damaged files with a leading x. Their header bytes may look acceptable,
    // so the name has to decide.
    const bool corrupt = name[0] == 'x';
    TImage image;
    if (corrupt || !IsAcceptedForm(file)) {
      EXPECT_FALSE(image.LoadPng(file)) << name;
      ++refused;
      continue;
    }
    ASSERT_TRUE(image.LoadPng(file)) << name;
    const auto reference = test::DecodeWithLibpng(file);
    ASSERT_TRUE(reference.has_value()) << name;
    ASSERT_EQ(static_cast<uint32_t>(image.GetWidth()), reference->width) << name;
    ASSERT_EQ(static_cast<uint32_t>(image.GetHeight()), reference->height) << name;
    // The reference applies no gamma and ignores tRNS outside palettes, so the reader must do the
    // same to match.
    EXPECT_EQ(std::vector<uint8_t>(image.Bytes().begin(), image.Bytes().end()), reference->bgra)
        << name;
    ++accepted;
  }
  // The minimum counts keep the test from passing on an empty or incomplete folder.
  EXPECT_GT(accepted, 40);
  EXPECT_GT(refused, 100);
}

}  // namespace
