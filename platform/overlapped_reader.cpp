/*
 * Passes reads through a mutex-guarded queue to one thread, which performs them outside the lock
 * and signals their events. Submit, the hold controls and Stop change the shared state under the
 * mutex and then set wake_, so that the thread looks again. Stop still performs queued reads, so
 * their buffers and events must live until it returns.
 */
#include "platform/overlapped_reader.h"

#include <array>
#include <utility>

namespace platform {

bool OverlappedReader::Start() {
  if (thread_.Started()) {
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
  }
  return thread_.StartWatched([this] { Run(); }, ThreadPriority::AboveNormal);
}

void OverlappedReader::Stop() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    // Run returns only when it finds no read it may take, so lifting the hold lets held reads
    // finish first.
    hold_ = false;
  }
  wake_.Set();
  thread_.Join();
  // Whatever the thread left (it was never started) completes here.
  for (;;) {
    OverlappedRead read;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        break;
      }
      read = std::move(queue_.front());
      queue_.pop_front();
    }
    Perform(read);
  }
}

void OverlappedReader::Submit(OverlappedRead read) {
  if (!thread_.Started()) {
    Perform(read);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(read));
  }
  wake_.Set();
}

void OverlappedReader::HoldCompletions(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    // Releases granted earlier do not carry over into a new hold.
    released_ = 0;
  }
  wake_.Set();
}

void OverlappedReader::ReleaseOne() {
  {
    std::lock_guard lock(mutex_);
    ++released_;
  }
  wake_.Set();
}

size_t OverlappedReader::Queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void OverlappedReader::Perform(const OverlappedRead& read) {
  const int64_t got = read.file ? read.file->ReadAt(read.offset, read.buffer) : -1;
  // The count is stored before the event is set, so a woken waiter finds it in place.
  if (read.bytesRead != nullptr) {
    read.bytesRead->store(got);
  }
  if (read.done != nullptr) {
    read.done->Set();
  }
}

void OverlappedReader::Run() {
  std::array<Event*, 1> events{&wake_};
  for (;;) {
    OverlappedRead read;
    bool have = false;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty() && (!hold_ || released_ > 0)) {
        if (hold_) {
          --released_;
        }
        read = std::move(queue_.front());
        queue_.pop_front();
        have = true;
      } else if (quit_) {
        return;
      }
    }
    if (have) {
      Perform(read);
      // The queue is looked at again before sleeping, because wake_ is automatic and several
      // Submits may leave just one signal.
      continue;
    }
    WaitForAny(events, kWaitForever);
  }
}

}  // namespace platform
