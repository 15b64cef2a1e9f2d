/*
 * Builds .px sound containers in memory and encodes 16-bit samples for them as PCM, ADPCM or Ogg
 * Vorbis. TrackFromSamples picks the encoder by codec number and returns a filled track
 * description; the writer turns that into a chunk behind those added earlier, and Finish puts the
 * file header in front. ADPCM tries every shift for each block, while Vorbis goes through an
 * object that owns the library state and must be set up, asked for headers, fed and ended in that
 * order.
 */
#include "tools/px_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "tools/little_endian.h"

namespace tools {

namespace {

// A tag shorter than four characters is padded with spaces and a longer one is cut; `out` must
// already reach `at + 4`.
void PutTag(std::vector<uint8_t>& out, size_t at, std::string_view tag) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = i < tag.size() ? static_cast<uint8_t>(tag[i]) : ' ';
}

}  // namespace

void PxWriter::Append(std::span<const uint8_t> chunk) {
  const size_t at = chunks_.size();
  chunks_.resize(at + chunk.size());
  std::copy(chunk.begin(), chunk.end(), chunks_.begin() + static_cast<std::ptrdiff_t>(at));
}

PxWriter& PxWriter::AddTrack(const PxTrackSpec& t) {
  // A smaller offset is raised so that the data cannot overwrite the head. With offset 36 and 100
  // bytes of data the chunk is 136 bytes, which is also the default size field, as it counts the
  // head.
  const uint32_t offset = std::max<uint32_t>(t.dataOffset, 36);
  std::vector<uint8_t> chunk(offset + t.data.size(), 0);
  PutTag(chunk, 0, "cTRK");
  SetU32(chunk, 4, t.declaredChunkSize.value_or(static_cast<uint32_t>(chunk.size())));
  SetU16(chunk, 8, t.id);
  SetU32(chunk, 12, t.declaredDataOffset.value_or(offset));
  SetU32(chunk, 16, t.frames);
  SetU32(chunk, 20, t.sampleRate);
  SetU16(chunk, 26, t.channels);
  SetU16(chunk, 28, t.bitsPerSample);
  chunk[30] = t.codec;
  chunk[31] = t.variant;
  std::copy(t.data.begin(), t.data.end(), chunk.begin() + offset);
  Append(chunk);
  return *this;
}

PxWriter& PxWriter::AddLoop(uint32_t loopStart) {
  std::vector<uint8_t> body(16, 0);
  SetU32(body, 4, loopStart);  // offset 12 of the chunk
  return AddChunk("cSLP", body);
}

PxWriter& PxWriter::AddChunk(std::string_view tag, std::span<const uint8_t> body,
                             std::optional<uint32_t> declaredSize) {
  std::vector<uint8_t> chunk(8 + body.size(), 0);
  PutTag(chunk, 0, tag);
  SetU32(chunk, 4, declaredSize.value_or(static_cast<uint32_t>(chunk.size())));
  std::copy(body.begin(), body.end(), chunk.begin() + 8);
  Append(chunk);
  return *this;
}

PxWriter& PxWriter::DeclareTotalSize(uint32_t size) {
  declaredTotal_ = size;
  return *this;
}

std::vector<uint8_t> PxWriter::Finish() const {
  std::vector<uint8_t> out(8 + chunks_.size(), 0);
  PutTag(out, 0, "fPX ");
  std::copy(chunks_.begin(), chunks_.end(), out.begin() + 8);
  // The total covers the header too, so a writer with no chunks declares 8. Nothing is consumed:
  // more chunks can follow and Finish can run again.
  SetU32(out, 4, declaredTotal_.value_or(static_cast<uint32_t>(out.size())));
  return out;
}

std::vector<uint8_t> PcmBytes(std::span<const int16_t> samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(samples[i]);
    // The cast makes the shift work on the plain bit pattern: -2 is 0xFFFE and is stored as FE FF.
    out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  return out;
}

namespace {

// 28 codes of 4 bits fill 14 bytes, which with the 2-byte header make one 16-byte block.
constexpr size_t kGroupFrames = 28;

struct AdpcmBlock {
  // Bits 0-7 jump magnitude, 8-10 exponent, 11 subtract flag, 12-15 shift.
  uint16_t header = 0;
  uint8_t codes[kGroupFrames] = {};
  // The running sample after the last code, from which the channel's next block starts.
  int endState = 0;
  int64_t error = 0;
};

int Clamp16(int v) { return std::clamp(v, -32768, 32767); }

// The block that starts from running sample `v` with shift `shift`: a jump onto the first
// sample, then each code the nearest step towards the next sample.
AdpcmBlock TryBlock(const int (&x)[kGroupFrames], int v, int shift) {
  AdpcmBlock block;
  const int wanted = x[0] - v;
  const int size = std::abs(wanted);
  // The jump is magnitude times 2^(exponent + 1), so this finds the smallest exponent whose
  // magnitude fits 8 bits. A distance of 1000 gives 500 at exponent 0, too large, then 250 at
  // exponent 1, and the jump is exactly 1000.
  int exponent = 0;
  while (exponent < 7 && (size >> (exponent + 1)) > 255) ++exponent;
  // Rounding can go one past the range: 511 passes at exponent 0 but rounds to 256, so it is held
  // at 255 and the jump is 510.
  const int magnitude = std::min(255, (size + (1 << exponent)) >> (exponent + 1));
  const bool subtract = wanted < 0;
  block.header =
      static_cast<uint16_t>(magnitude | (exponent << 8) | (subtract << 11) | (shift << 12));
  const int jump = magnitude << (exponent + 1);
  v = Clamp16(subtract ? v - jump : v + jump);
  for (size_t k = 0; k < kGroupFrames; ++k) {
    const int step = 1 << shift;
    // Measured from the reconstructed value, not the previous input sample, so rounding errors do
    // not add up; the first code also corrects what the jump missed.
    const int diff = x[k] - v;
    // Half a step is added away from zero because the division truncates: with step 8, 13 becomes
    // 17 / 8 = 2 and -13 becomes -2. The clamp keeps the code in signed 4 bits.
    const int t = std::clamp((diff >= 0 ? diff + step / 2 : diff - step / 2) / step, -8, 7);
    v = Clamp16(v + t * step);
    block.codes[k] = static_cast<uint8_t>(t & 0xF);
    const int64_t e = x[k] - v;
    block.error += e * e;
  }
  block.endState = v;
  return block;
}

}  // namespace

std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> samples, uint16_t channels) {
  std::vector<uint8_t> out;
  if (channels == 0) return out;
  // Samples after the last whole frame are dropped. 30 stereo frames make two groups, so four
  // blocks or 64 bytes.
  const size_t frames = samples.size() / channels;
  std::vector<int> state(channels, 0);
  for (size_t g = 0; g < frames; g += kGroupFrames) {
    for (size_t c = 0; c < channels; ++c) {
      int x[kGroupFrames];
      for (size_t k = 0; k < kGroupFrames; ++k) {
        const size_t f = std::min(g + k, frames - 1);  // the last group repeats its last frame
        x[k] = samples[f * channels + c];
      }
      AdpcmBlock best = TryBlock(x, state[c], 0);
      for (int shift = 1; shift < 16; ++shift) {
        AdpcmBlock b = TryBlock(x, state[c], shift);
        // The strict comparison keeps the smaller shift on a tie. A block is judged by its own
        // error, not by its effect on later ones.
        if (b.error < best.error) best = b;
      }
      state[c] = best.endState;
      out.push_back(static_cast<uint8_t>(best.header));
      out.push_back(static_cast<uint8_t>(best.header >> 8));
      for (size_t k = 0; k < kGroupFrames; k += 2) {
        out.push_back(static_cast<uint8_t>((best.codes[k] << 4) | best.codes[k + 1]));
      }
    }
  }
  return out;
}

namespace {

// The encoder's state, released in reverse order of set-up.
class VorbisEncoder {
 public:
  // On failure just info_ has been set up, so it is cleared here and ready_ stays false for the
  // destructor. On success dsp_ points to info_ and block_ to dsp_, so the object must not be
  // copied or moved afterwards.
  bool Init(uint16_t channels, uint32_t rate, float quality) {
    vorbis_info_init(&info_);
    if (vorbis_encode_init_vbr(&info_, channels, static_cast<long>(rate), quality) != 0) {
      vorbis_info_clear(&info_);
      return false;
    }
    vorbis_comment_init(&comment_);
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, 0x70580001);
    ready_ = true;
    return true;
  }
  ~VorbisEncoder() {
    if (!ready_) return;
    ogg_stream_clear(&stream_);
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }

  // Call once, after Init and before Feed. The flush ends the page so that audio starts on a fresh
  // one, as Ogg Vorbis requires.
  void WriteHeaders(std::vector<uint8_t>& out) {
    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &id);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) Append(page, out);
  }

  // Feeds `frames` frames (none = the end of the stream) and collects the pages made.
  void Feed(std::span<const int16_t> samples, int channels, int frames, std::vector<uint8_t>& out) {
    if (frames > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp_, frames);
      for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][f] = static_cast<float>(samples[size_t(f) * channels + c]) / 32768.0f;
        }
      }
    }
    // A count of 0 tells libvorbis that the stream has ended, so no audio may follow it.
    vorbis_analysis_wrote(&dsp_, frames);
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
        ogg_stream_packetin(&stream_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page) != 0) Append(page, out);
      }
    }
    if (frames == 0) {
      ogg_page page;
      while (ogg_stream_flush(&stream_, &page) != 0) Append(page, out);
    }
  }

 private:
  static void Append(const ogg_page& page, std::vector<uint8_t>& out) {
    // The page points into the stream's own buffers, so its bytes are copied before the next
    // libogg call.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }

  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
  bool ready_ = false;
};

}  // namespace

std::optional<std::vector<uint8_t>> EncodeOggVorbis(std::span<const int16_t> samples,
                                                    uint16_t channels, uint32_t sampleRate,
                                                    float quality) {
  VorbisEncoder encoder;
  if (channels == 0 || channels > 2 || !encoder.Init(channels, sampleRate, quality)) {
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  encoder.WriteHeaders(out);
  const size_t frames = samples.size() / channels;
  constexpr size_t kPiece = 4096;
  for (size_t f = 0; f < frames; f += kPiece) {
    const size_t n = std::min(kPiece, frames - f);
    encoder.Feed(samples.subspan(f * channels), channels, static_cast<int>(n), out);
  }
  // Needed even for empty input: it marks the end of the stream and pushes out the pages still
  // held.
  encoder.Feed({}, channels, 0, out);
  return out;
}

std::optional<PxTrackSpec> TrackFromSamples(uint16_t id, uint8_t codec, uint16_t channels,
                                            uint32_t sampleRate, std::span<const int16_t> samples) {
  if (channels == 0 || channels > 2 ||
      samples.size() / channels > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  PxTrackSpec track;
  track.id = id;
  track.codec = codec;
  track.channels = channels;
  track.sampleRate = sampleRate;
  track.frames = static_cast<uint32_t>(samples.size() / channels);
  track.bitsPerSample = 16;
  // Cuts an incomplete last frame so that data and frame count agree: 7 stereo samples become 3
  // frames. ADPCM data can still run longer, as its last group is filled up.
  samples = samples.first(size_t{track.frames} * channels);
  switch (codec) {
    case 0:
      track.data = PcmBytes(samples);
      return track;
    case 2:
      track.data = EncodeAdpcm(samples, channels);
      return track;
    case 3: {
      auto ogg = EncodeOggVorbis(samples, channels, sampleRate);
      if (!ogg) return std::nullopt;
      track.data = std::move(*ogg);
      return track;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tools
