// The sound manager: the only way into sound. It holds the device, the stream channels and
// the sound banks, checks every index it is given and forwards to the channel or bank.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cd_audio.h"
#include "platform/clock.h"
#include "platform/overlapped_reader.h"
#include "platform/sound_device.h"
#include "sound/sound_bank.h"
#include "sound/sound_buffer.h"
#include "sound/stream_channel.h"

// Main thread only. Until Start, and after Shutdown, the tables are empty and every
// operation does nothing. Without a device (no audio output could be opened) Start still
// builds the tables, and every stream and bank operation does nothing and reads 0.
class TSoundManager {
 public:
  // Voices given to every bank that LoadBank fills.
  static constexpr int kBankVoices = 4;

  TSoundManager() = default;
  ~TSoundManager() { Shutdown(); }
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Releases whatever an earlier Start built, then builds `streamCount` empty stream
  // channels and `bankCount` empty banks at volume 1.0 on `device` (null: no device). Stream
  // buffers are scaled by 1 << soundBuffer (soundBuffer 0..2). With exclusive set and a
  // primary format, the format is asked of the device.
  // The clock times the channels' level reads and dates music plays (milliseconds), and
  // times the write-speed probe (its counter); null takes the system's clock.
  void Start(platform::SoundDevice* device, int streamCount, int bankCount, bool useOverlappedRead,
             std::optional<platform::SoundFormat> primaryFormat, int soundBuffer, bool exclusive,
             platform::Clock* streamClock = nullptr) {
    Start(device, nullptr, streamCount, bankCount, useOverlappedRead, primaryFormat, soundBuffer,
          exclusive, streamClock);
  }
  // As above, with the CD device beside the sound device (null: every CD command fails).
  void Start(platform::SoundDevice* device, platform::CdAudio* cdAudio, int streamCount,
             int bankCount, bool useOverlappedRead,
             std::optional<platform::SoundFormat> primaryFormat, int soundBuffer, bool exclusive,
             platform::Clock* streamClock = nullptr);
  // Stops and closes the CD device, stops and releases every channel and bank, and returns
  // to the state before Start.
  void Shutdown();

  // The milliseconds of Start's clock.
  uint32_t Milliseconds() const { return streamClock_->Milliseconds(); }

  bool HasDevice() const { return device_.HasDevice(); }
  int StreamCount() const { return static_cast<int>(streams_.size()); }
  int BankCount() const { return static_cast<int>(banks_.size()); }
  int BufferMultiplier() const { return bufferMultiplier_; }
  bool NoOverlappedReads() const { return noOverlappedReads_; }

  // Stream channels. OpenChannel times four writes of a 32 KB buffer and sizes the channel's
  // segments by the result (twice as large when a write takes over 700 microseconds).
  void OpenChannel(int channel, uint32_t sampleRate, int channels, uint32_t levelRate,
                   int segmentCount, int readCount);
  // The container at byte `offset` of the program path `path` (an archive or a loose file).
  // -2 for a frame argument takes it from the container.
  bool OpenStream(int channel, std::string_view path, int64_t offset, float volume, float pan,
                  float fadeInSeconds, int64_t startFrame, int64_t loopEnd, int64_t loopStart);
  void StopStream(int channel);
  void FadeOutStream(int channel, float seconds);
  void PauseOrResumeStream(int channel, bool resume);
  void SetStreamVolume(int channel, float volume);
  void SetStreamPan(int channel, float pan);
  bool IsStreamActive(int channel) const;
  float GetStreamLevel(int channel, int which) const;
  float GetStreamSeconds(int channel) const;

  // Sound banks. The container's bytes bound every read of it.
  void LoadBank(int bank, std::span<const uint8_t> container);
  // Plays a track of the bank at volume x the bank's factor, centred, with the bank's voice
  // count as the instance limit.
  bool PlayBankSound(int bank, int id, float volume);
  // Applies to later plays only.
  void SetBankVolume(int bank, float factor);
  bool IsBankPlaying(int bank) const;
  void StopBank(int bank);
  void StopAllBanks();
  // Read-only view of a bank for inspection; null for an index outside the table.
  const TSoundBank* Bank(int bank) const;
  // Segments that played unfilled on any stream channel since Start: the channels' own
  // counts summed, kept across every Open, Stop and re-creation of a channel.
  uint64_t StreamUnderruns() const { return streamUnderruns_.load(); }
  // Read-only view of a stream channel; null for an index outside the table.
  const TStreamChannel* Channel(int channel) const { return Stream(channel); }
  // The reader that serves the channels' overlapped reads (tests hold its completions).
  platform::OverlappedReader& Reader() { return reader_; }

  // The step of the 50 ms timer: stream fades, then reclaiming finished bank voices.
  void Update(float seconds);

  // CD audio: the device's command strings under the alias kCdAlias. Needs no sound device.
  static constexpr std::string_view kCdAlias = "VOZIR";
  // False when there is no CD device or it refuses the command; the reply is kept.
  bool SendMciCommand(std::string_view command);
  // Opens the drive (its first character names the medium) when it is not the open one,
  // then plays the track once or looping. False for a track outside the disc.
  bool PlayCdTrack(std::string_view drive, int track, bool loop);
  // Always true; a looping track stops looping.
  bool StopCdAudio();
  // The end of a notify play (code kCdNotify...): a successful end of a looping track plays
  // it again.
  void OnMciNotify(uint32_t code, uint32_t deviceId);
  // Whether removable medium `digit` holds an audio disc; false without a CD device.
  bool IsCdAudioDisc(char digit) const;
  int CdTrackCount() const { return cd_.trackCount; }
  const std::string& MciReply() const { return cd_.reply; }

 private:
  // The open CD device and what it plays.
  struct CdDeviceState {
    char driveLetter = 0;     // the medium of the open device, 0 when none
    std::string playCommand;  // the last play, sent again to loop
    std::string reply;
    bool loop = false;
    int trackCount = 0;  // read when the device was opened
  };
  // Stop, close, and forget the device and its state.
  void ShutdownCdAudio();

  TStreamChannel* Stream(int channel);
  const TStreamChannel* Stream(int channel) const;
  TSoundBank* MutableBank(int bank);
  template <class Operation>
  void WithStream(int channel, Operation operation) {
    if (TStreamChannel* stream = Stream(channel)) {
      operation(*stream);
    }
  }

  uint32_t ProbeSegmentBytes();

  bool noOverlappedReads_ = false;
  int bufferMultiplier_ = 1;
  TDirectSoundDevice device_;
  platform::SystemClock systemClock_;
  platform::Clock* streamClock_ = &systemClock_;
  platform::OverlappedReader reader_;
  // Counted by the channels' fill threads; declared before them so that it outlives them.
  std::atomic<uint64_t> streamUnderruns_{0};
  // Channels never move once built: their threads hold their addresses.
  std::vector<TStreamChannel> streams_;
  std::vector<TSoundBank> banks_;
  std::vector<float> bankVolumes_;
  platform::CdAudio* cdAudio_ = nullptr;
  CdDeviceState cd_;
};
