/*
 * Reads disc tracks stored as WAV or Ogg Vorbis files and finds them in a folder. OpenTrackDecoder
 * chooses the reader by extension and returns null when the file cannot be used. Both decoders
 * then deliver interleaved 16-bit samples in whole frames through Read, where a short count means
 * the end or a failure and Failed tells which. ListDiscTracks works apart from the decoders: it
 * matches file names to track numbers and opens none of the files.
 */
#include "platform/cd/track_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/cd/wav_track.h"
#include "platform/files.h"

namespace platform {
namespace {

bool HasExtension(std::string_view path, std::string_view extension) {
  return path.size() >= extension.size() &&
         EqualsIgnoringAsciiCase(path.substr(path.size() - extension.size()), extension);
}

// Takes over a file already positioned at its first sample byte and counts down the data bytes
// left, so anything stored after them is not read as sound.
class WavTrackDecoder final : public TrackDecoder {
 public:
  WavTrackDecoder(File file, const WavTrackLayout& layout)
      : file_(std::move(file)), format_(layout.format), remaining_(layout.dataBytes) {}

  SoundFormat Format() const override { return format_; }
  bool Failed() const override { return failed_; }

  size_t Read(std::span<int16_t> out) override {
    const size_t frameBytes = format_.BlockAlign();
    // The request is cut to whole frames: room for 7 samples is 14 bytes, which with 4-byte frames
    // gives 12 bytes or 3 frames.
    const size_t wanted = std::min<uint64_t>(out.size() * 2 / frameBytes * frameBytes, remaining_);
    bytes_.resize(wanted);
    size_t got = 0;
    while (got < wanted) {
      const int64_t read = file_.Read(std::span(bytes_).subspan(got));
      if (read <= 0) {
        failed_ = true;  // the file is shorter than when it was opened, or unreadable
        break;
      }
      got += static_cast<size_t>(read);
    }
    // A read that broke off inside a frame loses the partial one: 10 bytes of 4-byte frames count
    // as 8.
    got -= got % frameBytes;
    remaining_ -= got;
    for (size_t i = 0; i < got / 2; ++i) {
      // Building the value from its bytes works on any machine: 0x34 followed by 0x12 gives
      // 0x1234.
      out[i] = static_cast<int16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8));
    }
    return got / frameBytes;
  }

 private:
  File file_;
  SoundFormat format_;
  uint64_t remaining_;
  std::vector<uint8_t> bytes_;
  bool failed_ = false;
};

class OggTrackDecoder final : public TrackDecoder {
 public:
  ~OggTrackDecoder() override {
    // Open can fail after ov_fopen succeeded, and the file must be cleared then too. If ov_fopen
    // itself failed, there is nothing to clear.
    if (open_) {
      ov_clear(&file_);
    }
  }

  bool Open(const std::string& path) {
    if (ov_fopen(path.c_str(), &file_) != 0) {
      return false;
    }
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2) {
      return false;
    }
    format_ = {static_cast<uint16_t>(info->channels), static_cast<uint32_t>(info->rate), 16};
    return format_.IsPlayable();
  }

  SoundFormat Format() const override { return format_; }
  bool Failed() const override { return failed_; }

  size_t Read(std::span<int16_t> out) override {
    const size_t frameBytes = format_.BlockAlign();
    const size_t wanted = out.size() * 2 / frameBytes * frameBytes;
    auto* bytes = reinterpret_cast<char*>(out.data());
    size_t got = 0;
    // ov_read often returns less than asked, so it is called until the buffer is full. Once ended_
    // is set, later calls return 0 without touching the file.
    while (got < wanted && !ended_) {
      int section = 0;
      const long read =
          ov_read(&file_, bytes + got, static_cast<int>(wanted - got), 0, 2, 1, &section);
      if (read == OV_HOLE) {
        continue;  // a damaged page; decoding goes on after it
      }
      const vorbis_info* info = read > 0 ? ov_info(&file_, section) : nullptr;
      // A chained file may change its channel count in a later section. The caller was told one
      // format, so such a section ends the track as a failure.
      if (read < 0 || (info != nullptr && info->channels != format_.channels)) {
        failed_ = true;
        ended_ = true;
      } else if (read == 0) {
        ended_ = true;
      } else {
        got += static_cast<size_t>(read);
      }
    }
    // ov_read wrote little-endian bytes; the samples are read as the machine holds them.
    for (size_t i = 0; i < got / 2; ++i) {
      uint8_t pair[2];
      std::memcpy(pair, bytes + 2 * i, 2);
      out[i] = static_cast<int16_t>(pair[0] | (pair[1] << 8));
    }
    return got / frameBytes;
  }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
  bool ended_ = false;
  bool failed_ = false;
  SoundFormat format_;
};

std::unique_ptr<TrackDecoder> OpenWav(const std::string& path) {
  File file = File::OpenForRead(path);
  const std::optional<uint64_t> size = file.Size();
  if (!file.IsOpen() || !size) {
    return nullptr;
  }
  // A file smaller than the head size is read whole.
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(*size, kWavHeadBytes)));
  size_t got = 0;
  while (got < head.size()) {
    const int64_t read = file.Read(std::span(head).subspan(got));
    if (read <= 0) {
      return nullptr;
    }
    got += static_cast<size_t>(read);
  }
  const std::optional<WavTrackLayout> layout = ParseWavHead(head, *size);
  // Reading the head has moved the file position, so it is set back to where the samples start.
  if (!layout || !file.Seek(static_cast<int64_t>(layout->dataOffset), SeekOrigin::kStart)) {
    return nullptr;
  }
  return std::make_unique<WavTrackDecoder>(std::move(file), *layout);
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because tolower is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<int> TrackNumberOfFileName(std::string_view name) {
  // Eleven characters are "track", two digits and a four-character extension. "Track07.OGG" gives
  // 7, while "track7.ogg" is too short and "track00.wav" is turned away below for its number.
  if (name.size() != 11 || !EqualsIgnoringAsciiCase(name.substr(0, 5), "track") ||
      !(HasExtension(name, ".ogg") || HasExtension(name, ".wav"))) {
    return std::nullopt;
  }
  const char tens = name[5];
  const char ones = name[6];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') {
    return std::nullopt;
  }
  const int number = (tens - '0') * 10 + (ones - '0');
  return number >= 1 ? std::optional<int>(number) : std::nullopt;
}

// Nothing is returned only when the folder cannot be listed; a folder without tracks still gives a
// result.
std::optional<DiscTracks> ListDiscTracks(const std::string& folder) {
  const auto entries = ListFolder(folder);
  if (!entries) {
    return std::nullopt;
  }
  DiscTracks disc;
  for (const FolderEntry& entry : *entries) {
    const std::optional<int> number = TrackNumberOfFileName(entry.name);
    if (entry.isFolder || !number) {
      continue;
    }
    // Two files for one number: the first name in byte order, so the choice does not
    // depend on the order the folder lists them in.
    std::string path = folder + "/" + entry.name;
    std::string& kept = disc.paths[static_cast<size_t>(*number)];
    if (kept.empty() || path < kept) {
      kept = std::move(path);
    }
    // The count is the highest number, not the number of files. With tracks 2 and 5 alone it is 5,
    // and the paths of 1, 3 and 4 stay empty.
    disc.count = std::max(disc.count, *number);
  }
  return disc;
}

std::unique_ptr<TrackDecoder> OpenTrackDecoder(const std::string& path) {
  if (HasExtension(path, ".wav")) {
    return OpenWav(path);
  }
  // Whatever does not end in .wav is tried as Ogg Vorbis, and Open decides whether it is.
  auto ogg = std::make_unique<OggTrackDecoder>();
  return ogg->Open(path) ? std::move(ogg) : nullptr;
}

}  // namespace platform
