// A stream channel: one track of a sound container played straight from a file through a
// ring of segments, refilled by the channel's fill thread from reads its read thread takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/locks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/overlapped_reader.h"
#include "platform/sync.h"
#include "sound/adpcm.h"
#include "sound/level_meter.h"
#include "sound/ogg_memory.h"
#include "sound/px_container.h"
#include "sound/sound_buffer.h"

// The sizes a channel is made with, before its own rounding.
struct TStreamChannelShape {
  uint32_t sampleRate = 44100;
  int channels = 2;
  uint32_t segmentBytes = 0;
  int segmentCount = 4;
  uint32_t readBytes = 0;
  int readCount = 8;
  uint32_t levelRate = 0;
};

// One read buffer of a channel and the part of the track it holds.
struct TReadRequest {
  enum State : uint8_t { kFree = 0, kPending = 1, kReady = 2 };

  State state = kFree;
  bool last = false;        // holds the end of a sound that does not loop
  uint64_t byteOffset = 0;  // from the start of the track's data
  uint32_t byteCount = 0;
  uint32_t firstFrame = 0;
  uint32_t frameCount = 0;
  uint32_t bytesRead = 0;
  int attempts = 0;  // reads tried for this request
  std::atomic<int64_t> overlappedResult{0};
  std::vector<uint8_t> buffer;

  uint64_t EndFrame() const { return uint64_t{firstFrame} + frameCount; }
  bool Holds(uint64_t frame) const { return firstFrame <= frame && frame < EndFrame(); }
};

// Every operation runs on the main thread; the channel's two threads share its fields under
// its one lock, and what the main thread reads without it is atomic. A channel holds its
// own address in its threads, so it never moves.
class TStreamChannel {
 public:
  // Tries of a failing read before the request completes with what it got.
  static constexpr int kReadAttempts = 4;
  // The largest Ogg Vorbis track kept in memory.
  static constexpr uint32_t kMaxOggBytes = 64u << 20;

  TStreamChannel() = default;
  ~TStreamChannel() { Destroy(); }
  TStreamChannel(const TStreamChannel&) = delete;
  TStreamChannel& operator=(const TStreamChannel&) = delete;

  // Destroys what the channel held, then makes its buffer (segments rounded to whole 28-frame
  // blocks, counts above 63 halved with the sizes doubled), events, read buffers, threads and,
  // with a level rate, one meter per segment. Without a buffer the channel stays empty.
  // `reader` (may be null) serves overlapped reads. `underrunTotal` (may be null) is also
  // counted up at every underrun: a tally that outlives the channel's own count.
  void Create(TDirectSoundDevice device, platform::Clock& clock, platform::OverlappedReader* reader,
              const TStreamChannelShape& shape, std::atomic<uint64_t>* underrunTotal = nullptr);

  // Starts the track of the container at `offset` of the program path `path`. A frame
  // argument of -2 takes the container's value. False, touching nothing, when the file or
  // the container is refused; false after keeping the request while paused.
  bool Open(std::string_view path, int64_t offset, float volume, float pan, float fadeInSeconds,
            int64_t startFrame, int64_t loopEnd, int64_t loopStart, bool noOverlappedReads);
  // Halts playback, waits for the read in flight and closes the source. Must be called
  // without the channel's lock held.
  void Stop();
  void FadeOut(float seconds);
  void UpdateFades(float seconds);
  void PauseOrResume(bool resume);
  void SetVolume(float volume);
  void SetPan(float pan);
  bool IsActive() const { return active_.load(); }
  float Seconds() const;
  float Level(int which) const;
  // Stops, ends both threads (fill first) and releases everything.
  void Destroy();

  // Inspection.
  bool IsCreated() const { return !buffer_.IsEmpty(); }
  bool IsPlaying() const { return playing_.load(); }
  bool IsPaused() const { return paused_.load(); }
  int Channels() const { return channels_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint32_t SegmentBytes() const { return segmentBytes_; }
  int SegmentCount() const { return segmentCount_; }
  uint32_t ReadBytes() const { return readBytes_; }
  int ReadCount() const { return readCount_; }
  uint32_t FramesPerSegment() const { return framesPerSegment_; }
  std::vector<uint32_t> NotificationOffsets() const;
  const TSoundBuffer& Buffer() const { return buffer_; }
  std::span<const TLevelMeter> Meters() const { return meters_; }
  // Segments that played without having been filled since the last Open.
  uint64_t Underruns() const { return underruns_.load(); }
  // The fade factor: the fade-in's progress times what is left of the fade-out.
  float FadeFactor() const;
  // The length of the fade-out asked for since the last Open; 0 when none.
  float FadeOutSeconds() const { return fadeOutLength_.load(); }

 private:
  struct SegmentState {
    enum State : uint8_t { kEmpty = 0, kFilled = 2, kPlayed = 3 };
    State state = kEmpty;
    bool last = false;
  };
  struct KeptRequest {
    std::string name;
    int64_t offset = 0;
    float volume = 1.0f;
    float fadeIn = 0.0f;
  };
  struct OpenPlan;

  class Guard {
   public:
    explicit Guard(TCriticalSection& lock) : lock_(lock) { lock_.Enter(); }
    ~Guard() { lock_.Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    TCriticalSection& lock_;
  };

  std::optional<OpenPlan> PlanOpen(std::string_view path, int64_t offset, int64_t startFrame,
                                   int64_t loopEnd, int64_t loopStart) const;
  void Begin(OpenPlan&& plan, float volume, float pan, float fadeIn, bool noOverlapped);
  void StopSound(std::optional<uint64_t> serial);
  void WaitForPendingRead();
  void CloseSource();
  void ResetBuffer();
  void IssueRead();
  void ReadPlain(TReadRequest& request, size_t index);
  void ReadOgg(TReadRequest& request, size_t index);
  void SubmitOverlapped(TReadRequest& request, size_t index);
  void FinishRead(TReadRequest& request, int64_t got);
  bool HasSource() const { return file_ != nullptr || ogg_ != nullptr; }
  void FillSegments();
  // The segment the next fill starts at: before playback the ring's next, while playing the
  // first after the one playing that is not yet filled.
  int FirstSegmentToFill() const;
  // Walks the ready requests from frame c as a segment's copy takes them, handing each
  // piece to `take` (request, its first frame, frames already taken, frames); marks in
  // `freed` the requests the copy has used up.
  template <class Take>
  uint64_t WalkPieces(uint64_t& c, uint64_t want, std::vector<uint8_t>& freed, Take take);
  void FillSegment(int segment);
  void DecodeFrames(std::span<uint8_t> destination, const TReadRequest& request, uint64_t c,
                    uint32_t frames);
  void StartPlayback();
  void Halt();
  void ApplyVolume();
  void ClearSegment(int segment);
  bool ServicePlayNotification();
  bool ServiceReadCompletion();
  void TakePlayedSegment(size_t segment);
  void AdvanceRing();
  bool AllReadyForPlayback() const;
  uint32_t Now() const { return clock_ != nullptr ? clock_->Milliseconds() : 0; }
  size_t SampleBytes(uint64_t frames) const { return frames * 2 * channels_; }

  mutable TCriticalSection lock_;
  TDirectSoundDevice device_;
  platform::Clock* clock_ = nullptr;
  platform::OverlappedReader* reader_ = nullptr;
  std::atomic<uint64_t>* underrunTotal_ = nullptr;  // set before the threads start
  TSoundBuffer buffer_;
  std::vector<TEvent> segmentEvents_;  // one per segment, then the fill thread's quit
  std::vector<TEvent> readEvents_;     // one per request, then the read thread's quit
  std::vector<uint32_t> notifyOffsets_;
  platform::Thread fillThread_;
  platform::Thread readThread_;

  uint32_t sampleRate_ = 0;
  int channels_ = 0;
  uint32_t segmentBytes_ = 0;
  int segmentCount_ = 0;
  uint32_t readBytes_ = 0;
  int readCount_ = 0;
  uint32_t framesPerSegment_ = 0;

  // Guarded by lock_.
  std::vector<SegmentState> segments_;
  std::vector<TReadRequest> requests_;
  std::shared_ptr<const platform::File> file_;
  bool overlapped_ = false;
  bool adpcm_ = false;
  bool loop_ = false;
  uint64_t dataPosition_ = 0;
  uint32_t playCursor_ = 0;
  uint32_t readCursor_ = 0;
  uint32_t loopStart_ = 0;
  uint32_t loopEnd_ = 0;
  uint32_t framesPerRead_ = 0;
  int stopDepth_ = 0;
  int currentSegment_ = -1;
  int nextToFill_ = 0;
  uint32_t notifyTime_ = 0;
  uint64_t serial_ = 0;
  std::optional<sound::AdpcmDecoder> adpcmDecoder_;
  std::vector<uint8_t> oggData_;
  std::unique_ptr<sound::OggMemoryDecoder> ogg_;
  std::optional<KeptRequest> kept_;
  std::vector<TLevelMeter> meters_;
  std::vector<int16_t> scratch_;
  std::vector<uint8_t> freed_;

  // Written under lock_ (or by the main thread alone), read without it.
  std::atomic<bool> playing_{false};
  std::atomic<bool> active_{false};
  std::atomic<bool> paused_{false};
  std::atomic<uint64_t> playedFrames_{0};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<float> openVolume_{1.0f};
  std::atomic<float> fadeInLength_{0.0f};
  std::atomic<float> fadeInElapsed_{0.0f};
  std::atomic<float> fadeOutLength_{0.0f};
  std::atomic<float> fadeOutElapsed_{0.0f};
  std::atomic<float> volume_{1.0f};
  std::atomic<float> pan_{0.0f};
};
