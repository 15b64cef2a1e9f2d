// The sound device: buffers the engine writes and plays, summed by a software mixer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The mixer's output: 44100 Hz, stereo, signed 16-bit, interleaved left then right.
inline constexpr uint32_t kMixRate = 44100;
inline constexpr uint32_t kMixChannels = 2;
// The output takes the mix this many frames at a time (46 ms): the device wakes the mixer
// about 22 times a second, and what the mixer has consumed moves in such steps.
inline constexpr uint32_t kOutputPeriodFrames = 2048;

// Volume and pan are in hundredths of a decibel. Volume runs from -10000 (silence) to 0
// (the samples as they stand); a positive pan attenuates the left side, a negative one
// the right side, by that many hundredths of a decibel.
inline constexpr int32_t kVolumeSilent = -10000;
inline constexpr int32_t kVolumeFull = 0;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanCentre = 0;
inline constexpr int32_t kPanRight = 10000;

// The rates a buffer may have; every other rate is refused.
inline constexpr uint32_t kMinBufferRate = 100;
inline constexpr uint32_t kMaxBufferRate = 192000;
// The largest buffer the device makes, in bytes.
inline constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

// The layout of a buffer's samples: PCM, 8-bit unsigned or 16-bit signed, mono or stereo.
struct SoundFormat {
  uint16_t channels = 2;
  uint32_t sampleRate = kMixRate;
  uint16_t bitsPerSample = 16;

  uint32_t BlockAlign() const { return uint32_t{channels} * bitsPerSample / 8; }
  uint32_t BytesPerSecond() const { return sampleRate * BlockAlign(); }
  // 1 or 2 channels, 8 or 16 bits and a rate the mixer can resample.
  bool IsPlayable() const;
  bool operator==(const SoundFormat&) const = default;
};

// Streaming buffers are rings that a writer refills while they loop and may carry position
// notifications; static buffers hold a whole sound written once.
enum class SoundBufferKind { kStreaming, kStatic };

struct SoundBufferDescription {
  SoundBufferKind kind = SoundBufferKind::kStatic;
  uint32_t bytes = 0;
  SoundFormat format;
};

struct SoundStatus {
  bool playing = false;
  bool looping = false;
};

// A position notification: `fire` runs on the mixing thread once the mixer has consumed the
// frame that holds byte `offset`. It must be short and must not call into the buffer it is
// set on (setting an event is the intended use).
struct SoundNotification {
  uint32_t offset = 0;
  std::function<void()> fire;
};

namespace sound_detail {
struct Voice;
struct Registry;
}  // namespace sound_detail

class SoundBuffer;

// A region of a buffer held for writing, in at most two parts because the region may wrap
// past the buffer's end. What is written reaches the buffer at Unlock; until then the mixer
// goes on playing the old contents, so writers never make the mixer wait for them.
class SoundBufferLock {
 public:
  std::span<uint8_t> First() { return std::span(staging_).first(firstBytes_); }
  std::span<uint8_t> Second() { return std::span(staging_).subspan(firstBytes_); }

 private:
  friend class SoundBuffer;
  uint32_t offset_ = 0;
  size_t firstBytes_ = 0;
  std::vector<uint8_t> staging_;
};

// One playing voice of the mixer: its samples (shared with its duplicates), a play position,
// status, volume, pan and notifications. Every operation is safe from any thread; each
// returns false when refused.
class SoundBuffer {
 public:
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  const SoundFormat& Format() const;
  uint32_t Bytes() const;

  // Holds `bytes` bytes from `offset` (0 < bytes <= Bytes(), offset < Bytes()), wrapping.
  std::optional<SoundBufferLock> Lock(uint32_t offset, uint32_t bytes);
  // Refused (false) for a region that is not one of this buffer's.
  bool Unlock(SoundBufferLock&& lock);

  // Plays from the current position, once or looping; on a playing buffer only the looping
  // flag changes.
  void Play(bool looping);
  // Stops and keeps the position.
  void Stop();
  // Moves the play position, rounded down to a whole frame; refused at or past the end of
  // the last whole frame.
  bool SetPosition(uint32_t byteOffset);
  uint32_t Position() const;
  SoundStatus Status() const;
  // Refused outside -10000..0 or -10000..10000.
  bool SetVolume(int32_t hundredthsOfDb);
  bool SetPan(int32_t hundredthsOfDb);
  int32_t Volume() const;
  int32_t Pan() const;
  // Replaces the notifications; only on a stopped streaming buffer, offsets inside it.
  bool SetNotifications(std::span<const SoundNotification> notifications);

 private:
  friend class SoundDevice;
  SoundBuffer(std::shared_ptr<sound_detail::Voice> voice,
              std::weak_ptr<sound_detail::Registry> registry);

  std::shared_ptr<sound_detail::Voice> voice_;
  std::weak_ptr<sound_detail::Registry> registry_;
};

// The device: makes buffers and mixes every playing one into the output. A sink (the SDL
// audio callback, or a test through the headless sink) calls Mix from one thread at a time.
class SoundDevice {
 public:
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Records the format asked of the output; refused when it is not playable. The mixer
  // always produces its own format and resamples every buffer to it.
  bool SetPrimaryFormat(const SoundFormat& format);
  std::optional<SoundFormat> PrimaryFormat() const;

  // Null when the description is refused (format not playable, no whole frame, too large,
  // or a static buffer asked to notify).
  std::unique_ptr<SoundBuffer> CreateBuffer(const SoundBufferDescription& description);
  // A new buffer over the same samples with its own position, status and notifications; it
  // starts stopped at position 0 with the original's volume and pan.
  std::unique_ptr<SoundBuffer> DuplicateBuffer(const SoundBuffer& original);

  // Sums every playing buffer into `out` (interleaved stereo; its size is twice the frames)
  // and saturates; then fires the notifications of the frames consumed.
  void Mix(std::span<int16_t> out);

 private:
  std::shared_ptr<sound_detail::Registry> registry_;
  // Mix's snapshot of the registry, kept so that the mixing thread does not allocate on
  // every call; only Mix touches it.
  std::vector<std::shared_ptr<sound_detail::Voice>> mixVoices_;
  mutable std::mutex formatMutex_;
  std::optional<SoundFormat> primaryFormat_;
};

// Linear gain of a volume or one side of a pan, 0 for -10000 and below.
float GainOfHundredths(int32_t hundredthsOfDb);

}  // namespace platform
