/*
 * Logs each command before the lookups, so failing ones are recorded too and still deliver any
 * scripted reply.
 */
#include "platform/headless/cd_recorder.h"

namespace platform {

bool HeadlessCdAudio::Send(std::string_view command, std::string& reply) {
  commands_.emplace_back(command);
  const auto scripted = replies_.find(command);
  reply = scripted != replies_.end() ? scripted->second : std::string();
  return failing_.find(command) == failing_.end();
}

}  // namespace platform
