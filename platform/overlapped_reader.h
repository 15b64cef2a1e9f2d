// The overlapped reader: one thread that reads file ranges in order and signals each read's
// event when its bytes are in.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "platform/files.h"
#include "platform/sync.h"

namespace platform {

// One read handed to the reader. The reader keeps its own reference to the file, so a
// caller that closes its file while the read runs never pulls it from under the read.
// The buffer, the count and the event belong to the caller and must outlive the read.
struct OverlappedRead {
  std::shared_ptr<const File> file;
  uint64_t offset = 0;
  std::span<uint8_t> buffer;
  std::atomic<int64_t>* bytesRead = nullptr;  // the result of File::ReadAt
  Event* done = nullptr;
};

// Reads are taken in the order they were submitted. A test may hold completions: submitted
// reads then wait, unread, until it releases them one at a time.
class OverlappedReader {
 public:
  OverlappedReader() = default;
  ~OverlappedReader() { Stop(); }
  OverlappedReader(const OverlappedReader&) = delete;
  OverlappedReader& operator=(const OverlappedReader&) = delete;

  // Starts the reader's thread; false when it runs already or no thread could be made.
  bool Start();
  // Completes every read still queued (held ones too), then joins the thread.
  void Stop();
  bool Running() const { return thread_.Started(); }

  // Queues a read; without a running thread it is done at once on the calling thread.
  void Submit(OverlappedRead read);

  void HoldCompletions(bool hold);
  // Lets the oldest held read go ahead.
  void ReleaseOne();
  // Reads queued and not yet taken by the thread.
  size_t Queued() const;

 private:
  void Run();
  static void Perform(const OverlappedRead& read);

  mutable std::mutex mutex_;
  std::deque<OverlappedRead> queue_;
  bool hold_ = false;
  size_t released_ = 0;
  bool quit_ = false;
  Event wake_{EventReset::Automatic, false};
  Thread thread_;
};

}  // namespace platform
