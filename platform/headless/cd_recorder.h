// The headless CD device: records the commands it is sent and answers as a test scripts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cd_audio.h"

namespace platform {

// Every command succeeds with an empty reply unless the test scripted otherwise. It plays
// nothing and posts nothing: tests post the notifications themselves.
class HeadlessCdAudio final : public CdAudio {
 public:
  bool Send(std::string_view command, std::string& reply) override;
  bool IsAudioDisc(char digit) const override { return discs_.find(digit) != std::string::npos; }

  // The reply to exactly this command, each time it is sent.
  void SetReply(std::string command, std::string reply) {
    replies_[std::move(command)] = std::move(reply);
  }
  // This exact command fails each time it is sent (it is still recorded).
  void FailCommand(std::string command) { failing_.insert(std::move(command)); }
  // The media that hold a disc, as digits ("35": media 3 and 5).
  void SetAudioDiscs(std::string digits) { discs_ = std::move(digits); }

  const std::vector<std::string>& Commands() const { return commands_; }
  void ClearCommands() { commands_.clear(); }

 private:
  std::vector<std::string> commands_;
  std::map<std::string, std::string, std::less<>> replies_;
  std::set<std::string, std::less<>> failing_;
  std::string discs_;
};

}  // namespace platform
