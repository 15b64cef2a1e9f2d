// The sound manager's CD audio: the command strings it sends to the CD device and the
// looping it drives through the device's notifications.
#include <algorithm>
#include <cstdio>

#include "sound/sound_manager.h"

namespace {

// The disc's track count as the device answers it: the digits up to the first other
// character, at most 99 (a disc has no more tracks).
int TrackCountOfReply(std::string_view reply) {
  int count = 0;
  for (char c : reply) {
    if (c < '0' || c > '9') {
      break;
    }
    count = std::min(count * 10 + (c - '0'), 99);
  }
  return count;
}

std::string Format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

bool TSoundManager::SendMciCommand(std::string_view command) {
  if (cdAudio_ == nullptr) {
    cd_.reply.clear();
    return false;
  }
  return cdAudio_->Send(command, cd_.reply);
}

bool TSoundManager::PlayCdTrack(std::string_view drive, int track, bool loop) {
  if (track < 1) {
    return false;
  }
  const char letter = drive.empty() ? 0 : drive[0];
  if (cd_.driveLetter == 0 || cd_.driveLetter != letter) {
    cd_.driveLetter = letter;
    const std::string alias(kCdAlias);
    SendMciCommand("close " + alias);
    SendMciCommand("open " + std::string(drive) + ": type cdaudio alias " + alias);
    cd_.reply.clear();
    // A refused status has no answer: the disc then has no tracks.
    cd_.trackCount =
        SendMciCommand("status " + alias + " number of tracks") ? TrackCountOfReply(cd_.reply) : 0;
    SendMciCommand("set " + alias + " time format tmsf");
  }
  if (track > cd_.trackCount) {
    return false;
  }
  cd_.loop = loop;
  const char* notify = loop ? " notify" : "";
  // In track format a bare number is a track: "from t to t + 1" plays exactly track t.
  const std::string alias(kCdAlias);
  cd_.playCommand =
      track + 1 > cd_.trackCount
          ? Format("play %s from %d%s", alias.c_str(), track, notify)
          : Format("play %s from %d to %d%s", alias.c_str(), track, track + 1, notify);
  return SendMciCommand(cd_.playCommand);
}

bool TSoundManager::StopCdAudio() {
  SendMciCommand("stop " + std::string(kCdAlias));
  cd_.loop = false;
  return true;
}

void TSoundManager::OnMciNotify(uint32_t code, uint32_t /*deviceId*/) {
  if (code == platform::kCdNotifySuccessful && cd_.loop) {
    SendMciCommand(cd_.playCommand);
  }
}

bool TSoundManager::IsCdAudioDisc(char digit) const {
  return cdAudio_ != nullptr && cdAudio_->IsAudioDisc(digit);
}

void TSoundManager::ShutdownCdAudio() {
  if (cdAudio_ != nullptr) {
    StopCdAudio();
    SendMciCommand("close " + std::string(kCdAlias));
  }
  cdAudio_ = nullptr;
  cd_ = CdDeviceState{};
}
