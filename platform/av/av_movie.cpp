/*
 * Plays one movie file through the FFmpeg libraries. Open sets up the demuxer, the decoders and
 * the sound converter; Run then starts a thread that loops in Play, reading packets, queueing
 * decoded pictures and appending sound to fifo_. The sound stream pulls from fifo_ through
 * TakeSound, and the frames it has played drive the clock that decides when a queued picture is
 * scaled into picture_. Callers fetch the result with Paint and TakeEvents. Stop joins the thread,
 * so Open can replace media_ without a lock, and a later Run goes on from the last picture shown.
 */
#include "platform/av/av_movie.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/av/av_handles.h"
#include "platform/refilled_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {
namespace {

constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;
// Pictures decoded ahead of their time, and sound ahead of the buffer, before reading pauses.
constexpr size_t kPicturesAhead = 6;
// That is 2 * 2048 * 4 = 16384 frames, about 371 ms at 44100 Hz and twice what the stream needs to
// start.
constexpr size_t kSoundAheadFrames =
    2 * AvMovieEngine::kSoundSegmentFrames * AvMovieEngine::kSoundSegments;
// How long the thread rests when nothing is due.
constexpr auto kIdleWait = std::chrono::milliseconds(2);

using av::CodecPtr;
using av::FramePtr;
using av::PacketPtr;

// The library nulls the pointer it is given the address of, which here is just the parameter; the
// unique_ptr forgets its own copy.
struct FormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct ResamplerFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct ScalerFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// With a base of 1/90000, a value of 180000 becomes 2000 ms.
int64_t ToMilliseconds(int64_t value, AVRational base) {
  return av_rescale_q(value, base, AVRational{1, 1000});
}

}  // namespace

// What the libraries hold for one open file.
struct AvMovieEngine::Media {
  std::unique_ptr<AVFormatContext, FormatClose> format;
  CodecPtr video;
  CodecPtr audio;
  std::unique_ptr<SwrContext, ResamplerFree> resampler;
  std::unique_ptr<SwsContext, ScalerFree> scaler;
  int videoIndex = -1;
  int audioIndex = -1;
  int64_t startMilliseconds = 0;  // the container's first time stamp
  // 40 ms stands for 25 pictures a second and stays when the file gives no usable frame rate.
  int64_t frameMilliseconds = 40;
  std::deque<FramePtr> pictures;  // decoded, waiting for their time
  FramePtr shown;                 // the picture showing, for a new placement
  int64_t lastPictureEnd = 0;     // when the last picture shown stops being due
  bool readEnded = false;         // the demuxer and the decoders have given everything
  int64_t soundFrames = 0;        // decoded so far
  int64_t soundOrigin = 0;        // the movie time of the first sound frame
};

namespace {

// The library polls this during blocking reads, and a nonzero answer aborts them. That lets Stop
// end a read in progress instead of waiting for it in Join.
int Interrupted(void* opaque) { return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

// Null means the stream is treated as absent. A negative index, which is how av_find_best_stream
// reports that it found nothing, ends up here too.
CodecPtr OpenDecoder(AVFormatContext* format, int index) {
  if (index < 0) return nullptr;
  const AVCodecParameters* parameters = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) return nullptr;
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0) return nullptr;
  context->pkt_timebase = format->streams[index]->time_base;
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

}  // namespace

AvMovieEngine::AvMovieEngine(Clock& clock, SoundDevice* device) : clock_(clock), device_(device) {}

AvMovieEngine::~AvMovieEngine() {
  Stop();
  SetNotify(nullptr);
}

// Since Queue calls the callback under the same mutex, the old callback is no longer running once
// this returns.
void AvMovieEngine::SetNotify(Notify notify) {
  std::lock_guard lock(eventsMutex_);
  notify_ = std::move(notify);
}

// Everything of the previous movie is dropped before the first check, and media_ is set last. A
// failed open therefore leaves no movie behind, and Run then does nothing.
MovieOpen AvMovieEngine::Open(std::string_view path) {
  Stop();
  // The stop of an earlier run must not abort this open through the interrupt callback.
  stop_ = false;
  path_ = std::string(path);
  media_.reset();
  streams_ = {};
  ended_ = false;
  soundDrained_ = false;
  silent_ = false;
  hasPicture_ = false;
  shownMilliseconds_ = -1;
  {
    std::lock_guard lock(soundMutex_);
    fifo_.clear();
    fifoRead_ = 0;
    soundEnded_ = false;
  }
  if (path.empty()) return MovieOpen::Failed;
  av_log_set_level(AV_LOG_QUIET);
  auto media = std::make_unique<Media>();
  // The context is allocated by hand because the interrupt callback must be in place before
  // avformat_open_input starts reading.
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return MovieOpen::Failed;
  raw->interrupt_callback = AVIOInterruptCB{Interrupted, &stop_};
  // Only the file protocol, and the path marked as a file: a name is never a URL.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + std::string(path);
  const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  // On failure avformat_open_input has already freed the context, so raw must not be released
  // here.
  if (opened < 0) return MovieOpen::Failed;
  media->format.reset(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return MovieOpen::Failed;
  media->videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  media->audioIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  media->video = OpenDecoder(raw, media->videoIndex);
  media->audio = OpenDecoder(raw, media->audioIndex);
  // Without a size there is nothing to scale or letterbox, so the movie goes on with its sound
  // alone, if it has any.
  if (media->video && (media->video->width <= 0 || media->video->height <= 0)) {
    media->video.reset();
  }
  // Sound of whatever layout, format and rate is converted to 16-bit stereo at 44100 Hz. If no
  // converter can be made, the sound is given up and the pictures can still play.
  if (media->audio) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kSoundRate,
                            &media->audio->ch_layout, media->audio->sample_fmt,
                            media->audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
      swr_free(&resampler);
      media->audio.reset();
    } else {
      media->resampler.reset(resampler);
    }
  }
  // ReadAndDecode compares packet indexes with these, so a stream without a decoder must hold -1
  // or its packets would reach a null decoder.
  if (!media->video) media->videoIndex = -1;
  if (!media->audio) media->audioIndex = -1;
  // The file itself was readable, which sets this result apart from Failed.
  if (!media->video && !media->audio) return MovieOpen::CannotRender;

  streams_.video = media->video != nullptr;
  streams_.audio = media->audio != nullptr;
  if (media->video) {
    AVStream* stream = raw->streams[media->videoIndex];
    streams_.picture = {media->video->width, media->video->height};
    const AVRational sample = av_guess_sample_aspect_ratio(raw, stream, nullptr);
    streams_.displayAspect = DisplayAspect(streams_.picture, sample.num, sample.den);
    const AVRational rate = av_guess_frame_rate(raw, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) {
      // A rate of 30000/1001 gives 1000 * 1001 / 30000 = 33 ms. The floor of 1 keeps rates above
      // 1000 from giving a picture no time at all.
      media->frameMilliseconds = std::max<int64_t>(1, int64_t{1000} * rate.den / rate.num);
    }
  }
  // Duration and start time are in microseconds here; both are brought to milliseconds.
  if (raw->duration > 0) streams_.milliseconds = raw->duration / (AV_TIME_BASE / 1000);
  if (raw->start_time != AV_NOPTS_VALUE) media->startMilliseconds = raw->start_time / 1000;
  media_ = std::move(media);
  clockBase_ = 0;
  return MovieOpen::Ok;
}

void AvMovieEngine::SetVideoPosition(Size client, const Rect& area) {
  std::lock_guard lock(pictureMutex_);
  client_ = client;
  // The area is cut to the client because Scale turns its position into an offset in picture_,
  // which holds exactly the client's pixels.
  area_ = area.Intersect(Rect::FromSize(client));
  // Refilling with zeros also removes the picture at its old place. Scale writes just the movie's
  // rectangle, so the bars around it keep these zeros.
  picture_.assign(static_cast<size_t>(std::max(0, client.width)) *
                      static_cast<size_t>(std::max(0, client.height)) * 4,
                  0);
  // Drawing the kept frame again shows the new placement at once, even when the movie is stopped
  // or the next picture is far off.
  if (hasPicture_ && media_ && media_->shown) Scale();
  pictureNumber_.fetch_add(1);
}

void AvMovieEngine::SetVolume(int32_t hundredths) {
  // The value is kept even without a stream, and StartSoundWhenReady hands it to the one it
  // creates.
  volume_ = std::clamp(hundredths, kVolumeSilent, kVolumeFull);
  std::lock_guard lock(streamMutex_);
  if (stream_) stream_->Buffer().SetVolume(volume_);
}

void AvMovieEngine::Run() {
  if (ended_) {
    // A movie that has played to its end (or failed) plays again from its start.
    const std::string path = path_;
    if (Open(path) != MovieOpen::Ok) {
      Queue(MovieEvent::Error);
      return;
    }
  }
  // Calling Run during playback, or with no movie open, changes nothing.
  if (!media_ || thread_.Started()) return;
  stop_ = false;
  wallStart_ = clock_.Milliseconds();
  // These values belong to a single run. clockBase_ is left alone, as it carries the time reached
  // before the last Stop.
  drainedAt_ = -1;
  heardFrames_ = -1;
  lastClock_ = 0;
  if (!thread_.Start([this] { Play(); }, ThreadPriority::AboveNormal)) {
    Queue(MovieEvent::Error);
  }
}

// The thread is joined before the sound is stopped, because Play could otherwise start a new
// stream behind StopSound's back.
void AvMovieEngine::Stop() {
  if (!thread_.Started()) return;
  stop_ = true;
  soundChanged_.notify_all();
  thread_.Join();
  StopSound();
  // The next run continues at the last picture shown. Before the first picture that value is -1,
  // and the larger base wins.
  clockBase_ = std::max<int64_t>(clockBase_, shownMilliseconds_.load());
}

void AvMovieEngine::StopSound() {
  std::shared_ptr<RefilledStream> stream;
  {
    std::lock_guard lock(streamMutex_);
    stream = std::move(stream_);
  }
  // The stream is stopped after the lock is released, so callers of Stream are not held up
  // meanwhile.
  if (stream) stream->Stop();
}

std::vector<MovieEvent> AvMovieEngine::TakeEvents() {
  std::lock_guard lock(eventsMutex_);
  return std::exchange(events_, {});
}

void AvMovieEngine::Queue(MovieEvent event) {
  std::lock_guard lock(eventsMutex_);
  const bool first = events_.empty();
  events_.push_back(event);
  // One call announces a whole batch: further events stay quiet until TakeEvents has emptied the
  // list. The callback runs with eventsMutex_ held, so it must not call TakeEvents or SetNotify
  // itself.
  if (first && notify_) notify_();
}

void AvMovieEngine::Paint(const std::function<void(const PixelView32& picture)>& paint) {
  std::lock_guard lock(pictureMutex_);
  if (!hasPicture_ || picture_.empty()) return;
  // The view points into picture_ and is good only during the call. The mutex is held throughout,
  // so paint must not call SetVideoPosition.
  paint(PixelView32{picture_, client_, static_cast<size_t>(client_.width) * 4});
}

void AvMovieEngine::WaitUntilSoundFilled() {
  // The shared pointer keeps the stream alive during the wait even if StopSound drops the member.
  // Without a stream this returns at once.
  if (const std::shared_ptr<RefilledStream> stream = Stream()) stream->WaitUntilFilled();
}

bool AvMovieEngine::SoundStarted() { return Stream() != nullptr; }

std::shared_ptr<RefilledStream> AvMovieEngine::Stream() {
  std::lock_guard lock(streamMutex_);
  return stream_;
}

// --- the engine's thread

void AvMovieEngine::Play() {
  bool failed = false;
  while (!stop_) {
    // This comes before the clock is read because it may set silent_, which decides the clock's
    // source.
    StartSoundWhenReady();
    const int64_t now = ClockMilliseconds();
    // Presenting restarts the loop with a fresh time, so overdue pictures are shown one after
    // another before more is read.
    if (PresentDue(now)) continue;
    if (IsFinished(now)) {
      ended_ = true;
      Queue(MovieEvent::Complete);
      return;
    }
    if (NeedsMore(now)) {
      if (!ReadAndDecode()) {
        // A read aborted by Stop also returns false, and that is no error to report.
        failed = !stop_;
        break;
      }
      continue;
    }
    std::unique_lock lock(soundMutex_);
    soundChanged_.wait_for(lock, kIdleWait, [this] { return stop_.load(); });
  }
  if (failed) {
    ended_ = true;
    Queue(MovieEvent::Error);
  }
}

int64_t AvMovieEngine::ClockMilliseconds() {
  const uint32_t wall = clock_.Milliseconds();
  // Once the sound has drained, the wall clock carries on from that moment, so pictures lasting
  // longer than the sound still come due. Drained at 5000 ms and read 30 ms later, the time is
  // 5030.
  if (drainedAt_ >= 0) return drainedAt_ + ElapsedMilliseconds(drainedWall_, wall);
  if (media_->audio && !silent_) {
    const std::shared_ptr<RefilledStream> stream = Stream();
    const uint64_t played = stream ? stream->FramesPlayed() : 0;
    // The cap keeps the time from running past the sound decoded so far. With a base of 0, an
    // origin of 200 ms and 22050 frames heard, the step time is 200 + 500 = 700 ms.
    const int64_t heard = std::min<int64_t>(static_cast<int64_t>(played), media_->soundFrames);
    const int64_t now =
        HeardClock(clockBase_ + media_->soundOrigin + heard * 1000 / kSoundRate, heard, wall);
    if (soundDrained_) {
      drainedAt_ = now;
      drainedWall_ = wall;
    }
    return now;
  }
  return clockBase_ + ElapsedMilliseconds(wallStart_, wall);
}

// What the mixer has consumed moves an output period at a time, which would show the pictures
// of a step together. Between steps the time runs on with the wall clock, by at most a step,
// and it never goes back, so pictures come due one by one.
int64_t AvMovieEngine::HeardClock(int64_t stepTime, int64_t heard, uint32_t wall) {
  if (heard != heardFrames_) {
    heardFrames_ = heard;
    heardWall_ = wall;
  }
  constexpr int64_t kStepMilliseconds = int64_t{kOutputPeriodFrames} * 1000 / kMixRate;
  // Before the first step the sound has not begun: the pictures wait for it.
  const int64_t since =
      heard > 0 ? std::min<int64_t>(ElapsedMilliseconds(heardWall_, wall), kStepMilliseconds) : 0;
  // If the last time given was 120 ms and this sum is 110, the answer stays 120.
  lastClock_ = std::max(lastClock_, stepTime + since);
  return lastClock_;
}

bool AvMovieEngine::PresentDue(int64_t now) {
  if (media_->pictures.empty()) return false;
  FramePtr& next = media_->pictures.front();
  // A picture without a time stamp follows directly on the one before it.
  const int64_t stamp = next->best_effort_timestamp == AV_NOPTS_VALUE
                            ? media_->lastPictureEnd
                            : StreamMilliseconds(media_->videoIndex, next->best_effort_timestamp);
  if (stamp > now) return false;
  {
    // The lock covers the frame and the scaled pixels together, because SetVideoPosition may
    // rescale the shown frame from another thread. The queue itself belongs to the engine's thread
    // and needs no lock.
    std::lock_guard lock(pictureMutex_);
    media_->shown = std::move(next);
    Scale();
    hasPicture_ = true;
  }
  media_->pictures.pop_front();
  shownMilliseconds_ = std::max<int64_t>(0, stamp);
  media_->lastPictureEnd = std::max<int64_t>(0, stamp) + media_->frameMilliseconds;
  pictureNumber_.fetch_add(1);
  return true;
}

// Under pictureMutex_.
void AvMovieEngine::Scale() {
  const AVFrame* frame = media_->shown.get();
  const Rect placed = LetterboxRect(area_, streams_.displayAspect);
  if (placed.IsEmpty() || picture_.empty()) return;
  // sws_getCachedContext either returns the context it was given or frees it and makes another.
  // Ownership is released to it first, or the old context would be freed twice.
  media_->scaler.reset(sws_getCachedContext(media_->scaler.release(), frame->width, frame->height,
                                            static_cast<AVPixelFormat>(frame->format),
                                            placed.Width(), placed.Height(), AV_PIX_FMT_BGR0,
                                            SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  if (!media_->scaler) return;
  const int pitch = client_.width * 4;
  // In a 640 pixel wide client the pitch is 2560 bytes, so a movie placed at top 60, left 0 starts
  // at byte 153600.
  uint8_t* target[4] = {picture_.data() + static_cast<size_t>(placed.top) * pitch +
                            static_cast<size_t>(placed.left) * 4,
                        nullptr, nullptr, nullptr};
  const int pitches[4] = {pitch, 0, 0, 0};
  sws_scale(media_->scaler.get(), frame->data, frame->linesize, 0, frame->height, target, pitches);
}

// Subtracting the container's start makes the movie begin near 0: a stamp of 126000 at 1/90000 is
// 1400 ms, and with a start of 1400 ms the result is 0.
int64_t AvMovieEngine::StreamMilliseconds(int index, int64_t stamp) const {
  return ToMilliseconds(stamp, media_->format->streams[index]->time_base) -
         media_->startMilliseconds;
}

bool AvMovieEngine::NeedsMore(int64_t now) {
  if (media_->readEnded) return false;
  // Either queue running short asks for a packet. While sound is short the pictures may therefore
  // grow beyond six, since packets come in file order.
  if (media_->video && media_->pictures.size() < kPicturesAhead) return true;
  if (!media_->audio) return false;
  // Sound that is not played is only counted: it keeps a little ahead of the clock.
  if (silent_) return media_->soundOrigin + media_->soundFrames * 1000 / kSoundRate < now + 500;
  std::lock_guard lock(soundMutex_);
  return (fifo_.size() - fifoRead_) / kSoundChannels < kSoundAheadFrames;
}

bool AvMovieEngine::IsFinished(int64_t now) {
  if (!media_->readEnded || !media_->pictures.empty()) return false;
  // With sound, the end is the sound's; without, the last picture's time runs out.
  if (!media_->audio) return now >= media_->lastPictureEnd;
  if (silent_) return now >= media_->soundOrigin + media_->soundFrames * 1000 / kSoundRate;
  return soundDrained_.load();
}

// Fills out for the sound stream, waiting until enough is decoded. It returns frames, not samples,
// and fewer than asked only at the end of the sound or on a stop.
size_t AvMovieEngine::TakeSound(std::span<int16_t> out) {
  std::unique_lock lock(soundMutex_);
  soundChanged_.wait(
      lock, [&] { return stop_ || soundEnded_ || fifo_.size() - fifoRead_ >= out.size(); });
  const size_t samples = std::min(out.size(), fifo_.size() - fifoRead_);
  std::copy_n(fifo_.begin() + static_cast<ptrdiff_t>(fifoRead_), samples, out.begin());
  fifoRead_ += samples;
  // Read samples are removed in bulk to avoid moving the rest on each call. Of 10000 samples, 4096
  // read stay in place, while 8192 read are erased and 1808 remain.
  if (fifoRead_ > fifo_.size() / 2) {
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<ptrdiff_t>(fifoRead_));
    fifoRead_ = 0;
  }
  soundChanged_.notify_all();
  return samples / kSoundChannels;
}

void AvMovieEngine::StartSoundWhenReady() {
  if (!media_->audio || silent_) return;
  {
    std::lock_guard lock(streamMutex_);
    if (stream_) return;
  }
  if (device_ == nullptr) {
    silent_ = true;
    return;
  }
  {
    std::lock_guard lock(soundMutex_);
    const size_t ready = (fifo_.size() - fifoRead_) / kSoundChannels;
    // Four segments make 8192 frames, about 186 ms. A shorter sound never gets there, so its end
    // also lets the stream start.
    if (!soundEnded_ && ready < size_t{kSoundSegmentFrames} * kSoundSegments) return;
  }
  RefilledStream::Layout layout{SoundFormat{kSoundChannels, kSoundRate, 16}, kSoundSegmentFrames,
                                kSoundSegments};
  auto stream = RefilledStream::Start(
      *device_, layout, [this](std::span<int16_t> out) { return TakeSound(out); },
      [this] { soundDrained_ = true; });
  if (!stream) {
    // From here the movie runs on the wall clock, and decoded sound is counted but no longer
    // stored.
    silent_ = true;
    return;
  }
  stream->Buffer().SetVolume(volume_);
  std::lock_guard lock(streamMutex_);
  stream_ = std::move(stream);
}

// One packet read and decoded; at the end of the file, the decoders are drained. False on
// a read or decoder failure (or a stop).
bool AvMovieEngine::ReadAndDecode() {
  PacketPtr packet(av_packet_alloc());
  const int read = av_read_frame(media_->format.get(), packet.get());
  const bool atEnd = read == AVERROR_EOF;
  if (read < 0 && !atEnd) return false;
  const auto decode = [&](AVCodecContext* codec, const AVPacket* input) {
    const int sent = avcodec_send_packet(codec, input);
    // A damaged packet is dropped, as players do; the decoder goes on with the next one.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return false;
    // Taking frames until the decoder asks for input leaves it ready for the next packet.
    for (;;) {
      FramePtr frame(av_frame_alloc());
      const int got = avcodec_receive_frame(codec, frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      if (codec == media_->video.get()) {
        media_->pictures.push_back(std::move(frame));
        continue;
      }
      // Sound may begin later than the pictures, so the first stamped frame sets where sound frame
      // 0 lies in the movie.
      if (media_->soundFrames == 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        media_->soundOrigin = std::max<int64_t>(
            0, StreamMilliseconds(media_->audioIndex, frame->best_effort_timestamp));
      }
      // This is an upper bound, as the converter may hold samples back. Just the frames it reports
      // as made are counted and stored.
      const int room = swr_get_out_samples(media_->resampler.get(), frame->nb_samples);
      std::vector<int16_t> samples(static_cast<size_t>(std::max(0, room)) * kSoundChannels);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
      const int made =
          swr_convert(media_->resampler.get(), out, room,
                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (made < 0) return false;
      media_->soundFrames += made;
      if (!silent_) {
        std::lock_guard lock(soundMutex_);
        fifo_.insert(fifo_.end(), samples.begin(),
                     samples.begin() + static_cast<ptrdiff_t>(made) * kSoundChannels);
      }
      soundChanged_.notify_all();
    }
  };
  // A null packet makes a decoder give up the frames it still holds.
  if (atEnd) {
    const bool ok = (!media_->video || decode(media_->video.get(), nullptr)) &&
                    (!media_->audio || decode(media_->audio.get(), nullptr));
    media_->readEnded = true;
    {
      std::lock_guard lock(soundMutex_);
      // This is set even when draining failed, because TakeSound would otherwise wait for samples
      // that never come.
      soundEnded_ = true;
    }
    soundChanged_.notify_all();
    return ok;
  }
  bool ok = true;
  // Packets of other streams match neither index and are dropped, which counts as success.
  if (packet->stream_index == media_->videoIndex) ok = decode(media_->video.get(), packet.get());
  if (packet->stream_index == media_->audioIndex) ok = decode(media_->audio.get(), packet.get());
  return ok;
}

MovieEngineFactory AvMovieEngines(Clock& clock, SoundDevice* device) {
  // The clock is held by reference and the device by pointer, so both must outlive the factory and
  // its engines.
  return [&clock, device] { return std::make_unique<AvMovieEngine>(clock, device); };
}

}  // namespace platform
