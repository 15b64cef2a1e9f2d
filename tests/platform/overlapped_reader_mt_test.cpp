// The overlapped reader and the positioned read it runs on, with quiescence to step it.
#include "platform/overlapped_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

namespace {

// The file holds 1000 bytes in which the byte at offset n is n mod 256, so an expected value can
// be worked out from the offset alone. Offset 500, for example, holds 500 - 256 = 244.
class ReaderFile : public testing::Test {
 protected:
  ReaderFile() {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // or removing each other's file.
    path_ = (std::filesystem::temp_directory_path() /
             ("yomite-reader-" + std::to_string(::getpid()) + ".bin"))
                .string();
    std::vector<uint8_t> bytes(1000);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // it, so the bytes are in the file before it is opened for reading below.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file_ = std::make_shared<platform::File>(platform::File::OpenForRead(path_));
  }
  ~ReaderFile() override { std::filesystem::remove(path_); }

  std::string path_;
  std::shared_ptr<platform::File> file_;
};

TEST_F(ReaderFile, ReadAtLeavesTheFilePointerAlone) {
  std::array<uint8_t, 4> out{};
  ASSERT_EQ(file_->ReadAt(300, out), 4);
  EXPECT_EQ(out, (std::array<uint8_t, 4>{44, 45, 46, 47}));  // 300..303 mod 256
  ASSERT_EQ(file_->ReadAt(998, out), 2);                     // the end cuts it short
  EXPECT_EQ(out[0], 230);
  EXPECT_EQ(file_->ReadAt(5000, out), 0);
  EXPECT_EQ(file_->Read(out), 4);  // the pointer is still at 0
  EXPECT_EQ(out[0], 0);
  // A File that was never opened answers -1, which tells a failed read from the 0 of a read past
  // the end.
  EXPECT_EQ(platform::File().ReadAt(0, out), -1);
}

TEST_F(ReaderFile, ReadsInOrderAndHeldOnesWaitForTheirRelease) {
  platform::OverlappedReader reader;
  ASSERT_TRUE(reader.Start());
  EXPECT_FALSE(reader.Start());
  // The hold is set before the first Submit, so no read can be reported before the checks on the
  // untouched results.
  reader.HoldCompletions(true);
  std::array<std::array<uint8_t, 2>, 3> buffers{};
  std::array<std::atomic<int64_t>, 3> results{};
  std::vector<std::unique_ptr<platform::Event>> events;
  for (size_t i = 0; i < 3; ++i) {
    // Manual reset keeps an event signalled once its read is reported, so the zero-timeout wait
    // further down cannot miss it.
    events.push_back(std::make_unique<platform::Event>(platform::EventReset::Manual, false));
    // -7 is neither a byte count nor the -1 of a failed read, so finding it later shows that
    // nothing has been written here.
    results[i] = -7;
    reader.Submit({file_, 10 * i, buffers[i], &results[i], events[i].get()});
  }
  // The reader keeps its own reference: the caller's file may close at once.
  file_.reset();
  ASSERT_TRUE(platform::WaitForQuiescence(60000));
  EXPECT_EQ(reader.Queued(), 3u);
  EXPECT_EQ(results[0], -7);
  for (size_t i = 0; i < 3; ++i) {
    reader.ReleaseOne();
    ASSERT_TRUE(platform::WaitForQuiescence(60000));
    // With three reads held, the count after each release runs 2, 1, 0. i stops at 2, so the
    // unsigned subtraction cannot wrap.
    EXPECT_EQ(reader.Queued(), 2 - i);
    std::array<platform::Event*, 1> done{events[i].get()};
    EXPECT_EQ(platform::WaitForAny(done, 0).status, platform::WaitStatus::Signalled) << i;
    EXPECT_EQ(results[i], 2);
    EXPECT_EQ(buffers[i][0], 10 * i);
  }
  reader.Stop();
  EXPECT_FALSE(reader.Running());
}

TEST_F(ReaderFile, StopCompletesWhatIsHeld) {
  platform::OverlappedReader reader;
  ASSERT_TRUE(reader.Start());
  reader.HoldCompletions(true);
  std::array<uint8_t, 2> buffer{};
  std::atomic<int64_t> result{-7};
  platform::Event done(platform::EventReset::Manual, false);
  reader.Submit({file_, 500, buffer, &result, &done});
  // The read may still be held when Stop is called. Its result is checked straight after, with no
  // wait, so Stop has to complete it before returning.
  reader.Stop();
  EXPECT_EQ(result, 2);
  // Without a thread a read is done on the spot.
  result = -7;
  reader.Submit({file_, 0, buffer, &result, &done});
  EXPECT_EQ(result, 2);
}

TEST(Quiescence, NoWatchedThreadIsQuietAtOnceAndABusyOneIsNot) {
  ASSERT_TRUE(platform::WaitForQuiescence(60000));
  platform::Event go(platform::EventReset::Automatic, false);
  platform::Event quit(platform::EventReset::Automatic, false);
  std::atomic<int> rounds{0};
  platform::Thread worker;
  ASSERT_TRUE(worker.StartWatched(
      [&] {
        std::array<platform::Event*, 2> events{&go, &quit};
        // go is at index 0 and quit at index 1, so waking for quit ends the loop without counting
        // a round.
        while (platform::WaitForAny(events, platform::kWaitForever).index == 0) {
          ++rounds;
        }
      },
      platform::ThreadPriority::Normal));
  for (int i = 1; i <= 50; ++i) {
    go.Set();
    // The worker must have taken this Set before the next one. Two Sets of an automatic event with
    // no wait between them would merge into one wake, and rounds would fall behind i.
    ASSERT_TRUE(platform::WaitForQuiescence(60000));
    EXPECT_EQ(rounds, i);
  }
  quit.Set();
  worker.Join();
  EXPECT_TRUE(platform::WaitForQuiescence(0));
}

}  // namespace
