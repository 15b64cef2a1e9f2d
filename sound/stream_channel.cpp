/*
 * Streams one track at a time from a file into a device buffer that loops as a ring of equal
 * segments. Open plans the sound, stops the old one and issues a first read; the read thread marks
 * reads ready, fills segments, issues the next read and starts playback. From then on the fill
 * thread takes finished segments, clears and refills them. Both threads and the caller share the
 * segments, requests and cursors under lock_, while serial_ tells one sound from the next and
 * stopDepth_ holds back new reads during a stop. Create must succeed before Open can.
 */
#include "sound/stream_channel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "foundation/program_paths.h"
#include "sound/volume.h"

namespace {

constexpr int kMaxEventsPerWait = 63;  // and the quit event makes 64
constexpr uint32_t kAdpcmFrames = static_cast<uint32_t>(sound::kAdpcmFramesPerBlock);
constexpr uint32_t kAdpcmBytes = static_cast<uint32_t>(sound::kAdpcmBlockBytes);

// A frame argument: -2 takes the container's value; others are clamped to the track.
uint32_t FrameArgument(int64_t value, uint32_t fromContainer, uint32_t frames) {
  // With 1000 frames in the track, -2 and a container value of 1200 give 1000, -1 gives 0 and 5000
  // gives 1000.
  if (value == -2) {
    return std::min(fromContainer, frames);
  }
  return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, frames));
}

// A NaN or infinite time would spoil the fade sums or make a fade that does not end, so it counts
// as 0.
float FiniteOrZero(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }

void ZeroLock(platform::SoundBufferLock& lock) {
  std::fill(lock.First().begin(), lock.First().end(), uint8_t{0});
  std::fill(lock.Second().begin(), lock.Second().end(), uint8_t{0});
}

}  // namespace

// All that a new sound needs, gathered before the old one is touched. An Ogg Vorbis track carries
// its bytes and decoder and no file; the other codecs carry the open file and read from it as they
// play.
struct TStreamChannel::OpenPlan {
  std::shared_ptr<const platform::File> file;
  sound::PxStreamTrack track;
  uint32_t startFrame = 0;
  uint32_t loopEnd = 0;
  uint32_t loopStart = 0;
  bool loop = false;
  std::vector<uint8_t> oggData;
  std::unique_ptr<sound::OggMemoryDecoder> ogg;
};

// Creation and destruction

void TStreamChannel::Create(TDirectSoundDevice device, platform::Clock& clock,
                            platform::OverlappedReader* reader, const TStreamChannelShape& shape,
                            std::atomic<uint64_t>* underrunTotal) {
  // Joins the threads of an earlier creation before the tables they use are replaced.
  Destroy();
  underrunTotal_ = underrunTotal;
  if (shape.channels != 1 && shape.channels != 2) {
    return;
  }
  const int channels = shape.channels;
  // Rounds down to a multiple of 56 bytes per channel, which is also a whole number of 16-bit
  // frames: 30000 bytes in stereo become 29904.
  uint32_t segmentBytes = shape.segmentBytes / (56 * channels) * (56 * channels);
  int segmentCount = std::max(shape.segmentCount, 1);
  // Halving the count while doubling the size keeps the total length: 100 segments of 28672 bytes
  // become 50 of 57344. An odd count rounds up, so the ring may grow but does not shrink.
  while (segmentCount > kMaxEventsPerWait) {
    segmentCount = (segmentCount + 1) / 2;
    segmentBytes *= 2;
  }
  uint32_t readBytes = shape.readBytes / (16 * channels) * (16 * channels);
  int readCount = std::max(shape.readCount, 1);
  while (readCount > kMaxEventsPerWait) {
    readCount = (readCount + 1) / 2;
    readBytes *= 2;
  }
  // The product is taken in 64 bits so that an oversized shape cannot wrap to a small one. After
  // this return the channel has no buffer, and Open refuses it.
  if (segmentBytes == 0 || readBytes == 0 ||
      uint64_t{segmentBytes} * segmentCount > platform::kMaxBufferBytes) {
    return;
  }
  const uint16_t blockAlign = static_cast<uint16_t>(2 * channels);
  buffer_ = device.CreateBuffer({platform::SoundBufferKind::kStreaming,
                                 segmentBytes * segmentCount,
                                 {static_cast<uint16_t>(channels), shape.sampleRate, 16}});
  if (buffer_.IsEmpty()) {
    return;
  }
  device_ = device;
  clock_ = &clock;
  reader_ = reader;
  sampleRate_ = shape.sampleRate;
  channels_ = channels;
  segmentBytes_ = segmentBytes;
  segmentCount_ = segmentCount;
  readBytes_ = readBytes;
  readCount_ = readCount;
  framesPerSegment_ = segmentBytes / blockAlign;

  // One event for each segment, and a last one that tells the fill thread to quit. The segment
  // events are reset by hand when their segment is taken.
  segmentEvents_.resize(segmentCount + 1);
  std::vector<platform::SoundNotification> notifications;
  for (int i = 0; i < segmentCount; ++i) {
    segmentEvents_[i].Create(true, false);
    // The notification sits on the last frame of the segment. For 28672-byte stereo segments the
    // offsets are 28668, 57340 and so on.
    const uint32_t offset = segmentBytes * (i + 1) - blockAlign;
    notifyOffsets_.push_back(offset);
    platform::Event* event = segmentEvents_[i].Handle();
    notifications.push_back({offset, [event] { event->Set(); }});
  }
  segmentEvents_[segmentCount].Create(false, false);
  buffer_.SetNotifications(notifications);
  segments_.assign(segmentCount, {});

  readEvents_.resize(readCount + 1);
  for (TEvent& event : readEvents_) {
    event.Create(&event != &readEvents_.back(), false);
  }
  requests_ = std::vector<TReadRequest>(readCount);
  // The buffers get their full size once and reads go straight into them, so they must not be
  // resized while a read is pending.
  for (TReadRequest& request : requests_) {
    request.buffer.assign(readBytes, 0);
  }
  // Room for one segment of samples, shared by ADPCM decoding and the level meters.
  scratch_.assign(size_t{framesPerSegment_} * channels, 0);
  adpcmDecoder_.emplace(channels);
  if (shape.levelRate != 0) {
    meters_.resize(segmentCount);
    for (TLevelMeter& meter : meters_) {
      meter.Setup(channels, sampleRate_, shape.levelRate, framesPerSegment_);
    }
  }
  const auto serve = [](auto step) {
    sound::RunEndingOnCriticalSoundError([&] {
      while (step()) {
      }
    });
  };
  // The threads start last, when the event and request tables they work on have their final size.
  // A step that returns false ends its thread.
  fillThread_.StartWatched([this, serve] { serve([this] { return ServicePlayNotification(); }); },
                           platform::ThreadPriority::AboveNormal);
  readThread_.StartWatched([this, serve] { serve([this] { return ServiceReadCompletion(); }); },
                           platform::ThreadPriority::AboveNormal);
}

void TStreamChannel::Destroy() {
  if (buffer_.IsEmpty() && !fillThread_.Started() && !readThread_.Started()) {
    return;
  }
  // This has to come before the read thread is told to quit: Stop waits for a pending read, and
  // that thread is what takes the read out of the pending state.
  Stop();
  if (fillThread_.Started()) {
    segmentEvents_.back().Set();
    fillThread_.Join();
  }
  if (readThread_.Started()) {
    readEvents_.back().Set();
    readThread_.Join();
  }
  // The lock is taken after the joins, since a thread that still needed it could not finish while
  // it was held here.
  Guard guard(lock_);
  segmentEvents_.clear();
  readEvents_.clear();
  notifyOffsets_.clear();
  segments_.clear();
  requests_.clear();
  meters_.clear();
  scratch_.clear();
  adpcmDecoder_.reset();
  ogg_.reset();
  oggData_.clear();
  kept_.reset();
  buffer_.Release();
  device_ = TDirectSoundDevice();
  reader_ = nullptr;
  sampleRate_ = 0;
  channels_ = 0;
  segmentBytes_ = segmentCount_ = 0;
  readBytes_ = readCount_ = 0;
  framesPerSegment_ = 0;
  paused_ = false;
  playing_ = false;
  active_ = false;
  currentSegment_ = -1;
}

std::vector<uint32_t> TStreamChannel::NotificationOffsets() const { return notifyOffsets_; }

// Opening

std::optional<TStreamChannel::OpenPlan> TStreamChannel::PlanOpen(std::string_view path,
                                                                 int64_t offset, int64_t startFrame,
                                                                 int64_t loopEnd,
                                                                 int64_t loopStart) const {
  if (offset < 0) {
    return std::nullopt;
  }
  const std::optional<std::string> native = ResolvePath(path);
  if (!native) {
    return std::nullopt;
  }
  auto file = std::make_shared<platform::File>(platform::File::OpenForRead(*native));
  if (!file->IsOpen()) {
    return std::nullopt;
  }
  const auto readAt = [&file](uint64_t at, std::span<uint8_t> out) {
    return file->ReadAt(at, out) == static_cast<int64_t>(out.size());
  };
  std::optional<sound::PxStreamTrack> track = sound::ReadPxStreamTrack(
      readAt, static_cast<uint64_t>(offset), static_cast<uint16_t>(channels_));
  if (!track) {
    return std::nullopt;
  }
  OpenPlan plan;
  plan.track = *track;
  // The frames the data really holds bound every read.
  uint32_t frames = track->frames;
  if (track->codec == sound::PxCodec::kPcm) {
    // A header may claim more frames than there is data. With 400000 bytes of stereo data and
    // 120000 claimed frames, 100000 remain.
    frames = std::min<uint32_t>(frames, track->dataSize / (2 * channels_));
  } else if (track->codec == sound::PxCodec::kAdpcm) {
    // Just the whole block groups count; bytes of an incomplete group at the end are left out.
    frames = static_cast<uint32_t>(std::min<uint64_t>(
        frames, uint64_t{track->dataSize} / (kAdpcmBytes * channels_) * kAdpcmFrames));
  }
  plan.startFrame = FrameArgument(startFrame, 0, frames);
  plan.loopEnd = FrameArgument(loopEnd, frames, frames);
  plan.loopStart = FrameArgument(loopStart, track->loops ? track->loopStart : 0, frames);
  if (track->codec == sound::PxCodec::kAdpcm) {
    // Every read starts on a block group.
    plan.startFrame -= plan.startFrame % kAdpcmFrames;
    // Rounding goes down, so a loop may begin some frames early but not late. The loop end stays
    // exact, as IssueRead caps the frames of a read instead.
    plan.loopStart -= plan.loopStart % kAdpcmFrames;
  }
  plan.startFrame = std::min(plan.startFrame, plan.loopEnd);
  // A loop without frames would jump back without ever advancing, so it is treated as a sound that
  // plays once.
  plan.loop = track->loops && plan.loopStart < plan.loopEnd;

  if (track->codec == sound::PxCodec::kOggVorbis) {
    const std::optional<uint64_t> size = file->Size();
    // The position is compared with the size before the subtraction, which would otherwise wrap
    // below zero.
    if (!size || track->dataSize > kMaxOggBytes || track->dataPosition > *size ||
        track->dataSize > *size - track->dataPosition) {
      return std::nullopt;
    }
    plan.oggData.resize(track->dataSize);
    if (!readAt(track->dataPosition, plan.oggData)) {
      return std::nullopt;
    }
    plan.ogg = std::make_unique<sound::OggMemoryDecoder>();
    // The device buffer got its channel count in Create, so a stream with another count cannot
    // play through it.
    if (!plan.ogg->Open(plan.oggData) || plan.ogg->Channels() != static_cast<uint32_t>(channels_)) {
      return std::nullopt;
    }
  } else {
    plan.file = std::move(file);
  }
  return plan;
}

bool TStreamChannel::Open(std::string_view path, int64_t offset, float volume, float pan,
                          float fadeInSeconds, int64_t startFrame, int64_t loopEnd,
                          int64_t loopStart, bool noOverlappedReads) {
  if (buffer_.IsEmpty() || !fillThread_.Started() || !readThread_.Started()) {
    return false;
  }
  // Planning comes first so that a path or container that cannot be opened leaves the current
  // sound playing.
  std::optional<OpenPlan> plan = PlanOpen(path, offset, startFrame, loopEnd, loopStart);
  if (!plan) {
    return false;
  }
  Stop();
  {
    Guard guard(lock_);
    // Stored after Stop, because Stop clears kept_. On a paused channel this is all that happens:
    // the call returns false and a later resume opens the kept request.
    kept_ = KeptRequest{std::string(path), offset, volume, fadeInSeconds};
    if (paused_) {
      return false;
    }
  }
  Begin(std::move(*plan), volume, pan, fadeInSeconds, noOverlappedReads);
  return true;
}

void TStreamChannel::Begin(OpenPlan&& plan, float volume, float pan, float fadeIn,
                           bool noOverlapped) {
  Guard guard(lock_);
  const bool ogg = plan.track.codec == sound::PxCodec::kOggVorbis;
  overlapped_ = !ogg && !noOverlapped && reader_ != nullptr && reader_->Running();
  loop_ = plan.loop;
  adpcm_ = plan.track.codec == sound::PxCodec::kAdpcm;
  dataPosition_ = plan.track.dataPosition;
  playCursor_ = readCursor_ = plan.startFrame;
  loopEnd_ = plan.loopEnd;
  loopStart_ = plan.loopStart;
  // The frames that one full read holds: 65536 bytes of 16-bit stereo are 16384 frames.
  framesPerRead_ =
      adpcm_ ? readBytes_ / kAdpcmBytes * kAdpcmFrames / channels_ : readBytes_ / 2 / channels_;
  playedFrames_ = 0;
  underruns_ = 0;
  fadeInElapsed_ = 0.0f;
  fadeOutLength_ = 0.0f;
  fadeOutElapsed_ = 0.0f;
  openVolume_ = volume;
  fadeInLength_ = std::max(FiniteOrZero(fadeIn), 0.0f);
  pan_ = pan;
  buffer_.SetPan(sound::StreamPanToHundredths(pan));
  ResetBuffer();
  file_ = std::move(plan.file);
  oggData_ = std::move(plan.oggData);
  ogg_ = std::move(plan.ogg);
  // The new number makes a StopSound still on its way for an earlier sound find a mismatch and
  // leave this one alone.
  ++serial_;
  active_ = true;
  if (!loop_ && playCursor_ >= loopEnd_) {
    // Nothing to play: the sound has ended before it began.
    CloseSource();
    return;
  }
  // Playback does not start here. The read thread starts it from ServiceReadCompletion when enough
  // has arrived.
  IssueRead();
}

void TStreamChannel::ResetBuffer() {
  if (std::optional<platform::SoundBufferLock> whole = buffer_.Lock(0, buffer_.Bytes())) {
    ZeroLock(*whole);
    buffer_.Unlock(std::move(*whole));
  }
  std::fill(segments_.begin(), segments_.end(), SegmentState{});
  for (TReadRequest& request : requests_) {
    request.state = TReadRequest::kFree;
    request.last = false;
    request.byteOffset = 0;
    request.byteCount = request.firstFrame = request.frameCount = request.bytesRead = 0;
    request.attempts = 0;
  }
  for (TLevelMeter& meter : meters_) {
    meter.Measure({});
  }
  adpcmDecoder_->Reset();
  // Filling begins at segment 0 because StartPlayback plays from position 0.
  nextToFill_ = 0;
}

// Stopping

void TStreamChannel::Stop() { StopSound(std::nullopt); }

void TStreamChannel::StopSound(std::optional<uint64_t> serial) {
  {
    Guard guard(lock_);
    if (serial && *serial != serial_) {
      return;  // a sound opened (or stopped) since is not the one that ended
    }
    ++serial_;
    // Keeps IssueRead from starting new reads while the lock is released below. It is a count, as
    // the caller and the fill thread may both be stopping at the same time.
    ++stopDepth_;
    if (playing_) {
      Halt();
      for (int i = 0; i < segmentCount_; ++i) {
        // Notifications left over from the halted sound would otherwise wake the fill thread for
        // nothing.
        segmentEvents_[i].Reset();
      }
      playing_ = false;
    }
  }
  // The lock must be free here, since the read thread needs it to finish the request being waited
  // for.
  WaitForPendingRead();
  Guard guard(lock_);
  CloseSource();
  --stopDepth_;
  kept_.reset();
}

void TStreamChannel::WaitForPendingRead() {
  for (;;) {
    {
      Guard guard(lock_);
      if (std::none_of(requests_.begin(), requests_.end(),
                       [](const TReadRequest& r) { return r.state == TReadRequest::kPending; })) {
        return;
      }
    }
    std::this_thread::yield();
  }
}

// Needs lock_ held and no read pending, since it marks every request free whatever its state. The
// decoder goes before the bytes it was opened on.
void TStreamChannel::CloseSource() {
  file_.reset();
  for (int i = 0; i < readCount_; ++i) {
    readEvents_[i].Reset();
  }
  for (TReadRequest& request : requests_) {
    request.state = TReadRequest::kFree;
  }
  ogg_.reset();
  oggData_.clear();
  active_ = false;
}

// Reading

void TStreamChannel::IssueRead() {
  size_t pending = 0;
  // The furthest frame the requests can reach from the play cursor if all of them are full.
  const uint64_t window = uint64_t{playCursor_} + uint64_t{framesPerRead_} * readCount_;
  for (TReadRequest& request : requests_) {
    if (request.state == TReadRequest::kReady && request.EndFrame() <= playCursor_) {
      // In a loop, reads run ahead across the jump back, so frames behind the cursor may belong to
      // the next lap. With a loop of 0 to 30000, four reads of 16384 frames and the cursor at
      // 20000, a request from frame 0 is kept, as 0 + 30000 lies below 85536.
      const bool neededNextLap =
          loop_ && uint64_t{request.firstFrame} + (loopEnd_ - loopStart_) < window;
      if (!neededNextLap) {
        request.state = TReadRequest::kFree;
      }
    }
    pending += request.state == TReadRequest::kPending;
  }
  // One read is in flight at a time; its completion calls this again for the next.
  if (stopDepth_ > 0 || pending > 0 || !HasSource()) {
    return;
  }
  const auto free = std::find_if(requests_.begin(), requests_.end(), [](const TReadRequest& r) {
    return r.state == TReadRequest::kFree;
  });
  if (free == requests_.end() || (!loop_ && readCursor_ >= loopEnd_)) {
    return;
  }
  TReadRequest& request = *free;
  const size_t index = static_cast<size_t>(free - requests_.begin());
  request.state = TReadRequest::kPending;
  request.last = false;
  request.firstFrame = readCursor_;
  request.attempts = 0;
  // A looping sound opened right at its loop end has 0 frames left. Its first request is then
  // empty and merely sends the read cursor to the loop start.
  const uint64_t left = readCursor_ < loopEnd_ ? loopEnd_ - readCursor_ : 0;
  uint64_t bytes;
  if (adpcm_) {
    request.byteOffset = uint64_t{readCursor_ / kAdpcmFrames} * channels_ * kAdpcmBytes;
    bytes = (left + kAdpcmFrames - 1) / kAdpcmFrames * channels_ * kAdpcmBytes;
  } else {
    request.byteOffset = SampleBytes(readCursor_);
    bytes = SampleBytes(left);
  }
  // With 40000 stereo frames left and reads of 65536 bytes, two reads take 16384 frames each and a
  // third takes 7232. A remainder that fits exactly goes to the branches below, so it is marked
  // last without an extra empty read.
  if (bytes > readBytes_) {
    bytes = readBytes_;
    readCursor_ += framesPerRead_;
  } else if (loop_) {
    readCursor_ = loopStart_;
  } else {
    readCursor_ = loopEnd_;
    request.last = true;
  }
  request.byteCount = static_cast<uint32_t>(bytes);
  const uint64_t frames =
      adpcm_ ? bytes / kAdpcmBytes / channels_ * kAdpcmFrames : bytes / 2 / channels_;
  // A read rounded up to whole block groups holds no frame past the loop end.
  request.frameCount = static_cast<uint32_t>(std::min<uint64_t>(frames, left));
  request.bytesRead = 0;
  // An overlapped read returns before its data is there; the other two fill the buffer now, on the
  // calling thread with the lock held. All three report through the request's event, so completion
  // is handled in one place.
  if (ogg_) {
    ReadOgg(request, index);
  } else if (overlapped_) {
    SubmitOverlapped(request, index);
  } else {
    ReadPlain(request, index);
  }
}

void TStreamChannel::FinishRead(TReadRequest& request, int64_t got) {
  // A failed read gives a negative count, which becomes 0 bytes and so a buffer of zeros.
  request.bytesRead = static_cast<uint32_t>(std::clamp<int64_t>(got, 0, request.byteCount));
  // What no data reached plays as silence, never as what the buffer held before.
  std::fill(request.buffer.begin() + request.bytesRead, request.buffer.end(), uint8_t{0});
}

void TStreamChannel::ReadPlain(TReadRequest& request, size_t index) {
  const std::span<uint8_t> into = std::span(request.buffer).first(request.byteCount);
  int64_t got = -1;
  while (got < 0 && request.attempts < kReadAttempts) {
    ++request.attempts;
    got = file_->ReadAt(dataPosition_ + request.byteOffset, into);
    if (got < 0) {
      std::this_thread::yield();
    }
  }
  // After the last failed attempt the request is marked last, which lets playback start without
  // waiting for the other requests.
  if (got < 0) {
    request.last = true;
  }
  FinishRead(request, got);
  readEvents_[index].Set();
}

void TStreamChannel::ReadOgg(TReadRequest& request, size_t index) {
  const uint64_t frame = request.byteOffset / 2 / channels_;
  // A stream that cannot seek simply reads on from where it is; a seek that fails gives an empty
  // request marked last.
  if (ogg_->Seekable() && !ogg_->SeekFrame(frame)) {
    request.last = true;
    FinishRead(request, 0);
  } else {
    FinishRead(request, static_cast<int64_t>(
                            ogg_->Read(std::span(request.buffer).first(request.byteCount))));
  }
  readEvents_[index].Set();
}

void TStreamChannel::SubmitOverlapped(TReadRequest& request, size_t index) {
  ++request.attempts;
  // Set before Submit, because the reader may complete the read at once. The buffer, result and
  // event have to stay in place until then.
  request.overlappedResult = -1;
  reader_->Submit({file_, dataPosition_ + request.byteOffset,
                   std::span(request.buffer).first(request.byteCount), &request.overlappedResult,
                   readEvents_[index].Handle()});
}

// Filling

template <class Take>
uint64_t TStreamChannel::WalkPieces(uint64_t& c, uint64_t want, std::vector<uint8_t>& freed,
                                    Take take) {
  // Walks from frame c through the ready requests and calls take for each run of frames, until it
  // has `want` frames or a whole pass finds none. FillSegments calls it with an empty take to
  // count and FillSegment to copy, so both follow the same path. The requests used up are flagged
  // in `freed`; the caller decides whether to release them.
  freed.assign(requests_.size(), 0);
  uint64_t got = 0;
  bool took = true;
  while (took && got < want) {
    took = false;
    for (size_t i = 0; i < requests_.size() && got < want; ++i) {
      const TReadRequest& request = requests_[i];
      if (loop_ && c >= loopEnd_) {
        c = loopStart_;
      }
      if (freed[i] != 0 || request.state != TReadRequest::kReady || !request.Holds(c)) {
        continue;
      }
      // A segment may span requests: 7168 frames wanted at frame 14336 take 2048 from a request
      // that ends at 16384 and 5120 from the one that follows it.
      const uint32_t frames = static_cast<uint32_t>(std::min(request.EndFrame() - c, want - got));
      take(request, c, got, frames);
      got += frames;
      c += frames;
      took = true;
      if (loop_ && c >= loopEnd_) {
        // At the loop end a request that also holds the loop start stays, so a short loop lying in
        // one request repeats without being read again.
        freed[i] = request.EndFrame() <= c && !request.Holds(loopStart_);
        c = loopStart_;
      } else {
        freed[i] = request.EndFrame() <= c;
      }
    }
  }
  if (loop_ && c >= loopEnd_) {
    c = loopStart_;
  }
  return got;
}

int TStreamChannel::FirstSegmentToFill() const {
  if (!playing_ || currentSegment_ < 0) {
    return nextToFill_;
  }
  // While playing, the segments after the one playing fill in the order they play, so that
  // after a starve the sound comes back in the next segment rather than a whole ring later.
  int s = (currentSegment_ + 1) % segmentCount_;
  while (s != currentSegment_ && segments_[s].state == SegmentState::kFilled) {
    s = (s + 1) % segmentCount_;
  }
  return s;
}

void TStreamChannel::FillSegments() {
  // A segment the mixer has finished and the fill thread has not yet taken leaves the ring
  // where it stands: the fill thread fills once it has moved on.
  if (playing_ && std::any_of(segments_.begin(), segments_.end(), [](const SegmentState& s) {
        return s.state == SegmentState::kPlayed;
      })) {
    return;
  }
  const int first = FirstSegmentToFill();
  int filled = 0;
  for (int k = 0; k < segmentCount_; ++k) {
    const int s = (first + k) % segmentCount_;
    // A segment that plays now is left to play its silence: filled from its start while
    // the mixer is past it, the sound would lose what the mixer skipped.
    if (segments_[s].state != SegmentState::kEmpty || (playing_ && s == currentSegment_)) {
      break;
    }
    // Counted as the copy will take them, freeing as it frees, so that a request is never
    // counted twice across a loop's jump back.
    uint64_t c = playCursor_;
    const uint64_t available = WalkPieces(c, framesPerSegment_, freed_,
                                          [](const TReadRequest&, uint64_t, uint64_t, uint32_t) {});
    // At the end of a sound that does not loop, a short or even empty piece is enough, as
    // FillSegment pads it. Otherwise a part-filled segment waits for the next read.
    const bool endRead = !loop_ && c >= loopEnd_;
    if (available < framesPerSegment_ && !endRead) {
      break;
    }
    FillSegment(s);
    ++filled;
  }
  if (segmentCount_ > 0) {
    nextToFill_ = (first + filled) % segmentCount_;
  }
}

void TStreamChannel::FillSegment(int segment) {
  std::optional<platform::SoundBufferLock> lock =
      buffer_.Lock(segmentBytes_ * static_cast<uint32_t>(segment), segmentBytes_);
  // A segment never wraps: it lies whole in the lock's first part.
  const std::span<uint8_t> destination = lock->First();
  uint64_t c = playCursor_;
  const uint64_t written =
      WalkPieces(c, framesPerSegment_, freed_,
                 [&](const TReadRequest& request, uint64_t from, uint64_t at, uint32_t frames) {
                   DecodeFrames(destination.subspan(SampleBytes(at), SampleBytes(frames)), request,
                                from, frames);
                 });
  for (size_t i = 0; i < requests_.size(); ++i) {
    if (freed_[i] != 0) {
      requests_[i].state = TReadRequest::kFree;
    }
  }
  // Once the sound is used up, further segments come here with nothing written and become silent
  // and last too, so a short sound can still fill the ring.
  if (!loop_ && c >= loopEnd_) {
    std::fill(destination.begin() + SampleBytes(written), destination.end(), uint8_t{0});
    segments_[segment].last = true;
  }
  if (!meters_.empty()) {
    // ADPCM decoding leaves just its latest piece in scratch_, so the whole segment is copied back
    // before it is measured. This has to happen while the lock still holds the segment.
    std::memcpy(scratch_.data(), destination.data(), destination.size());
    meters_[segment].Measure(scratch_);
  }
  buffer_.Unlock(std::move(*lock));
  segments_[segment].state = SegmentState::kFilled;
  playCursor_ = static_cast<uint32_t>(c);
}

void TStreamChannel::DecodeFrames(std::span<uint8_t> destination, const TReadRequest& request,
                                  uint64_t c, uint32_t frames) {
  const uint64_t rel = c - request.firstFrame;
  if (!adpcm_) {
    std::memcpy(destination.data(), request.buffer.data() + SampleBytes(rel), SampleBytes(frames));
    return;
  }
  const size_t groupBytes = size_t{kAdpcmBytes} * channels_;
  // Finds the block group that holds the frame; DecodeFrom is then given the frame's place within
  // that group.
  const size_t from = rel / kAdpcmFrames * groupBytes;
  const std::span<const uint8_t> data =
      std::span<const uint8_t>(request.buffer).first(request.byteCount).subspan(from);
  const std::span<int16_t> out = std::span(scratch_).first(size_t{frames} * channels_);
  const size_t decoded = adpcmDecoder_->DecodeFrom(data, rel % kAdpcmFrames, frames, out);
  // Frames the decoder could not deliver become silence instead of what scratch_ held before.
  std::fill(out.begin() + decoded * channels_, out.end(), int16_t{0});
  std::memcpy(destination.data(), out.data(), out.size_bytes());
}

// Playback

void TStreamChannel::StartPlayback() {
  Halt();
  currentSegment_ = 0;
  notifyTime_ = Now();
  buffer_.SetPosition(0);
  // The device buffer loops even for a sound that plays once; the fill thread ends such a sound
  // when a segment marked last has played.
  buffer_.Play(true);
  ApplyVolume();
  buffer_.SetPan(sound::StreamPanToHundredths(pan_));
  playing_ = true;
}

void TStreamChannel::Halt() {
  // A current segment of -1 makes the fill thread drop notifications that arrive after the halt.
  currentSegment_ = -1;
  buffer_.SetVolume(platform::kVolumeSilent);
  buffer_.Stop();
  buffer_.SetPosition(0);
}

float TStreamChannel::FadeFactor() const {
  float f = 1.0f;
  // Each length is copied once, as the caller's thread may set it to 0 between the test and the
  // division. Half a second into a fade-in of 2 and one second into a fade-out of 4 gives 0.25 *
  // 0.75 = 0.1875.
  const float inLength = fadeInLength_;
  if (inLength != 0.0f) {
    f = fadeInElapsed_ / inLength;
  }
  const float outLength = fadeOutLength_;
  if (outLength != 0.0f) {
    f *= 1.0f - fadeOutElapsed_ / outLength;
  }
  return f;
}

void TStreamChannel::ApplyVolume() {
  buffer_.SetVolumeLinear(FadeFactor() * (volume_ * openVolume_));
}

void TStreamChannel::ClearSegment(int segment) {
  std::optional<platform::SoundBufferLock> lock =
      buffer_.Lock(segmentBytes_ * static_cast<uint32_t>(segment), segmentBytes_);
  ZeroLock(*lock);
  buffer_.Unlock(std::move(*lock));
  segments_[segment].state = SegmentState::kEmpty;
  segments_[segment].last = false;
  if (!meters_.empty()) {
    // Lip sync rests while a segment that was not refilled plays its silence.
    meters_[segment].Measure({});
  }
}

// The threads

void TStreamChannel::TakePlayedSegment(size_t segment) {
  segmentEvents_[segment].Reset();
  // A segment still empty when it has finished was playing silence, which counts as an underrun.
  if (segments_[segment].state == SegmentState::kEmpty) {
    ++underruns_;
    if (underrunTotal_ != nullptr) ++*underrunTotal_;
  }
  segments_[segment].state = SegmentState::kPlayed;
  notifyTime_ = Now();
  playedFrames_ += framesPerSegment_;
}

bool TStreamChannel::ServicePlayNotification() {
  const std::span<const TEvent> all(segmentEvents_);
  const platform::WaitResult woken = WaitForEvents(all, platform::kWaitForever);
  if (woken.status != platform::WaitStatus::Signalled ||
      woken.index >= static_cast<size_t>(segmentCount_)) {
    return false;
  }
  // Entered by hand, as the lock is given up and taken again in the middle of the work.
  lock_.Enter();
  if (currentSegment_ < 0) {
    segmentEvents_[woken.index].Reset();
    lock_.Leave();
    return true;
  }
  size_t segment = woken.index;
  for (;;) {
    TakePlayedSegment(segment);
    if (stopDepth_ == 0 && !loop_ && segments_[segment].last) {
      // Read before the lock is released: if another sound is opened in that gap, StopSound sees a
      // different serial and returns.
      const uint64_t serial = serial_;
      lock_.Leave();
      StopSound(serial);
      return true;
    }
    lock_.Leave();
    // A wait of zero length collects segments that finished in the meantime, so a thread that was
    // held up catches up in one pass.
    const platform::WaitResult more = WaitForEvents(all.first(segmentCount_), 0);
    lock_.Enter();
    if (currentSegment_ < 0 || !playing_ || stopDepth_ > 0) {
      lock_.Leave();  // halted meanwhile
      return true;
    }
    if (more.status != platform::WaitStatus::Signalled) {
      break;
    }
    segment = more.index;
  }
  // The order matters: the ring moves on while the played marks are still there, clearing then
  // turns those segments to silence, and FillSegments does nothing as long as a played mark
  // remains. If no data is ready, the mixer meets silence and not old sound.
  AdvanceRing();
  for (int s = 0; s < segmentCount_; ++s) {
    if (segments_[s].state == SegmentState::kPlayed) {
      ClearSegment(s);
    }
  }
  FillSegments();
  IssueRead();
  lock_.Leave();
  return true;
}

void TStreamChannel::AdvanceRing() {
  const int n = segmentCount_;
  for (int i = 0; i < n; ++i) {
    const int s = (currentSegment_ + i) % n;
    if (segments_[s].state == SegmentState::kPlayed) {
      currentSegment_ = s;
      break;
    }
  }
  // Skips the unbroken run of played segments. In a ring of 4 with segments 2 and 3 played and 2
  // current, the run is 2 and segment 0 becomes current.
  int run = 0;
  while (run < n && segments_[(currentSegment_ + run) % n].state == SegmentState::kPlayed) {
    ++run;
  }
  currentSegment_ = (currentSegment_ + run) % n;
}

bool TStreamChannel::AllReadyForPlayback() const {
  const bool segmentsFilled =
      std::all_of(segments_.begin(), segments_.end(),
                  [](const SegmentState& s) { return s.state == SegmentState::kFilled; });
  const bool requestsReady =
      std::all_of(requests_.begin(), requests_.end(),
                  [](const TReadRequest& r) { return r.state == TReadRequest::kReady; });
  return segmentsFilled && requestsReady;
}

bool TStreamChannel::ServiceReadCompletion() {
  const platform::WaitResult woken = WaitForEvents(readEvents_, platform::kWaitForever);
  if (woken.status != platform::WaitStatus::Signalled) {
    // The list is fixed and valid, so this does not happen; never spin on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  if (woken.index >= static_cast<size_t>(readCount_)) {
    return false;
  }
  Guard guard(lock_);
  readEvents_[woken.index].Reset();
  TReadRequest& request = requests_[woken.index];
  // The request may have been freed since its event was set; there is nothing left to finish then.
  if (request.state != TReadRequest::kPending) {
    return true;
  }
  // Plain and Ogg Vorbis reads have already been through FinishRead, so the result is looked at
  // for overlapped reads alone. A failed one is submitted again until its attempts are used up,
  // and it stays pending meanwhile.
  if (overlapped_ && ogg_ == nullptr) {
    const int64_t got = request.overlappedResult.load();
    if (got < 0 && request.attempts < kReadAttempts && file_ != nullptr) {
      std::this_thread::yield();
      SubmitOverlapped(request, woken.index);
      return true;
    }
    if (got < 0) {
      request.last = true;
    }
    FinishRead(request, got);
  }
  request.state = TReadRequest::kReady;
  // During a stop it is enough that the request is no longer pending, which is what
  // WaitForPendingRead looks for.
  if (stopDepth_ > 0) {
    return true;
  }
  // While playing, a completed read goes on to the next one at once, so reads never wait
  // for a notification and the ring never starves on a long stream or a short loop.
  FillSegments();
  IssueRead();
  // Playback waits for a full ring and full requests, so that it starts with the most data in
  // reserve. A sound too short for that starts with its last read.
  if (!playing_ && (AllReadyForPlayback() || request.last)) {
    StartPlayback();
  }
  return true;
}

// Fades, volume and pause

void TStreamChannel::FadeOut(float seconds) {
  if (paused_) {
    Stop();
    return;
  }
  // A fade-out that has already advanced keeps its length, so repeated calls do not start it over.
  // A length of 0 stands for no fade.
  if (fadeOutElapsed_ == 0.0f) {
    fadeOutLength_ = std::max(FiniteOrZero(seconds), 0.0f);
    fadeOutElapsed_ = 0.0f;
  }
}

void TStreamChannel::UpdateFades(float seconds) {
  // Fades advance while the sound plays, so time spent waiting for the first reads does not use up
  // a fade-in.
  if (!playing_) {
    return;
  }
  seconds = FiniteOrZero(seconds);
  if (fadeInLength_ != 0.0f) {
    fadeInElapsed_ = fadeInElapsed_ + seconds;
    if (fadeInElapsed_ >= fadeInLength_) {
      fadeInLength_ = 0.0f;
      fadeInElapsed_ = 0.0f;
    }
  }
  if (fadeOutLength_ != 0.0f) {
    fadeOutElapsed_ = fadeOutElapsed_ + seconds;
    if (fadeOutElapsed_ >= fadeOutLength_) {
      Stop();
      // Returns without ApplyVolume, which would undo the silent volume that Halt has set.
      return;
    }
  }
  ApplyVolume();
}

void TStreamChannel::SetVolume(float volume) {
  if (volume != volume_) {
    volume_ = volume;
    ApplyVolume();
  }
}

void TStreamChannel::SetPan(float pan) {
  if (pan != pan_) {
    pan_ = pan;
    buffer_.SetPan(sound::StreamPanToHundredths(pan));
  }
}

void TStreamChannel::PauseOrResume(bool resume) {
  std::optional<KeptRequest> kept;
  {
    Guard guard(lock_);
    // Copied because Stop below clears kept_.
    kept = kept_;
  }
  if (!resume) {
    if (kept) {
      Stop();
      // A sound paused during its fade-out was on its way to ending, so it is not kept and a
      // resume does not bring it back.
      if (fadeOutLength_ == 0.0f) {
        Guard guard(lock_);
        kept_ = std::move(kept);
      }
    }
    paused_ = true;
    return;
  }
  // Cleared before Open, which refuses to play on a paused channel. A resume without an earlier
  // pause does nothing more.
  const bool wasPaused = paused_.exchange(false);
  if (wasPaused && kept) {
    // A resumed sound starts again from its beginning, centred.
    Open(kept->name, kept->offset, kept->volume, 0.0f, kept->fadeIn, -2, -2, -2, false);
  }
}

// Main-thread reads

float TStreamChannel::Seconds() const {
  // Moves in whole segments and keeps adding over loops: three segments of 7168 frames at 22050
  // per second read as about 0.975 seconds.
  return sampleRate_ == 0
             ? 0.0f
             : static_cast<float>(playedFrames_.load()) / static_cast<float>(sampleRate_);
}

float TStreamChannel::Level(int which) const {
  Guard guard(lock_);
  if (!active_ || meters_.empty() || currentSegment_ < 0) {
    return 0.0f;
  }
  const uint32_t elapsed = platform::ElapsedMilliseconds(notifyTime_, Now());
  const float f = FadeFactor();
  // The time since the last notification picks the place within the playing segment. The fade
  // counts squared, so halfway through a fade the level is a quarter; the channel and open volumes
  // do not enter into it.
  return meters_[currentSegment_].Read(elapsed, sampleRate_, which) * f * f;
}
