/*
 * Exercises opening, reading, writing, replacing and listing files by paths relative to a program
 * folder, against a real temporary folder. The fixture records the reported failures, and its
 * answer function decides from the number of reports whether the operation is tried again. A
 * typical test places files, picks an answer, makes the call and compares the result, the reports
 * and what is left on disk. Two tests fork a child to run a write under a file-size limit, and the
 * parent then inspects the exit status and the folder.
 */
#include "foundation/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <vector>

#include "foundation/file_size_limit.h"
#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"

namespace {

// Gives each test a program folder of its own and a handler that notes what it was asked before it
// answers.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    SetFileErrorHandler([this](std::string_view name, TFileErrorKind kind) {
      // The name arrives as a view, so a string is made of it to keep. Both lists are filled
      // before answer runs, so its argument is 1 on the first report, as long as reported started
      // out empty.
      reported.emplace_back(name);
      kinds.push_back(kind);
      return answer(reported.size());
    });
  }
  void TearDown() override { ResetFileSystem(); }

  TempFolder folder;
  std::vector<std::string> reported;
  std::vector<TFileErrorKind> kinds;
  // Giving up is the default, so a failing operation ends after one report. The handler looks
  // answer up at each call, which lets a test replace it after SetUp.
  std::function<bool(size_t)> answer = [](size_t) { return false; };
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // i * 7 alone repeats every 256 bytes, so a chunk put down at a wrong multiple of 256 could
    // pass unnoticed. The second term shifts each repeat: byte 0 is 0, but byte 256 is 1.
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

TEST_F(FileAccessTest, ChunkedReadStopsAtTheEndWithoutGaps) {
  const auto bytes = Pattern(1'500'000);
  folder.Write("big.bin", bytes);
  TFileHandle handle = OpenFileForRead("big.bin", false);
  // The buffer is a million bytes longer than the file, so the end of the file has to stop the
  // read; the 0xEE filler shows that the byte after the data was not touched.
  std::vector<uint8_t> buffer(2'500'000, 0xEE);
  EXPECT_EQ(ReadFileChunked(buffer, handle), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
  EXPECT_EQ(buffer[bytes.size()], 0xEE);
}

TEST_F(FileAccessTest, WholeFileComesWithItsLength) {
  folder.Write("a.txt", "hello");
  EXPECT_EQ(LoadFile("a.txt", false), (TFileBuffer{'h', 'e', 'l', 'l', 'o'}));
  folder.Write("empty", "");
  // An empty file gives a buffer without bytes, a missing one gives no value at all, so the two
  // can be told apart.
  EXPECT_EQ(LoadFile("empty", false), TFileBuffer());
  EXPECT_FALSE(LoadFile("missing", false).has_value());
  EXPECT_TRUE(reported.empty());
}

TEST_F(FileAccessTest, MissingFileAsksTheHandlerUntilItGivesUp) {
  // Reports 1 and 2 ask for another try and report 3 gives up, hence three equal names.
  answer = [](size_t calls) { return calls < 3; };
  EXPECT_FALSE(OpenFileForRead("misc/none.pk", true).IsValid());
  EXPECT_EQ(reported, (std::vector<std::string>{"misc/none.pk", "misc/none.pk", "misc/none.pk"}));
}

TEST_F(FileAccessTest, RetryFindsAFileThatAppeared) {
  // The file is made while the handler is being asked, so the first open fails, the second
  // succeeds and there is one report.
  answer = [this](size_t) {
    folder.Write("late.txt", "ok");
    return true;
  };
  EXPECT_EQ(LoadFile("late.txt", true).value_or(TFileBuffer()).size(), 2u);
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(FileAccessTest, InvalidHandlesReportAndGiveZero) {
  // A default handle is not open. Size and write then return 0 and report a fixed text in place of
  // a file name.
  TFileHandle none;
  EXPECT_EQ(GetFileSizeChecked(none), 0u);
  const uint8_t byte = 1;
  EXPECT_EQ(WriteFileRetry(none, std::span(&byte, 1)), 0u);
  EXPECT_EQ(reported, (std::vector<std::string>{"get file size error", "write error"}));
  EXPECT_EQ(ReadFileChunked(std::span<uint8_t>(), none), 0u);
  EXPECT_FALSE(ReadWholeFile(none).has_value());
}

// The player is told a file cannot be found only when it is not there, that it cannot be
// read when it is there but does not open or read, and a write that fails says it is a
// write, whatever the step that failed.
TEST_F(FileAccessTest, EachFailureSaysWhetherItWasMissingUnreadableOrAWrite) {
  // A plain file cannot have anything below it, so making blocker/x.txt fails even for root, whom
  // permission bits would not stop.
  folder.Write("blocker", "a file, not a folder");
  std::filesystem::create_directories(folder.Path() / "misc/folder.pk");
  const uint8_t byte = 1;
  TFileHandle none;
  using enum TFileErrorKind;
  // Read is the kind for a file that is not there, Unreadable for one that is there but cannot be
  // used. FOLDER.PK must give Unreadable as well, which shows that the lookup ignores case: an
  // exact match would find nothing and report Read.
  const struct {
    const char* what;
    std::function<void()> fail;
    TFileErrorKind kind;
  } cases[] = {
      {"open", [] { OpenFileForRead("misc/none.pk", true); }, Read},
      {"load", [] { LoadFile("misc/none.pk", true); }, Read},
      {"open a folder", [] { OpenFileForRead("misc/folder.pk", true); }, Unreadable},
      {"load a folder", [] { LoadFile("misc/FOLDER.PK", true); }, Unreadable},
      {"size", [&] { GetFileSizeChecked(none); }, Unreadable},
      {"create", [] { CreateFileForWrite("blocker/x.txt", true); }, Write},
      {"write", [&] { WriteFileRetry(none, std::span(&byte, 1)); }, Write},
      {"atomic", [&] { WriteFileAtomically("blocker/x.txt", std::span(&byte, 1)); }, Write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only kinds is emptied for each case. reported keeps growing, which does no harm here because
    // the default answer ignores the count.
    kinds.clear();
    c.fail();
    // all_of is true for an empty list, so without this line a case that reports nothing would
    // pass.
    ASSERT_FALSE(kinds.empty());
    EXPECT_TRUE(std::all_of(kinds.begin(), kinds.end(), [&](auto k) { return k == c.kind; }));
  }
}

// A bounded read says what it found without asking anyone, and reads nothing of a file over
// its limit.
TEST_F(FileAccessTest, ABoundedReadTellsMissingUnreadableAndTooLargeApart) {
  folder.Write("savedata/four", "1234");
  std::filesystem::create_directories(folder.Path() / "savedata/folder");
  // No process opens this FIFO for writing, so a plain blocking open for reading would hang the
  // test; the expected answer is kUnreadable.
  ASSERT_EQ(mkfifo((folder.Path() / "savedata/fifo").c_str(), 0600), 0);
  // The limit is inclusive: four bytes pass with a limit of 4 and are too large with a limit of 3.
  const struct {
    const char* path;
    size_t limit;
    TBoundedRead read;
    std::string bytes;
  } cases[] = {
      {"savedata/four", 4, TBoundedRead::kRead, "1234"},
      {"savedata/FOUR", 5, TBoundedRead::kRead, "1234"},
      {"savedata/four", 3, TBoundedRead::kTooLarge, ""},
      {"savedata/none", 4, TBoundedRead::kMissing, ""},
      {"savedata/folder", 4, TBoundedRead::kUnreadable, ""},
      {"savedata/fifo", 4, TBoundedRead::kUnreadable, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " up to " + std::to_string(c.limit));
    // The old contents show that the buffer is emptied on each outcome other than kRead, not just
    // left as it was.
    TFileBuffer bytes = {'o', 'l', 'd'};
    EXPECT_EQ(LoadFileBounded(c.path, c.limit, bytes), c.read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(FileAccessTest, CreateThatKeepsFailingIsReportedNotRetriedForever) {
  folder.Write("blocker", "a file, not a folder");
  // One retry, then an end: the create fails twice, which makes two reports.
  answer = [](size_t calls) { return calls < 2; };
  EXPECT_FALSE(CreateFileForWrite("blocker/x.txt", true).IsValid());
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(FileAccessTest, WriteAndReadBack) {
  const auto bytes = Pattern(3000);
  {
    // The handle goes out of scope with this block, before the file is read back under a name in
    // other case.
    TFileHandle out = CreateFileForWrite("savedata/new.bin", true);
    ASSERT_TRUE(out.IsValid());
    EXPECT_EQ(WriteFileRetry(out, bytes), bytes.size());
  }
  EXPECT_EQ(LoadFile("savedata/NEW.BIN", false), bytes);
}

TEST_F(FileAccessTest, ReplaceKeepsTheTargetWhenTheSourceIsMissing) {
  folder.Write("target", "old");
  // The target is the first argument, the source the second. A success moves the source, so it is
  // gone afterwards.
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
  // The two entries are menu.inf and held; a third would be a temporary left behind.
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

// What stops a write, as it stops root too, and how the player clears it while asked.
struct WriteObstacle {
  const char* name;
  std::function<void(const TempFolder&)> place;
  // Also run at the end of each round, when the obstacle may be gone already, so it has to bear
  // being run twice.
  std::function<void(const TempFolder&)> clear;
};

// The disk entry's lambdas hold limit by reference, so the caller's optional must outlive the
// returned list. Filling it puts the obstacle in place, and resetting it takes the obstacle away.
std::vector<WriteObstacle> WriteObstacles(std::optional<FileSizeLimit>& limit) {
  return {
      {"a full disk", [&](const TempFolder&) { limit.emplace(0); },
       [&](const TempFolder&) { limit.reset(); }},
      {"a folder in the file's place",
       [](const TempFolder& folder) {
         // The file has to go first, as create_directories cannot make a folder where a file
         // stands.
         std::filesystem::remove(folder.Path() / "savedata/menu.inf");
         std::filesystem::create_directories(folder.Path() / "savedata/menu.inf/inside");
       },
       [](const TempFolder& folder) {
         std::filesystem::remove_all(folder.Path() / "savedata/menu.inf");
       }},
      {"a file where the save folder was",
       [](const TempFolder& folder) {
         // The clear step for this one removes the file and does not put the folder back, yet the
         // retried write is expected to end with savedata/menu.inf in place.
         std::filesystem::remove_all(folder.Path() / "savedata");
         folder.Write("savedata", "not a folder");
       },
       [](const TempFolder& folder) { std::filesystem::remove_all(folder.Path() / "savedata"); }},
  };
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no fixed order, so the names are sorted to make
  // comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

// Every failure of an atomic write reaches the handler with the file's program path, and
// is tried again for as long as the handler asks; giving up leaves the old file (or
// nothing) and no temporary.
TEST_F(FileAccessTest, AnAtomicWriteThatFailsAsksTheHandlerWithTheFileName) {
  const std::string text = "new contents";
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::optional<FileSizeLimit> limit;
  for (const WriteObstacle& obstacle : WriteObstacles(limit)) {
    SCOPED_TRACE(obstacle.name);
    for (const bool retry : {false, true}) {
      SCOPED_TRACE(retry ? "cleared and tried again" : "given up");
      std::filesystem::remove_all(folder.Path() / "savedata");
      folder.Write("savedata/menu.inf", "old");
      reported.clear();
      obstacle.place(folder);
      // With retry on, the first two tries fail. The obstacle goes while the handler is asked for
      // the second time, so the third try succeeds after exactly two reports. Without retry the
      // first report ends it.
      answer = [&](size_t calls) {
        if (retry && calls == 2) obstacle.clear(folder);
        return retry;
      };
      // Set beforehand because the assignment sits inside EXPECT_NO_THROW and would not happen if
      // the call threw.
      bool written = false;
      EXPECT_NO_THROW(written = WriteFileAtomically("savedata/menu.inf", bytes));
      // After giving up on the full disk the limit is still set, so it is lifted before the checks
      // and before the next round writes its files.
      limit.reset();
      EXPECT_EQ(written, retry);
      EXPECT_EQ(reported, std::vector<std::string>(retry ? 2 : 1, "savedata/menu.inf"));
      if (retry) {
        EXPECT_EQ(folder.Read("savedata/menu.inf"), text);
        EXPECT_EQ(FolderNames(folder.Path() / "savedata"), std::vector<std::string>{"menu.inf"});
      } else if (std::filesystem::is_directory(folder.Path() / "savedata")) {
        // Not reached when savedata itself is a plain file. With a folder in the file's place the
        // name menu.inf is still listed, but there are no contents to compare, hence the inner
        // test.
        EXPECT_EQ(FolderNames(folder.Path() / "savedata"), std::vector<std::string>{"menu.inf"});
        if (std::filesystem::is_regular_file(folder.Path() / "savedata/menu.inf")) {
          EXPECT_EQ(folder.Read("savedata/menu.inf"), "old");
        }
      }
      obstacle.clear(folder);
    }
  }
}

// Where the program has made writes past the file-size limit fail, a write that passes it
// part way fails as any write does: the handler is asked with the file's name, and the old
// file and no temporary are left. In a child, as the limit and the signal are the process's.
TEST_F(FileAccessTest, AWritePastTheFileSizeLimitFailsAsAnyWriteDoes) {
  folder.Write("savedata/menu.inf", "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default a write past the limit raises SIGXFSZ, which ends the process. This has to come
    // before the write, so that the write returns with an error instead.
    platform::FailWritesPastTheFileSizeLimit();
    // The 100 bytes below pass the soft limit of 4, so the write fails after it has begun.
    const rlimit small{4, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small);
    const std::vector<uint8_t> bytes(100, 'n');
    const bool written = WriteFileAtomically("savedata/menu.inf", bytes);
    // The comparison comes first, so kinds[0] is read only when there has been a report.
    const bool askedOnce = reported == std::vector<std::string>{"savedata/menu.inf"} &&
                           kinds[0] == TFileErrorKind::Write;
    // The child works on its own copy of the fixture, so what it recorded does not reach the
    // parent; the exit code carries the verdict. _exit runs no destructors, which leaves the
    // fixture's folder to the parent.
    _exit(!written && askedOnce ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(folder.Read("savedata/menu.inf"), "old");
  EXPECT_EQ(FolderNames(folder.Path() / "savedata"), std::vector<std::string>{"menu.inf"});
}

// A write killed in the middle (the process ends at the full disk's signal) leaves the old
// file whole and its own temporary; at the next start the temporaries of the folder's own
// files go, and nothing else.
TEST_F(FileAccessTest, TemporariesThatAWriteCutShortLeftAreRemovedAndNothingElse) {
  folder.Write("savedata/menu.inf", "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit tiny{4, RLIM_INFINITY};
    const rlimit noCore{0, 0};
    // The default action of SIGXFSZ also dumps core; a core limit of 0 keeps that file from being
    // written.
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_FSIZE, &tiny);
    // An ignored signal stays ignored across fork, so the default action is set here whatever the
    // parent had.
    signal(SIGXFSZ, SIG_DFL);
    const std::vector<uint8_t> bytes(100, 'n');
    WriteFileAtomically("savedata/menu.inf", bytes);
    // Reached only if the signal did not end the child; the normal exit then fails the WIFSIGNALED
    // check in the parent.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(folder.Read("savedata/menu.inf"), "old");
  const std::vector<std::string> names = FolderNames(folder.Path() / "savedata");
  ASSERT_EQ(names.size(), 2u);
  // A name sorts before any longer name that starts with it, so menu.inf is names[0] and the
  // temporary names[1]. The prefix with its last dot is 9 characters long.
  EXPECT_EQ(names[1].substr(0, 9), "menu.inf.") << "the temporary of the write cut short";

  // The pattern is the name of one of the folder's own files, a dot, ten lowercase hex digits and
  // .tmp. The near misses in others have no digits, nine, eleven, capitals, letters past f, a
  // further suffix, .TMP in capitals or no name in front.
  const std::vector<std::string> abandoned = {"savedata.006.0123456789.tmp",
                                              "SAVEDATA.007.abcdef0123.tmp"};
  const std::vector<std::string> others = {// not quite the pattern
                                           "menu.inf.tmp", "menu.inf.012345678.tmp",
                                           "menu.inf.01234567890.tmp", "menu.inf.ABCDEF0123.tmp",
                                           "menu.inf.0123456xyz.tmp", "menu.inf.0123456789.tmp.bak",
                                           "menu.inf.0123456789.TMP", ".0123456789.tmp",
                                           // not beside a file of the folder's own
                                           "notes.txt.0123456789.tmp", "menu.inf2.0123456789.tmp"};
  for (const auto* names : {&abandoned, &others}) {
    for (const std::string& name : *names) folder.Write("savedata/" + name, "x");
  }
  // This name fits the pattern and its file is the folder's own, but it is a folder, so it must
  // stay.
  std::filesystem::create_directories(folder.Path() / "savedata/menu.inf.fedcba9876.tmp/inside");
  const auto own = [](std::string_view file) {
    return file == "menu.inf" || file == "savedata.006" || file == "SAVEDATA.007";
  };
  // Three go: the one the killed child left and the two in abandoned.
  EXPECT_EQ(RemoveAbandonedTemporaries(folder.Native() + "/savedata", own), 3);
  std::vector<std::string> kept = others;
  kept.insert(kept.end(), {"menu.inf", "menu.inf.fedcba9876.tmp"});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FolderNames(folder.Path() / "savedata"), kept);
  EXPECT_EQ(folder.Read("savedata/menu.inf"), "old");
  // A folder that does not exist counts as nothing to remove.
  EXPECT_EQ(RemoveAbandonedTemporaries(folder.Native() + "/nowhere", own), 0);
}

TEST_F(FileAccessTest, FolderCountsAndListings) {
  std::filesystem::create_directories(folder.Path() / "empty");
  EXPECT_EQ(CountFolderEntries("empty"), 0);
  folder.Write("misc/script/b.ocb", "b");
  folder.Write("misc/script/A.ocb", "a");
  folder.Write("misc/script/.hidden", "h");
  std::filesystem::create_directories(folder.Path() / "misc/script/sub");
  // The three files count, .hidden among them; the folder sub does not.
  EXPECT_EQ(CountFolderEntries("misc/script"), 3);
  EXPECT_EQ(ListFolderFiles("misc/script", 10),
            (std::vector<std::string>{".hidden", "A.ocb", "b.ocb"}));
  // The second argument caps the number of names, so one of the three comes back.
  EXPECT_EQ(ListFolderFiles("misc/script", 1).size(), 1u);
  EXPECT_TRUE(ListFolderFiles("nowhere", 10).empty());
}

}  // namespace
