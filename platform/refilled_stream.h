// RefilledStream: a looping streaming buffer of the sound device that a thread of its own
// keeps filled from a source of samples, for sounds too long to hold whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/sound_device.h"
#include "platform/sync.h"

namespace platform {

class RefilledStream {
 public:
  // Writes up to out.size() / channels frames of interleaved signed 16-bit samples and
  // returns the frames written; fewer than asked means the source has ended. Called on the
  // fill thread (and on the starting thread for the first fill).
  using Source = std::function<size_t(std::span<int16_t> out)>;
  // Runs on the fill thread once the mixer has played the source's last frame, and the
  // buffer stops there. It must not wait for whoever may be
  // calling Stop.
  using Finished = std::function<void()>;

  // The end of the source is reported within this many frames of its last one: besides
  // each segment's start, the buffer notifies at every such step.
  static constexpr uint32_t kEndStepFrames = 128;

  struct Layout {
    SoundFormat format;  // 16 bits a sample
    uint32_t segmentFrames = 8192;
    uint32_t segments = 4;
  };

  // The first segment is filled before Start returns and plays at once; the thread fills
  // the others while it plays. Null when the layout is
  // not 16-bit, the device refuses the buffer or no thread can be made.
  static std::unique_ptr<RefilledStream> Start(SoundDevice& device, const Layout& layout,
                                               Source source, Finished finished);
  ~RefilledStream();
  RefilledStream(const RefilledStream&) = delete;
  RefilledStream& operator=(const RefilledStream&) = delete;

  // Stops the buffer and ends the thread; once it returns, the source and Finished are not
  // called again.
  void Stop();
  // Volume and pan of the playing buffer.
  SoundBuffer& Buffer() { return *buffer_; }
  // Waits until the thread has filled the ring and answered every segment the mixer has
  // finished so far, or has ended the play: a test that mixes at most one segment between
  // waits hears every sample in order.
  void WaitUntilFilled();
  // Frames of the source the mixer has played so far (the silence after its end included),
  // to the segment notification and the play position: the clock of a movie's pictures.
  uint64_t FramesPlayed() const;

 private:
  struct Shared;

  RefilledStream(std::unique_ptr<SoundBuffer> buffer, const Layout& layout, Source source,
                 Finished finished);
  void FillSegment(uint64_t segment);
  void Run();
  bool HeardToEnd() const;

  std::unique_ptr<SoundBuffer> buffer_;
  Layout layout_;
  Source source_;
  Finished finished_;
  std::shared_ptr<Shared> shared_;
  Thread thread_;
  uint64_t filled_ = 0;  // segments written so far, counted from the start
  bool sourceEnded_ = false;
};

}  // namespace platform
