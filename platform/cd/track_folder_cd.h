// The real CD device: a disc is the folder of a removable medium that holds track files,
// decoded on a thread of its own into a streaming buffer of the sound device.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cd/track_decoder.h"
#include "platform/cd_audio.h"
#include "platform/sound_device.h"

namespace platform {

// Understands the commands the engine sends: open (a medium digit, type cdaudio, an
// alias), close, "status ... number of tracks", "set ... time format tmsf", play (from a
// track, to the start of a later one or to the last track, optionally notify) and stop.
// Every other form, another alias, a missing folder or track, or no sound device fails.
// Tracks play at full level: no setting of the game reaches them.
class TrackFolderCdAudio final : public CdAudio {
 public:
  // The native folder of removable medium `digit`; the file layer's rule, handed down.
  using MediumFolder = std::function<std::string(char digit)>;
  // The device id a notification carries as its second word.
  static constexpr uint32_t kDeviceId = 1;

  // `device` may be null (no sound output): then every play fails.
  TrackFolderCdAudio(SoundDevice* device, MediumFolder mediumFolder, CdNotifyTarget notify);
  ~TrackFolderCdAudio() override;
  TrackFolderCdAudio(const TrackFolderCdAudio&) = delete;
  TrackFolderCdAudio& operator=(const TrackFolderCdAudio&) = delete;

  bool Send(std::string_view command, std::string& reply) override;
  // The medium's folder holds at least one track file.
  bool IsAudioDisc(char digit) const override;

  // Waits until the decoder has refilled what the mixer has played (tests that mix on
  // the calling thread step with it).
  void WaitUntilFilled();

 private:
  struct Play;

  bool Open(std::string_view drive, std::string_view alias);
  bool Close();
  bool StartPlay(int from, std::optional<int> to, bool notify);
  // Ends the current play; a notify play that had not ended hears `code`.
  void EndPlay(uint32_t code);

  SoundDevice* device_;
  MediumFolder mediumFolder_;
  CdNotifyTarget notify_;
  std::string alias_;  // empty while closed
  DiscTracks disc_;
  std::unique_ptr<Play> play_;
};

}  // namespace platform
