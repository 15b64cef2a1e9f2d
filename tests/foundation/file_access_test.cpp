#include "foundation/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <numeric>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"

namespace {

class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    SetFileErrorHandler([this](std::string_view name) {
      reported.emplace_back(name);
      return answer(reported.size());
    });
  }
  void TearDown() override { ResetFileSystem(); }

  TempFolder folder;
  std::vector<std::string> reported;
  std::function<bool(size_t)> answer = [](size_t) { return false; };
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

TEST_F(FileAccessTest, ChunkedReadStopsAtTheEndWithoutGaps) {
  const auto bytes = Pattern(1'500'000);
  folder.Write("big.bin", bytes);
  TFileHandle handle = OpenFileForRead("big.bin", false);
  std::vector<uint8_t> buffer(2'500'000, 0xEE);
  EXPECT_EQ(ReadFileChunked(buffer, handle), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
  EXPECT_EQ(buffer[bytes.size()], 0xEE);
}

TEST_F(FileAccessTest, WholeFileComesWithItsLength) {
  folder.Write("a.txt", "hello");
  EXPECT_EQ(LoadFile("a.txt", false), (TFileBuffer{'h', 'e', 'l', 'l', 'o'}));
  folder.Write("empty", "");
  EXPECT_EQ(LoadFile("empty", false), TFileBuffer());
  EXPECT_FALSE(LoadFile("missing", false).has_value());
  EXPECT_TRUE(reported.empty());
}

TEST_F(FileAccessTest, MissingFileAsksTheHandlerUntilItGivesUp) {
  answer = [](size_t calls) { return calls < 3; };
  EXPECT_FALSE(OpenFileForRead("misc/none.pk", true).IsValid());
  EXPECT_EQ(reported, (std::vector<std::string>{"misc/none.pk", "misc/none.pk", "misc/none.pk"}));
}

TEST_F(FileAccessTest, RetryFindsAFileThatAppeared) {
  answer = [this](size_t) {
    folder.Write("late.txt", "ok");
    return true;
  };
  EXPECT_EQ(LoadFile("late.txt", true).value_or(TFileBuffer()).size(), 2u);
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(FileAccessTest, InvalidHandlesReportAndGiveZero) {
  TFileHandle none;
  EXPECT_EQ(GetFileSizeChecked(none), 0u);
  const uint8_t byte = 1;
  EXPECT_EQ(WriteFileRetry(none, std::span(&byte, 1)), 0u);
  EXPECT_EQ(reported, (std::vector<std::string>{"get file size error", "write error"}));
  EXPECT_EQ(ReadFileChunked(std::span<uint8_t>(), none), 0u);
  EXPECT_FALSE(ReadWholeFile(none).has_value());
}

TEST_F(FileAccessTest, CreateThatKeepsFailingIsReportedNotRetriedForever) {
  folder.Write("blocker", "a file, not a folder");
  answer = [](size_t calls) { return calls < 2; };
  EXPECT_FALSE(CreateFileForWrite("blocker/x.txt", true).IsValid());
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(FileAccessTest, WriteAndReadBack) {
  const auto bytes = Pattern(3000);
  {
    TFileHandle out = CreateFileForWrite("savedata/new.bin", true);
    ASSERT_TRUE(out.IsValid());
    EXPECT_EQ(WriteFileRetry(out, bytes), bytes.size());
  }
  EXPECT_EQ(LoadFile("savedata/NEW.BIN", false), bytes);
}

TEST_F(FileAccessTest, ReplaceKeepsTheTargetWhenTheSourceIsMissing) {
  folder.Write("target", "old");
  EXPECT_FALSE(ReplaceFile("target", "source"));
  EXPECT_EQ(folder.Read("target"), "old");
  folder.Write("source", "new");
  EXPECT_TRUE(ReplaceFile("target", "source"));
  EXPECT_EQ(folder.Read("target"), "new");
  EXPECT_FALSE(platform::PathExists(folder.Native() + "/source"));
}

TEST_F(FileAccessTest, AtomicWriteReplacesOrLeavesTheOldFile) {
  folder.Write("savedata/menu.inf", "old");
  const std::string text = "new contents";
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_TRUE(WriteFileAtomically("savedata/menu.inf", bytes));
  EXPECT_EQ(folder.Read("savedata/menu.inf"), text);
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "savedata"),
                          std::filesystem::directory_iterator()),
            1);

  // The file cannot be replaced (a folder is in its place): the write fails and leaves no
  // temporary behind.
  std::filesystem::create_directories(folder.Path() / "savedata/held/inside");
  EXPECT_FALSE(WriteFileAtomically("savedata/held", std::span(bytes.data(), 3)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "savedata"),
                          std::filesystem::directory_iterator()),
            2);
  // No folder to write into: nothing is made.
  EXPECT_FALSE(WriteFileAtomically("savedata/gone/menu.inf", bytes));
  EXPECT_EQ(folder.Read("savedata/menu.inf"), text);
}

// Another writer's temporary beside the file (the name a fixed scheme would share) is
// neither written into nor moved: each write makes a temporary of its own.
TEST_F(FileAccessTest, AtomicWritesNeverShareATemporary) {
  folder.Write("savedata/menu.inf", "old");
  folder.Write("savedata/menu.inf.tmp", "another writer's");
  const std::string text = "mine";
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_TRUE(WriteFileAtomically("savedata/menu.inf", bytes));
  EXPECT_EQ(folder.Read("savedata/menu.inf"), text);
  EXPECT_EQ(folder.Read("savedata/menu.inf.tmp"), "another writer's");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "savedata"),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(FileAccessTest, FolderCountsAndListings) {
  std::filesystem::create_directories(folder.Path() / "empty");
  EXPECT_EQ(CountFolderEntries("empty"), 0);
  folder.Write("misc/script/b.ocb", "b");
  folder.Write("misc/script/A.ocb", "a");
  folder.Write("misc/script/.hidden", "h");
  std::filesystem::create_directories(folder.Path() / "misc/script/sub");
  EXPECT_EQ(CountFolderEntries("misc/script"), 3);
  EXPECT_EQ(ListFolderFiles("misc/script", 10),
            (std::vector<std::string>{".hidden", "A.ocb", "b.ocb"}));
  EXPECT_EQ(ListFolderFiles("misc/script", 1).size(), 1u);
  EXPECT_TRUE(ListFolderFiles("nowhere", 10).empty());
}

}  // namespace
