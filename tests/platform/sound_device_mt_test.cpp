/*
 * Runs the sound device's mixer against other threads that write, stop, duplicate and release
 * buffers at the same time. The tests call the sink's render from one thread while another works
 * on the buffers, and use flags or condition variables to force the overlap or to pass segment
 * numbers along. The waits on flags and the mixing loop of the refill test are bounded, so a
 * missed signal there ends in a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/headless/sound_sink.h"
#include "platform/sound_device.h"

namespace {

using namespace std::chrono_literals;
using platform::SoundBufferKind;

// A manual-reset flag with a bounded wait, standing in for the stream thread's events.
class Flag {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  // The predicate is tested before blocking, so a flag set earlier returns true at once and
  // spurious wake-ups are ignored. False means the timeout ran out.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return set_; });
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

TEST(SoundDeviceThreads, TheMixerGoesOnWhileAWriterHoldsALockAcrossItsFill) {
  platform::HeadlessSoundSink sink;
  auto buffer = sink.Device().CreateBuffer({SoundBufferKind::kStreaming, 4096, {2, 44100, 16}});
  buffer->Play(true);
  std::mutex channelLock;  // what a stream thread holds across a whole fill
  Flag locked;
  Flag mixedMeanwhile;
  std::thread writer([&] {
    std::lock_guard hold(channelLock);
    auto lock = buffer->Lock(1024, 4096);
    // Set only after the region is locked, so the render below surely runs while the writer holds
    // both locks.
    locked.Set();
    // The fill does not end until the mixer has run; a mixer that waited would never get there.
    EXPECT_TRUE(mixedMeanwhile.WaitFor(10s));
    std::fill(lock->First().begin(), lock->First().end(), uint8_t{1});
    buffer->Unlock(std::move(*lock));
  });
  ASSERT_TRUE(locked.WaitFor(10s));
  sink.Render(4096);
  mixedMeanwhile.Set();
  writer.join();
  EXPECT_EQ(sink.Left(0), 0);
}

TEST(SoundDeviceThreads, NotificationsWakeAFillThreadThatRefillsAndStops) {
  platform::HeadlessSoundSink sink;
  constexpr uint32_t kSegmentBytes = 1024;
  auto buffer =
      sink.Device().CreateBuffer({SoundBufferKind::kStreaming, 2 * kSegmentBytes, {2, 22050, 16}});
  std::mutex events;
  std::condition_variable signalled;
  std::vector<int> pending;
  bool quit = false;
  auto signal = [&](int segment) {
    std::lock_guard lock(events);
    pending.push_back(segment);
    signalled.notify_one();
  };
  // Each mark is the last 4-byte frame of its segment, at bytes 1020 and 2044, so a segment is
  // reported once it has been played and can be overwritten.
  const platform::SoundNotification marks[] = {{kSegmentBytes - 4, [&] { signal(0); }},
                                               {2 * kSegmentBytes - 4, [&] { signal(1); }}};
  ASSERT_TRUE(buffer->SetNotifications(marks));
  std::atomic<int> refills{0};
  std::thread fill([&] {
    std::unique_lock lock(events);
    while (true) {
      signalled.wait(lock, [&] { return quit || !pending.empty(); });
      if (quit) return;
      const int segment = pending.front();
      pending.erase(pending.begin());
      // The events mutex is released during the refill because the notification callback takes it
      // too; keeping it would make the callback wait for the whole fill.
      lock.unlock();
      auto region = buffer->Lock(segment * kSegmentBytes, kSegmentBytes);
      std::fill(region->First().begin(), region->First().end(), uint8_t(segment + 1));
      buffer->Unlock(std::move(*region));
      if (++refills == 40) buffer->Stop();
      buffer->Volume();
      buffer->Status();
      lock.lock();
    }
  });
  buffer->Play(true);
  // The mixer runs until the fill thread stops the buffer, however the threads are
  // scheduled; the bound only ends a run where the stop never comes.
  std::thread mixer([&] {
    for (int i = 0; i < 100000 && buffer->Status().playing; ++i) sink.Render(512, 256);
  });
  mixer.join();
  {
    std::lock_guard lock(events);
    quit = true;
    signalled.notify_one();
  }
  fill.join();
  // More than 40 is possible: segments already pending when the buffer stops are still refilled
  // until quit is seen.
  EXPECT_GE(refills.load(), 40);
  EXPECT_FALSE(buffer->Status().playing);
}

TEST(SoundDeviceThreads, BuffersComeAndGoWhileTheMixerRuns) {
  platform::HeadlessSoundSink sink;
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    while (!done) sink.Render(256, 128);
  });
  auto keeper = sink.Device().CreateBuffer({SoundBufferKind::kStatic, 4000, {1, 11025, 8}});
  keeper->Play(true);
  for (int i = 0; i < 300; ++i) {
    auto copy = sink.Device().DuplicateBuffer(*keeper);
    copy->SetVolume(-600);
    copy->SetPan(i % 2 ? 300 : -300);
    copy->Play(i % 3 == 0);
    // Every fifth round the source itself is released and the fresh copy becomes the source of
    // later duplicates; other copies die at the end of their round, perhaps while playing.
    if (i % 5 == 0) keeper.reset(), keeper = std::move(copy);
  }
  done = true;
  mixer.join();
  SUCCEED();
}

}  // namespace
