#include "tools/movie_writer.h"

#include "platform/av/av_handles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace tools {
namespace {

constexpr std::array<uint32_t, 8> kColours = {0xC03030, 0x30C030, 0x3030C0, 0xC0C030,
                                              0x30C0C0, 0xC030C0, 0xE0E0E0, 0x606060};

struct FormatFree {
  void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
struct IoFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
using platform::av::CodecPtr;
using platform::av::FramePtr;
using platform::av::PacketPtr;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int AppendBytes(void* opaque, const uint8_t* data, int size) {
#else
int AppendBytes(void* opaque, uint8_t* data, int size) {
#endif
  auto* out = static_cast<std::vector<uint8_t>*>(opaque);
  out->insert(out->end(), data, data + size);
  return size;
}

// One thread and the exact arithmetic: the same spec gives the same bytes on every machine.
void FixEncoder(AVCodecContext& codec) {
  codec.thread_count = 1;
  codec.flags |= AV_CODEC_FLAG_BITEXACT;
}

// Limited-range BT.601, what a decoder assumes of MPEG-1.
std::array<uint8_t, 3> ToYCbCr(uint32_t rgb) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const auto clamp = [](double v) {
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
  };
  return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b),
          clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
          clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// One muxing session: the encoders, their streams and the bytes written so far.
class MovieMuxer {
 public:
  explicit MovieMuxer(const MovieSpec& spec) : spec_(spec) {}

  bool Write(std::vector<uint8_t>& out, std::string& error) {
    if (!OpenContainer(out, error)) {
      return false;
    }
    if (spec_.video && !OpenVideo(error)) {
      return false;
    }
    if (spec_.audio && !OpenAudio(error)) {
      return false;
    }
    if (avformat_write_header(format_.get(), nullptr) < 0) {
      error = "the container refused its head";
      return false;
    }
    if (!EncodeAll(error)) {
      return false;
    }
    av_write_trailer(format_.get());
    avio_flush(io_.get());
    return true;
  }

 private:
  bool OpenContainer(std::vector<uint8_t>& out, std::string& error) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mpeg", nullptr) < 0 || !raw) {
      error = "no MPEG program stream muxer";
      return false;
    }
    format_.reset(raw);
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    io_.reset(avio_alloc_context(buffer, kBufferSize, 1, &out, nullptr, AppendBytes, nullptr));
    if (!io_) {
      av_free(buffer);
      error = "out of memory";
      return false;
    }
    format_->pb = io_.get();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    return true;
  }

  AVStream* AddStream(AVCodecContext* codec, std::string& error) {
    AVStream* stream = avformat_new_stream(format_.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
      error = "cannot add a stream";
      return nullptr;
    }
    stream->time_base = codec->time_base;
    return stream;
  }

  bool OpenVideo(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    video_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!video_) {
      error = "no MPEG-1 video encoder";
      return false;
    }
    video_->width = spec_.width;
    video_->height = spec_.height;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = AVRational{1, spec_.framesPerSecond};
    video_->framerate = AVRational{spec_.framesPerSecond, 1};
    video_->sample_aspect_ratio = AVRational{spec_.sampleAspectNum, spec_.sampleAspectDen};
    video_->bit_rate = 4'000'000;
    video_->gop_size = 12;
    video_->max_b_frames = 0;
    FixEncoder(*video_);
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
      video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(video_.get(), codec, nullptr) < 0) {
      error = "the MPEG-1 encoder refused " + std::to_string(spec_.width) + "x" +
              std::to_string(spec_.height) + " at " + std::to_string(spec_.framesPerSecond) +
              " pictures a second";
      return false;
    }
    videoStream_ = AddStream(video_.get(), error);
    return videoStream_ != nullptr;
  }

  bool OpenAudio(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    audio_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!audio_) {
      error = "no MP2 encoder";
      return false;
    }
    audio_->sample_fmt = AV_SAMPLE_FMT_S16;
    audio_->sample_rate = kMovieSampleRate;
    av_channel_layout_default(&audio_->ch_layout, kMovieChannels);
    audio_->bit_rate = 192'000;
    audio_->time_base = AVRational{1, kMovieSampleRate};
    FixEncoder(*audio_);
    if (avcodec_open2(audio_.get(), codec, nullptr) < 0) {
      error = "the MP2 encoder refused 44100 Hz stereo";
      return false;
    }
    audioStream_ = AddStream(audio_.get(), error);
    return audioStream_ != nullptr;
  }

  bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
    PacketPtr packet(av_packet_alloc());
    while (avcodec_receive_packet(codec, packet.get()) == 0) {
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format_.get(), packet.get()) < 0) {
        error = "the muxer refused a packet";
        return false;
      }
    }
    return true;
  }

  bool Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
    if (avcodec_send_frame(codec, frame) < 0) {
      error = "the encoder refused a frame";
      return false;
    }
    return Drain(codec, stream, error);
  }

  bool SendPicture(int64_t index, std::string& error) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec_.width;
    frame->height = spec_.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
      error = "out of memory";
      return false;
    }
    const auto ycc = ToYCbCr(MovieFrameColour(spec_, index));
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? spec_.height : (spec_.height + 1) / 2;
      for (int y = 0; y < rows; ++y) {
        std::fill_n(frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane],
                    frame->linesize[plane], ycc[static_cast<size_t>(plane)]);
      }
    }
    frame->pts = index;
    return Send(video_.get(), videoStream_, frame.get(), error);
  }

  bool SendSound(int64_t first, std::string& error) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = audio_->frame_size;
    frame->sample_rate = kMovieSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
      error = "out of memory";
      return false;
    }
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
      const int64_t n = first + i;
      const double value =
          n < totalSamples_ ? spec_.toneAmplitude * std::sin(2 * std::numbers::pi *
                                                             spec_.toneHertz * n / kMovieSampleRate)
                            : 0.0;
      samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(std::lround(value));
    }
    frame->pts = first;
    return Send(audio_.get(), audioStream_, frame.get(), error);
  }

  // Pictures and sound in time order, so the muxer interleaves them closely.
  bool EncodeAll(std::string& error) {
    const int64_t pictures = spec_.video ? std::llround(spec_.seconds * spec_.framesPerSecond) : 0;
    totalSamples_ = spec_.audio ? std::llround(spec_.seconds * kMovieSampleRate) : 0;
    int64_t picture = 0;
    int64_t sample = 0;
    while (picture < pictures || sample < totalSamples_) {
      const double pictureTime =
          picture < pictures ? static_cast<double>(picture) / spec_.framesPerSecond : 1e300;
      const double soundTime =
          sample < totalSamples_ ? static_cast<double>(sample) / kMovieSampleRate : 1e300;
      if (pictureTime <= soundTime) {
        if (!SendPicture(picture++, error)) {
          return false;
        }
      } else {
        if (!SendSound(sample, error)) {
          return false;
        }
        sample += audio_->frame_size;
      }
    }
    return (!video_ || Send(video_.get(), videoStream_, nullptr, error)) &&
           (!audio_ || Send(audio_.get(), audioStream_, nullptr, error));
  }

  const MovieSpec& spec_;
  std::unique_ptr<AVFormatContext, FormatFree> format_;
  std::unique_ptr<AVIOContext, IoFree> io_;
  CodecPtr video_;
  CodecPtr audio_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  int64_t totalSamples_ = 0;
};

}  // namespace

uint32_t MovieFrameColour(int64_t index) {
  return kColours[static_cast<size_t>(((index % 8) + 8) % 8)];
}

uint32_t MovieFrameColour(const MovieSpec& spec, int64_t index) {
  if (spec.colours.empty()) return MovieFrameColour(index);
  const int64_t held = std::max(1, spec.picturesPerColour);
  const auto count = static_cast<int64_t>(spec.colours.size());
  return spec.colours[static_cast<size_t>(((index / held) % count + count) % count)];
}

int64_t MovieFrameAt(const MovieSpec& spec, double seconds) {
  return static_cast<int64_t>(std::floor(seconds * spec.framesPerSecond + 1e-9));
}

std::optional<std::vector<uint8_t>> WriteMovie(const MovieSpec& spec, std::string* error) {
  std::string message;
  std::vector<uint8_t> out;
  bool ok = false;
  if (!spec.video && !spec.audio) {
    message = "a movie needs a picture or a sound";
  } else if (spec.width < 16 || spec.height < 16 || spec.width > 4095 || spec.height > 4095 ||
             spec.width % 2 != 0 || spec.height % 2 != 0) {
    message = "picture sizes are even, 16 to 4094";
  } else if (!(spec.seconds > 0) || spec.seconds > 3600) {
    message = "the length is above 0 and at most an hour";
  } else {
    av_log_set_level(AV_LOG_ERROR);
    ok = MovieMuxer(spec).Write(out, message);
  }
  if (!ok) {
    if (error) {
      *error = message;
    }
    return std::nullopt;
  }
  return out;
}

std::vector<uint8_t> CutShort(const std::vector<uint8_t>& movie, size_t keep) {
  return std::vector<uint8_t>(movie.begin(),
                              movie.begin() + static_cast<ptrdiff_t>(std::min(keep, movie.size())));
}

}  // namespace tools
