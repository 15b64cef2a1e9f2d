#include "platform/sound_device.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace sound_detail {

// The samples of a buffer, shared by its duplicates. Its mutex is held only while bytes are
// copied in or mixed out, never across a writer's fill.
struct SampleStore {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
};

struct Voice {
  Voice(SoundBufferKind kindIn, const SoundFormat& formatIn, std::shared_ptr<SampleStore> storeIn)
      : kind(kindIn),
        format(formatIn),
        store(std::move(storeIn)),
        frames(static_cast<uint32_t>(store->bytes.size() / format.BlockAlign())) {}

  const SoundBufferKind kind;
  const SoundFormat format;
  const std::shared_ptr<SampleStore> store;
  const uint32_t frames;

  // Guards everything below; the mixer holds it while it mixes this voice and fires its
  // notifications, so a Stop that returns has seen the last notification of the voice.
  std::mutex mutex;
  uint64_t position = 0;  // frames, 32.32 fixed point, always below frames << 32
  bool playing = false;
  bool looping = false;
  bool released = false;
  int32_t volume = kVolumeFull;
  int32_t pan = kPanCentre;
  std::vector<SoundNotification> notifications;
};

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Voice>> voices;
};

}  // namespace sound_detail

using sound_detail::Registry;
using sound_detail::SampleStore;
using sound_detail::Voice;

namespace {

constexpr uint32_t kMixBlockFrames = 1024;

template <int Bits>
float SampleAt(const uint8_t* p) {
  if constexpr (Bits == 8) {
    return static_cast<float>((static_cast<int>(*p) - 128) * 256);
  } else {
    int16_t s;
    std::memcpy(&s, p, sizeof s);
    return static_cast<float>(s);
  }
}

struct StereoGain {
  float left;
  float right;
};

StereoGain GainOf(const Voice& voice) {
  const float volume = GainOfHundredths(voice.volume);
  const float left = voice.pan > 0 ? GainOfHundredths(-voice.pan) : 1.0f;
  const float right = voice.pan < 0 ? GainOfHundredths(voice.pan) : 1.0f;
  return {volume * left, volume * right};
}

constexpr uint64_t kWholeFrame = uint64_t{1} << 32;

// MixVoice for a voice at the mix rate standing on a whole frame: every output frame is one
// of its frames as it is (the interpolation's weight is always 0), so runs up to the
// buffer's end are copied without it.
template <int Bits, int Channels>
uint64_t MixVoiceAtMixRate(Voice& voice, std::span<float> acc, uint32_t frames, StereoGain gain) {
  constexpr uint32_t kBlock = Bits / 8 * Channels;
  const uint8_t* data = voice.store->bytes.data();
  uint32_t frame = static_cast<uint32_t>(voice.position >> 32);
  uint64_t consumed = 0;
  for (uint32_t i = 0; i < frames;) {
    const uint32_t run = std::min(frames - i, voice.frames - frame);
    const uint8_t* in = data + size_t{frame} * kBlock;
    float* out = acc.data() + size_t{i} * 2;
    for (uint32_t k = 0; k < run; ++k, in += kBlock, out += 2) {
      const float left = SampleAt<Bits>(in);
      float right = left;
      if constexpr (Channels == 2) right = SampleAt<Bits>(in + Bits / 8);
      out[0] += left * gain.left;
      out[1] += right * gain.right;
    }
    i += run;
    frame += run;
    consumed += run;
    if (frame < voice.frames) continue;
    frame = 0;
    if (!voice.looping) {
      voice.playing = false;
      break;
    }
  }
  voice.position = uint64_t{frame} << 32;
  return consumed;
}

// Mixes up to `frames` output frames of one voice into `acc` and returns how many of the
// voice's own frames were consumed from where it started; clears `playing` at a one-shot end.
template <int Bits, int Channels>
uint64_t MixVoice(Voice& voice, std::span<float> acc, uint32_t frames) {
  constexpr uint32_t kBlock = Bits / 8 * Channels;
  const uint8_t* data = voice.store->bytes.data();
  const uint64_t step = (uint64_t{voice.format.sampleRate} << 32) / kMixRate;
  const uint64_t end = uint64_t{voice.frames} << 32;
  const StereoGain gain = GainOf(voice);
  uint64_t pos = voice.position;
  if (step == kWholeFrame && (pos & (kWholeFrame - 1)) == 0) {
    return MixVoiceAtMixRate<Bits, Channels>(voice, acc, frames, gain);
  }
  uint64_t consumed = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t frame = static_cast<uint32_t>(pos >> 32);
    uint32_t next = frame + 1;
    if (next >= voice.frames) {
      next = voice.looping ? 0 : frame;
    }
    const float frac = static_cast<float>(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    const uint8_t* a = data + size_t{frame} * kBlock;
    const uint8_t* b = data + size_t{next} * kBlock;
    const float l0 = SampleAt<Bits>(a);
    const float l1 = SampleAt<Bits>(b);
    float left = l0 + (l1 - l0) * frac;
    float right = left;
    if constexpr (Channels == 2) {
      const float r0 = SampleAt<Bits>(a + Bits / 8);
      const float r1 = SampleAt<Bits>(b + Bits / 8);
      right = r0 + (r1 - r0) * frac;
    }
    acc[2 * i] += left * gain.left;
    acc[2 * i + 1] += right * gain.right;

    const uint64_t advanced = pos + step;
    consumed += (advanced >> 32) - frame;
    pos = advanced;
    if (pos >= end) {
      if (!voice.looping) {
        consumed -= (pos - end) >> 32;
        voice.playing = false;
        pos = 0;
        break;
      }
      pos %= end;
    }
  }
  voice.position = pos;
  return consumed;
}

uint64_t MixVoiceOfFormat(Voice& voice, std::span<float> acc, uint32_t frames) {
  const bool stereo = voice.format.channels == 2;
  if (voice.format.bitsPerSample == 8) {
    return stereo ? MixVoice<8, 2>(voice, acc, frames) : MixVoice<8, 1>(voice, acc, frames);
  }
  return stereo ? MixVoice<16, 2>(voice, acc, frames) : MixVoice<16, 1>(voice, acc, frames);
}

struct PendingFire {
  uint64_t when;  // frames after the start of the consumed run
  size_t index;
};

// The notifications whose frame lies in the consumed run [start, start + consumed), once for
// every lap the run covers, in the order the mixer passed them.
std::vector<PendingFire> NotificationsPassed(const Voice& voice, uint32_t start,
                                             uint64_t consumed) {
  std::vector<PendingFire> due;
  const uint64_t frames = voice.frames;
  const uint32_t block = voice.format.BlockAlign();
  for (size_t i = 0; i < voice.notifications.size(); ++i) {
    const uint64_t at = voice.notifications[i].offset / block;
    uint64_t first = at >= start ? at - start : at + frames - start;
    for (; first < consumed; first += frames) {
      due.push_back({first, i});
    }
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const PendingFire& a, const PendingFire& b) { return a.when < b.when; });
  return due;
}

void MixAndNotify(Voice& voice, std::span<float> acc, uint32_t frames) {
  std::lock_guard lock(voice.mutex);
  if (voice.released || !voice.playing) {
    return;
  }
  const uint32_t start = static_cast<uint32_t>(voice.position >> 32);
  uint64_t consumed;
  {
    std::lock_guard samples(voice.store->mutex);
    consumed = MixVoiceOfFormat(voice, acc, frames);
  }
  if (voice.notifications.empty() || consumed == 0) {
    return;
  }
  for (const PendingFire& fire : NotificationsPassed(voice, start, consumed)) {
    if (voice.notifications[fire.index].fire) {
      voice.notifications[fire.index].fire();
    }
  }
}

int16_t Saturate(float value) {
  return static_cast<int16_t>(std::lrint(std::clamp(value, -32768.0f, 32767.0f)));
}

// Saturate over a run: clamped and rounded by the current rounding mode, as lrint does.
void SaturateAll(std::span<const float> in, int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  for (; i + 8 <= in.size(); i += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in.data() + i), low), high);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in.data() + i + 4), low), high);
    const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
#endif
  for (; i < in.size(); ++i) out[i] = Saturate(in[i]);
}

bool IsValidVolume(int32_t v) { return v >= kVolumeSilent && v <= kVolumeFull; }
bool IsValidPan(int32_t p) { return p >= kPanLeft && p <= kPanRight; }

}  // namespace

float GainOfHundredths(int32_t hundredthsOfDb) {
  if (hundredthsOfDb <= kVolumeSilent) {
    return 0.0f;
  }
  return std::pow(10.0f, static_cast<float>(hundredthsOfDb) / 2000.0f);
}

bool SoundFormat::IsPlayable() const {
  return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
         sampleRate >= kMinBufferRate && sampleRate <= kMaxBufferRate;
}

// SoundBuffer

SoundBuffer::SoundBuffer(std::shared_ptr<Voice> voice, std::weak_ptr<Registry> registry)
    : voice_(std::move(voice)), registry_(std::move(registry)) {}

SoundBuffer::~SoundBuffer() {
  if (std::shared_ptr<Registry> registry = registry_.lock()) {
    std::lock_guard lock(registry->mutex);
    std::erase(registry->voices, voice_);
  }
  // The mixer may still hold the voice from a snapshot; once this returns it neither mixes
  // it nor calls its notifications again.
  std::lock_guard lock(voice_->mutex);
  voice_->released = true;
  voice_->playing = false;
  voice_->notifications.clear();
}

const SoundFormat& SoundBuffer::Format() const { return voice_->format; }

uint32_t SoundBuffer::Bytes() const { return static_cast<uint32_t>(voice_->store->bytes.size()); }

std::optional<SoundBufferLock> SoundBuffer::Lock(uint32_t offset, uint32_t bytes) {
  const uint32_t size = Bytes();
  if (bytes == 0 || bytes > size || offset >= size) {
    return std::nullopt;
  }
  SoundBufferLock lock;
  lock.offset_ = offset;
  lock.firstBytes_ = std::min<size_t>(bytes, size - offset);
  const size_t secondBytes = bytes - lock.firstBytes_;
  // The staging is made from the samples as they are, not cleared first and then copied.
  lock.staging_.reserve(bytes);
  std::lock_guard samples(voice_->store->mutex);
  const uint8_t* data = voice_->store->bytes.data();
  lock.staging_.assign(data + offset, data + offset + lock.firstBytes_);
  lock.staging_.insert(lock.staging_.end(), data, data + secondBytes);
  return lock;
}

bool SoundBuffer::Unlock(SoundBufferLock&& lock) {
  const size_t size = Bytes();
  const size_t bytes = lock.staging_.size();
  if (bytes == 0 || bytes > size || lock.offset_ >= size ||
      lock.firstBytes_ > size - lock.offset_) {
    return false;  // not a lock of this buffer
  }
  std::lock_guard samples(voice_->store->mutex);
  uint8_t* data = voice_->store->bytes.data();
  std::memcpy(data + lock.offset_, lock.staging_.data(), lock.firstBytes_);
  std::memcpy(data, lock.staging_.data() + lock.firstBytes_, bytes - lock.firstBytes_);
  lock.staging_.clear();
  return true;
}

void SoundBuffer::Play(bool looping) {
  std::lock_guard lock(voice_->mutex);
  voice_->playing = true;
  voice_->looping = looping;
}

void SoundBuffer::Stop() {
  std::lock_guard lock(voice_->mutex);
  voice_->playing = false;
}

bool SoundBuffer::SetPosition(uint32_t byteOffset) {
  // Bytes after the last whole frame are no frame the mixer could read.
  const uint32_t frame = byteOffset / voice_->format.BlockAlign();
  if (frame >= voice_->frames) {
    return false;
  }
  std::lock_guard lock(voice_->mutex);
  voice_->position = uint64_t{frame} << 32;
  return true;
}

uint32_t SoundBuffer::Position() const {
  std::lock_guard lock(voice_->mutex);
  return static_cast<uint32_t>(voice_->position >> 32) * voice_->format.BlockAlign();
}

SoundStatus SoundBuffer::Status() const {
  std::lock_guard lock(voice_->mutex);
  return {voice_->playing, voice_->playing && voice_->looping};
}

bool SoundBuffer::SetVolume(int32_t hundredthsOfDb) {
  if (!IsValidVolume(hundredthsOfDb)) {
    return false;
  }
  std::lock_guard lock(voice_->mutex);
  voice_->volume = hundredthsOfDb;
  return true;
}

bool SoundBuffer::SetPan(int32_t hundredthsOfDb) {
  if (!IsValidPan(hundredthsOfDb)) {
    return false;
  }
  std::lock_guard lock(voice_->mutex);
  voice_->pan = hundredthsOfDb;
  return true;
}

int32_t SoundBuffer::Volume() const {
  std::lock_guard lock(voice_->mutex);
  return voice_->volume;
}

int32_t SoundBuffer::Pan() const {
  std::lock_guard lock(voice_->mutex);
  return voice_->pan;
}

bool SoundBuffer::SetNotifications(std::span<const SoundNotification> notifications) {
  if (voice_->kind != SoundBufferKind::kStreaming) {
    return false;
  }
  const uint32_t size = Bytes();
  for (const SoundNotification& n : notifications) {
    if (n.offset >= size) {
      return false;
    }
  }
  std::lock_guard lock(voice_->mutex);
  if (voice_->playing) {
    return false;
  }
  voice_->notifications.assign(notifications.begin(), notifications.end());
  return true;
}

// SoundDevice

SoundDevice::SoundDevice() : registry_(std::make_shared<Registry>()) {}

SoundDevice::~SoundDevice() = default;

bool SoundDevice::SetPrimaryFormat(const SoundFormat& format) {
  if (!format.IsPlayable()) {
    return false;
  }
  std::lock_guard lock(formatMutex_);
  primaryFormat_ = format;
  return true;
}

std::optional<SoundFormat> SoundDevice::PrimaryFormat() const {
  std::lock_guard lock(formatMutex_);
  return primaryFormat_;
}

std::unique_ptr<SoundBuffer> SoundDevice::CreateBuffer(const SoundBufferDescription& description) {
  const SoundFormat& format = description.format;
  if (!format.IsPlayable() || description.bytes < format.BlockAlign() ||
      description.bytes > kMaxBufferBytes) {
    return nullptr;
  }
  auto store = std::make_shared<SampleStore>();
  // Silence in the buffer's own encoding: 8-bit samples are unsigned around 0x80.
  store->bytes.assign(description.bytes, format.bitsPerSample == 8 ? 0x80 : 0x00);
  auto voice = std::make_shared<Voice>(description.kind, format, std::move(store));
  {
    std::lock_guard lock(registry_->mutex);
    registry_->voices.push_back(voice);
  }
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(std::move(voice), registry_));
}

std::unique_ptr<SoundBuffer> SoundDevice::DuplicateBuffer(const SoundBuffer& original) {
  int32_t volume;
  int32_t pan;
  {
    std::lock_guard lock(original.voice_->mutex);
    volume = original.voice_->volume;
    pan = original.voice_->pan;
  }
  auto voice = std::make_shared<Voice>(original.voice_->kind, original.voice_->format,
                                       original.voice_->store);
  voice->volume = volume;
  voice->pan = pan;
  {
    std::lock_guard lock(registry_->mutex);
    registry_->voices.push_back(voice);
  }
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(std::move(voice), registry_));
}

void SoundDevice::Mix(std::span<int16_t> out) {
  std::array<float, kMixBlockFrames * kMixChannels> acc;
  std::vector<std::shared_ptr<Voice>>& voices = mixVoices_;
  const size_t totalFrames = out.size() / kMixChannels;
  for (size_t done = 0; done < totalFrames;) {
    const uint32_t frames =
        static_cast<uint32_t>(std::min<size_t>(kMixBlockFrames, totalFrames - done));
    acc.fill(0.0f);
    {
      std::lock_guard lock(registry_->mutex);
      voices = registry_->voices;
    }
    for (const std::shared_ptr<Voice>& voice : voices) {
      MixAndNotify(*voice, std::span(acc).first(size_t{frames} * kMixChannels), frames);
    }
    SaturateAll(std::span(acc).first(size_t{frames} * kMixChannels),
                out.data() + done * kMixChannels);
    done += frames;
  }
  // Keeps the capacity but no voice: a released buffer's samples go now, not at the next Mix.
  voices.clear();
  // An odd trailing sample (not a whole frame) stays silent.
  if (out.size() % kMixChannels != 0) {
    out.back() = 0;
  }
}

}  // namespace platform
