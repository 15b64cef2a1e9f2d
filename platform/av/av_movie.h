// AvMovieEngine: the movie engine on the FFmpeg libraries, its sound through the sound device.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/sound_device.h"
#include "platform/sync.h"

namespace platform {

class RefilledStream;

// Plays on a thread of its own from Run to Stop. The pictures follow the sound the mixer
// has consumed; without a sound stream or a device they follow `clock`.
class AvMovieEngine final : public MovieEngine {
 public:
  // The sound plays 44100 Hz stereo through a streaming buffer of `device` (null: silent).
  AvMovieEngine(Clock& clock, SoundDevice* device);
  ~AvMovieEngine() override;
  AvMovieEngine(const AvMovieEngine&) = delete;
  AvMovieEngine& operator=(const AvMovieEngine&) = delete;

  void SetNotify(Notify notify) override;
  MovieOpen Open(std::string_view path) override;
  const MovieStreams& Streams() const override { return streams_; }
  void SetVideoPosition(Size client, const Rect& area) override;
  void SetVolume(int32_t hundredths) override;
  void Run() override;
  void Stop() override;
  std::vector<MovieEvent> TakeEvents() override;
  uint64_t PictureNumber() const override { return pictureNumber_.load(); }
  void Paint(const std::function<void(const PixelView32& picture)>& paint) override;

  // For tests: waits until the sound buffer holds every segment the mixer has finished
  // (a test that mixes one segment between waits hears every sample in order); the movie
  // time of the picture showing (-1 before the first); whether the thread has ended.
  void WaitUntilSoundFilled();
  int64_t ShownMilliseconds() const { return shownMilliseconds_.load(); }
  bool PlaybackEnded() const { return ended_.load(); }
  // The sound buffer has started playing (it starts once it can be filled whole).
  bool SoundStarted();
  // Frames of a segment of the sound buffer (the stream starts once it holds four).
  static constexpr uint32_t kSoundSegmentFrames = 2048;
  static constexpr uint32_t kSoundSegments = 4;

 private:
  struct Media;

  void Play();
  void Queue(MovieEvent event);
  int64_t ClockMilliseconds();
  int64_t HeardClock(int64_t stepTime, int64_t heard, uint32_t wall);
  bool PresentDue(int64_t now);
  bool NeedsMore(int64_t now);
  // A stream's time stamp as movie milliseconds.
  int64_t StreamMilliseconds(int index, int64_t stamp) const;
  std::shared_ptr<RefilledStream> Stream();
  bool ReadAndDecode();
  void StartSoundWhenReady();
  bool IsFinished(int64_t now);
  void Scale();
  size_t TakeSound(std::span<int16_t> out);
  void StopSound();

  Clock& clock_;
  SoundDevice* device_;
  MovieStreams streams_;
  std::string path_;  // of the last open, for a run after the end
  std::unique_ptr<Media> media_;
  Thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};

  std::mutex eventsMutex_;
  Notify notify_;
  std::vector<MovieEvent> events_;

  // The client-size picture and where the movie goes in it; the decoder scales into it.
  std::mutex pictureMutex_;
  Size client_{};
  Rect area_{};
  std::vector<uint8_t> picture_;
  bool hasPicture_ = false;
  std::atomic<uint64_t> pictureNumber_{0};
  std::atomic<int64_t> shownMilliseconds_{-1};

  // Decoded sound waiting for the buffer, as interleaved stereo samples.
  std::mutex soundMutex_;
  std::condition_variable soundChanged_;
  std::vector<int16_t> fifo_;
  size_t fifoRead_ = 0;
  bool soundEnded_ = false;  // the decoder has given its last sample
  std::mutex streamMutex_;
  std::shared_ptr<RefilledStream> stream_;
  std::atomic<int32_t> volume_{0};
  std::atomic<bool> soundDrained_{false};
  std::atomic<bool> silent_{false};  // sound decoded but not played: no device or no buffer

  // The clock: movie milliseconds already played before this run, and where this run began.
  int64_t clockBase_ = 0;
  uint32_t wallStart_ = 0;
  int64_t drainedAt_ = -1;  // movie time when the sound drained
  uint32_t drainedWall_ = 0;
  // The sound's frames heard as last read, when they last moved, and the last time given.
  int64_t heardFrames_ = -1;
  uint32_t heardWall_ = 0;
  int64_t lastClock_ = 0;
};

// Engines for the movie driver.
MovieEngineFactory AvMovieEngines(Clock& clock, SoundDevice* device);

}  // namespace platform
