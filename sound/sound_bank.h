// A sound bank: the tracks of one .px container decoded into static buffers, and a small
// pool of voices that play them once each (system sounds, effects, script banks).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/sound_buffer.h"

// One track of the loaded container; Buffer is empty when the device refused it (the track
// keeps its place, so plays of its id still find it and fail).
struct TBankTrack {
  TSoundBuffer Buffer;
  uint16_t Id = 0;
  uint32_t SampleRate = 0;
};

// One voice of the pool: a duplicate of a track's buffer, made when the voice starts and
// kept while it is idle until its next start.
struct TBankVoice {
  TSoundBuffer Buffer;
  int Id = 0;
  bool Playing = false;
};

// Main thread only. The container's bytes belong to the caller and are needed only during
// Load.
class TSoundBank {
 public:
  // The most sound one bank holds, in bytes of its tracks together.
  static constexpr uint64_t kBankBytes = 512ull << 20;

  // Replaces the bank with the container's tracks, in file order, and `voiceCount` idle
  // voices. Another magic leaves the bank empty, without voices. A track the decoder does
  // not accept (a format that cannot play, longer than a device buffer or than what is left
  // of `maxBytes`, more than the memory holds) takes no place; one whose data ends early is
  // padded with silence. The game's banks hold kBankBytes.
  void Load(TDirectSoundDevice& device, std::span<const uint8_t> container, int voiceCount,
            uint64_t maxBytes = kBankBytes);

  // Starts a voice on the first track of this id. At most limit - 1 voices of the id keep
  // playing (limit 0 means the voice count): the later ones in index order are stopped
  // first. False when no voice is idle or no playable track has the id.
  bool Play(TDirectSoundDevice& device, int id, float volume, float pan, int limit);

  // Silences and stops voice i (0 <= i < voice count); true when it was playing.
  bool StopVoice(int i);
  // Stops every voice; the number that were playing.
  int StopAll();
  // A voice is marked playing and its buffer still plays.
  bool IsPlaying() const;
  // Returns the voices whose one-shot has played to its end to the idle pool.
  void ReclaimFinishedVoices();
  // Releases every buffer (playing voices stop) and leaves the bank empty.
  void Clear();

  std::span<const TBankTrack> Tracks() const { return tracks_; }
  std::span<const TBankVoice> Voices() const { return voices_; }

 private:
  void StartVoice(TDirectSoundDevice& device, TBankVoice& voice, const TBankTrack& track,
                  float volume, float pan);
  const TBankTrack* FindTrack(int id) const;

  std::vector<TBankTrack> tracks_;
  std::vector<TBankVoice> voices_;
};
