#include "platform/cd/track_folder_cd.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/refilled_stream.h"

namespace platform {
namespace {

std::vector<std::string_view> Words(std::string_view command) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < command.size()) {
    const size_t start = command.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
      break;
    }
    const size_t end = std::min(command.find_first_of(" \t", start), command.size());
    words.push_back(command.substr(start, end - start));
    at = end;
  }
  return words;
}

// A track number: one to three decimal digits.
std::optional<int> TrackWord(std::string_view word) {
  if (word.empty() || word.size() > 3 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  for (char c : word) {
    value = value * 10 + (c - '0');
  }
  return value;
}

bool Matches(std::span<const std::string_view> words,
             std::initializer_list<std::string_view> pattern) {
  return words.size() == pattern.size() &&
         std::equal(pattern.begin(), pattern.end(), words.begin(),
                    [](std::string_view want, std::string_view word) {
                      return want.empty() || EqualsIgnoringAsciiCase(want, word);
                    });
}

constexpr uint32_t kSegmentFrames = 8192;
constexpr uint32_t kSegments = 4;

}  // namespace

// One play: the tracks still to come, the decoder of the current one, and its buffer.
struct TrackFolderCdAudio::Play {
  std::vector<std::string> paths;  // the tracks after the current one
  size_t next = 0;
  std::unique_ptr<TrackDecoder> decoder;
  SoundFormat format;
  bool notify = false;
  std::atomic<bool> ended{false};
  bool failed = false;  // fill thread only, once started
  uint64_t framesRead = 0;  // likewise
  // Last, so that it stops before the decoder it reads goes.
  std::unique_ptr<RefilledStream> stream;

  // The source of the buffer: the current track, then each later one of the same layout.
  size_t Read(std::span<int16_t> out) {
    size_t frames = 0;
    const size_t wanted = out.size() / format.channels;
    while (frames < wanted && decoder != nullptr) {
      frames += decoder->Read(out.subspan(frames * format.channels));
      if (frames < wanted) {
        failed = decoder->Failed();
        decoder = failed ? nullptr : NextDecoder();
      }
    }
    framesRead += frames;
    return frames;
  }

  // A play that ends having played nothing did not succeed: a repeat of it would play
  // nothing again, once a frame.
  uint32_t EndCode() const {
    return failed || framesRead == 0 ? kCdNotifyFailure : kCdNotifySuccessful;
  }

  std::unique_ptr<TrackDecoder> NextDecoder() {
    while (next < paths.size()) {
      auto following = OpenTrackDecoder(paths[next++]);
      if (following != nullptr) {
        // A track of another layout cannot share the buffer: the play ends before it.
        return following->Format() == format ? std::move(following) : nullptr;
      }
    }
    return nullptr;
  }
};

TrackFolderCdAudio::TrackFolderCdAudio(SoundDevice* device, MediumFolder mediumFolder,
                                       CdNotifyTarget notify)
    : device_(device), mediumFolder_(std::move(mediumFolder)), notify_(std::move(notify)) {}

TrackFolderCdAudio::~TrackFolderCdAudio() {
  // Nobody listens any more: the end of a play is not reported.
  if (play_ != nullptr) {
    play_->stream->Stop();
  }
}

bool TrackFolderCdAudio::Send(std::string_view command, std::string& reply) {
  reply.clear();
  const std::vector<std::string_view> words = Words(command);
  if (Matches(words, {"open", "", "type", "cdaudio", "alias", ""})) {
    return Open(words[1], words[5]);
  }
  if (alias_.empty() || words.size() < 2 || !EqualsIgnoringAsciiCase(words[1], alias_)) {
    return false;
  }
  if (Matches(words, {"close", ""})) {
    return Close();
  }
  if (Matches(words, {"status", "", "number", "of", "tracks"})) {
    reply = std::to_string(disc_.count);
    return true;
  }
  if (Matches(words, {"set", "", "time", "format", "tmsf"})) {
    return true;
  }
  if (Matches(words, {"stop", ""})) {
    EndPlay(kCdNotifyAborted);
    return true;
  }
  if (words.size() >= 4 && EqualsIgnoringAsciiCase(words[0], "play") &&
      EqualsIgnoringAsciiCase(words[2], "from")) {
    const bool notify = EqualsIgnoringAsciiCase(words.back(), "notify");
    const size_t rangeWords = words.size() - (notify ? 1 : 0);
    const std::optional<int> from = TrackWord(words[3]);
    if (from && rangeWords == 4) {
      return StartPlay(*from, std::nullopt, notify);
    }
    if (from && rangeWords == 6 && EqualsIgnoringAsciiCase(words[4], "to")) {
      if (const std::optional<int> to = TrackWord(words[5])) {
        return StartPlay(*from, *to, notify);
      }
    }
  }
  return false;
}

bool TrackFolderCdAudio::Open(std::string_view drive, std::string_view alias) {
  if (!alias_.empty() || drive.size() != 2 || drive[0] < '1' || drive[0] > '9' || drive[1] != ':') {
    return false;
  }
  const std::optional<DiscTracks> disc = ListDiscTracks(mediumFolder_(drive[0]));
  if (!disc) {
    return false;
  }
  disc_ = *disc;
  alias_ = alias;
  return true;
}

bool TrackFolderCdAudio::Close() {
  EndPlay(kCdNotifyAborted);
  alias_.clear();
  disc_ = DiscTracks{};
  return true;
}

bool TrackFolderCdAudio::IsAudioDisc(char digit) const {
  if (digit < '1' || digit > '9') {
    return false;
  }
  const std::optional<DiscTracks> disc = ListDiscTracks(mediumFolder_(digit));
  return disc && disc->count > 0;
}

bool TrackFolderCdAudio::StartPlay(int from, std::optional<int> to, bool notify) {
  const int last = to ? *to - 1 : disc_.count;
  // "to" names the start of a track on the disc: the play ends before it.
  if (device_ == nullptr || from < 1 || from > disc_.count || last < from ||
      (to && *to > disc_.count) || disc_.paths[static_cast<size_t>(from)].empty()) {
    return false;
  }
  auto decoder = OpenTrackDecoder(disc_.paths[static_cast<size_t>(from)]);
  if (decoder == nullptr) {
    return false;
  }
  // The play this one replaces ends first, so that only one buffer plays at a time.
  EndPlay(kCdNotifySuperseded);
  auto play = std::make_unique<Play>();
  play->format = decoder->Format();
  play->decoder = std::move(decoder);
  play->notify = notify;
  for (int track = from + 1; track <= last; ++track) {
    if (!disc_.paths[static_cast<size_t>(track)].empty()) {
      play->paths.push_back(disc_.paths[static_cast<size_t>(track)]);
    }
  }
  Play* raw = play.get();
  play->stream = RefilledStream::Start(
      *device_, {raw->format, kSegmentFrames, kSegments},
      [raw](std::span<int16_t> out) { return raw->Read(out); },
      [raw, target = notify_] {
        raw->ended = true;
        if (raw->notify && target) {
          target(CdNotifyEvent(raw->EndCode(), kDeviceId));
        }
      });
  if (play->stream == nullptr) {
    return false;
  }
  play_ = std::move(play);
  return true;
}

void TrackFolderCdAudio::EndPlay(uint32_t code) {
  if (play_ == nullptr) {
    return;
  }
  play_->stream->Stop();
  if (play_->notify && !play_->ended && notify_) {
    notify_(CdNotifyEvent(code, kDeviceId));
  }
  play_.reset();
}

void TrackFolderCdAudio::WaitUntilFilled() {
  if (play_ != nullptr) {
    play_->stream->WaitUntilFilled();
  }
}

}  // namespace platform
