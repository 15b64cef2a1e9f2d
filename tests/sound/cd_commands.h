// The command log of the recording CD device, as the CD tests compare it.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/cd_recorder.h"

namespace sound_test {

using Commands = std::vector<std::string>;

// The commands sent since the last call.
inline Commands TakeCommands(platform::HeadlessCdAudio& cd) {
  Commands sent = cd.Commands();
  cd.ClearCommands();
  return sent;
}

inline Commands Then(Commands first, const Commands& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// What the first play on drive 3 sends before its play command.
inline const Commands kOpenDrive3 = {"close VOZIR", "open 3: type cdaudio alias VOZIR",
                                     "status VOZIR number of tracks", "set VOZIR time format tmsf"};

}  // namespace sound_test
