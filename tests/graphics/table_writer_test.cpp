// Files from a second writer, made from the file's tables with coding choices of its own,
// load to the pixels that writer computed from its pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/temp_folder.h"
#include "graphics/image_slot.h"
#include "graphics/sg_fixture.h"

namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TableWriterFiles, LoadToTheWritersPixels) {
  TempFolder folder;
  const std::filesystem::path script = YOMITE_SECOND_SG_WRITER;
  const std::string command = "python3 '" + script.string() + "' '" + folder.Native() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Native())) {
    if (entry.path().extension() != ".sg") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    TImageSlot slot;
    slot.LoadSg(sg_test::PlainContext(), ReadAll(entry.path()));
    ASSERT_EQ(slot.FrameCount(), 2);
    for (int i = 0; i < 2; ++i) {
      slot.Unpack(i);
      auto expected = ReadAll(
          std::filesystem::path(entry.path()).replace_extension(".frame" + std::to_string(i)));
      EXPECT_EQ(slot.GetFrame(i).data, expected) << "frame " << i;
    }
  }
  EXPECT_EQ(files, 9);
}

}  // namespace
