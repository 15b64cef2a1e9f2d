// The CD-audio service: the command strings the engine sends to a CD device, their replies,
// and the end of a play posted to the shell's queue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/shell_events.h"

namespace platform {

// The first payload word of an EventKind::CdNotify event: how a play sent with " notify"
// ended.
enum CdNotifyCode : uint32_t {
  kCdNotifySuccessful = 1,  // the last frame was played
  kCdNotifySuperseded = 2,  // another play replaced it
  kCdNotifyAborted = 4,     // stopped, or the device was closed
  kCdNotifyFailure = 8,     // the track could not be read to its end, or held no frame
};

// Where the service hands a notification; the shell's Post, from any thread.
using CdNotifyTarget = std::function<void(const ShellEvent&)>;

inline ShellEvent CdNotifyEvent(uint32_t code, uint32_t deviceId) {
  return ShellEvent::Notify(EventKind::CdNotify, code, deviceId);
}

// A CD device driven by command strings ("open 3: type cdaudio alias NAME", "status NAME
// number of tracks", "play NAME from 5 to 6 notify", ...). Main thread only.
class CdAudio {
 public:
  virtual ~CdAudio() = default;

  // Runs one command; `reply` receives the device's answer (empty for most commands).
  // False when the device refuses the command.
  virtual bool Send(std::string_view command, std::string& reply) = 0;
  // Whether removable medium `digit` ('1'..'9') holds an audio disc.
  virtual bool IsAudioDisc(char digit) const = 0;
};

}  // namespace platform
