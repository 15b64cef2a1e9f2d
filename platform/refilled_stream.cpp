#include "platform/refilled_stream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// What the buffer's notifications share with the fill thread. The notifications hold it
// too, so a mix still running after the stream is gone touches nothing freed.
struct RefilledStream::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t fired = 0;    // segment starts the mixer has consumed
  uint64_t handled = 0;  // of those, the ones the thread has answered
  uint64_t heard = 0;    // frames the mixer has consumed, to the last notification
  std::optional<uint64_t> end;  // the source's frames, once it has ended
  bool endHeard = false;        // the mixer has consumed the source's last frame
  bool primed = false;          // the thread has filled the ring once
  bool quit = false;
  bool done = false;  // the thread has ended

  // Under the mutex: the end is heard once the mixer has consumed every frame of the source.
  void NoteEnd() {
    if (!endHeard && end && heard >= *end) {
      endHeard = true;
      changed.notify_all();
    }
  }
};

std::unique_ptr<RefilledStream> RefilledStream::Start(SoundDevice& device, const Layout& layout,
                                                      Source source, Finished finished) {
  if (layout.format.bitsPerSample != 16 || layout.segmentFrames == 0 || layout.segments < 2) {
    return nullptr;
  }
  const uint64_t bytes =
      uint64_t{layout.segmentFrames} * layout.segments * layout.format.BlockAlign();
  if (bytes > kMaxBufferBytes) {
    return nullptr;
  }
  auto buffer = device.CreateBuffer(
      {SoundBufferKind::kStreaming, static_cast<uint32_t>(bytes), layout.format});
  if (buffer == nullptr) {
    return nullptr;
  }
  std::unique_ptr<RefilledStream> stream(
      new RefilledStream(std::move(buffer), layout, std::move(source), std::move(finished)));
  std::vector<SoundNotification> notifications;
  const uint32_t block = layout.format.BlockAlign();
  const uint32_t segmentFrames = layout.segmentFrames;
  for (uint32_t i = 0; i < layout.segments; ++i) {
    for (uint32_t into = 0; into < segmentFrames; into += kEndStepFrames) {
      notifications.push_back(
          {(i * segmentFrames + into) * block, [shared = stream->shared_, into, segmentFrames] {
             std::lock_guard lock(shared->mutex);
             if (into == 0) {
               ++shared->fired;
               shared->changed.notify_all();
             }
             if (shared->fired > 0) {
               shared->heard = (shared->fired - 1) * segmentFrames + into + 1;
               shared->NoteEnd();
             }
           }});
    }
  }
  if (!stream->buffer_->SetNotifications(notifications)) {
    return nullptr;
  }
  // The first segment is enough to start: the thread fills the rest while it plays.
  stream->FillSegment(stream->filled_++);
  stream->buffer_->Play(true);
  if (!stream->thread_.Start([raw = stream.get()] { raw->Run(); }, ThreadPriority::AboveNormal)) {
    stream->buffer_->Stop();
    return nullptr;
  }
  return stream;
}

RefilledStream::RefilledStream(std::unique_ptr<SoundBuffer> buffer, const Layout& layout,
                               Source source, Finished finished)
    : buffer_(std::move(buffer)),
      layout_(layout),
      source_(std::move(source)),
      finished_(std::move(finished)),
      shared_(std::make_shared<Shared>()) {}

RefilledStream::~RefilledStream() { Stop(); }

void RefilledStream::Stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
    shared_->changed.notify_all();
  }
  thread_.Join();
  buffer_->Stop();
}

void RefilledStream::WaitUntilFilled() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] {
    return shared_->done ||
           (shared_->primed && !shared_->endHeard && shared_->handled >= shared_->fired);
  });
}

uint64_t RefilledStream::FramesPlayed() const {
  uint64_t fired = 0;
  {
    std::lock_guard lock(shared_->mutex);
    fired = shared_->fired;
  }
  if (fired == 0) {
    return 0;
  }
  // The mixer is inside segment fired - 1, counted from the start; the position says how far
  // (it may already be a block into the next one, whose notification has not fired yet).
  const uint64_t segment = fired - 1;
  const uint64_t ringFrames = uint64_t{layout_.segmentFrames} * layout_.segments;
  const uint64_t position = buffer_->Position() / layout_.format.BlockAlign();
  const uint64_t start = (segment % layout_.segments) * layout_.segmentFrames;
  uint64_t into = (position + ringFrames - start) % ringFrames;
  if (into > 2 * uint64_t{layout_.segmentFrames}) {
    into = 0;  // the position read lags the notification: the segment has only begun
  }
  return segment * layout_.segmentFrames + into;
}

// Segment n (counted from the start) goes into slot n % segments; after the source's end
// the slots are filled with silence.
void RefilledStream::FillSegment(uint64_t segment) {
  const uint32_t channels = layout_.format.channels;
  const uint32_t segmentBytes = layout_.segmentFrames * layout_.format.BlockAlign();
  std::vector<int16_t> samples(size_t{layout_.segmentFrames} * channels, 0);
  if (!sourceEnded_) {
    const size_t got = std::min<size_t>(source_(samples), layout_.segmentFrames);
    if (got < layout_.segmentFrames) {
      sourceEnded_ = true;
      std::fill(samples.begin() + static_cast<std::ptrdiff_t>(got * channels), samples.end(),
                int16_t{0});
      std::lock_guard lock(shared_->mutex);
      shared_->end = segment * layout_.segmentFrames + got;
      shared_->NoteEnd();
    }
  }
  const uint32_t offset = static_cast<uint32_t>(segment % layout_.segments) * segmentBytes;
  auto lock = buffer_->Lock(offset, segmentBytes);
  if (!lock) {
    return;
  }
  // Little-endian samples, as the buffer holds them.
  std::span<uint8_t> first = lock->First();
  std::span<uint8_t> second = lock->Second();
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  std::memcpy(first.data(), bytes, first.size());
  if (!second.empty()) {
    std::memcpy(second.data(), bytes + first.size(), second.size());
  }
  buffer_->Unlock(std::move(*lock));
}

void RefilledStream::Run() {
  for (;;) {
    uint64_t fired = 0;
    {
      std::unique_lock lock(shared_->mutex);
      shared_->changed.wait(lock, [&] {
        return shared_->quit || !shared_->primed || shared_->endHeard ||
               shared_->fired > shared_->handled;
      });
      if (shared_->quit) {
        break;
      }
      fired = shared_->fired;
    }
    // The first notification is the start of slot 0 on the first pass: every later one
    // means the slot before it has been heard.
    const uint64_t consumed = fired > 0 ? fired - 1 : 0;
    while (filled_ < consumed + layout_.segments && !HeardToEnd()) {
      FillSegment(filled_++);
    }
    if (HeardToEnd()) {
      // The mixer has passed the source's last frame: the play ends there, not after the
      // silence that pads its segment.
      buffer_->Stop();
      if (finished_) {
        finished_();
      }
      break;
    }
    std::lock_guard lock(shared_->mutex);
    shared_->handled = fired;
    shared_->primed = true;
    shared_->changed.notify_all();
  }
  std::lock_guard lock(shared_->mutex);
  shared_->done = true;
  shared_->changed.notify_all();
}

bool RefilledStream::HeardToEnd() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->endHeard;
}

}  // namespace platform
