/*
 * Keeps a bank of decoded sounds and plays them on a fixed number of voices. Load fills tracks_
 * with device buffers and sizes voices_; Play looks a track up by id and gives an idle voice a
 * duplicate of its buffer, so one track can sound on several voices at once. A voice's Playing
 * flag outlasts the sound itself until Silence clears it, which is why Play reclaims finished
 * voices first. Before a Load, or after Clear, Play finds no track and returns false.
 */
#include "sound/sound_bank.h"

#include <algorithm>
#include <new>

#include "sound/px_container.h"
#include "sound/px_decode.h"
#include "sound/volume.h"

namespace {

// Tracks are written into their buffers in pieces of this many bytes.
constexpr uint32_t kWritePiece = 0x8000;

TBankTrack TrackOf(TDirectSoundDevice& device, const sound::PxTrack& track,
                   const sound::DecodedPxTrack& decoded) {
  TBankTrack out;
  out.Id = track.head.id;
  out.SampleRate = decoded.format.sampleRate;
  if (decoded.bytes.size() <= platform::kMaxBufferBytes) {
    out.Buffer = device.CreateBuffer({platform::SoundBufferKind::kStatic,
                                      static_cast<uint32_t>(decoded.bytes.size()), decoded.format});
  }
  out.Buffer.Write(0, decoded.bytes, kWritePiece);
  return out;
}

// The voice keeps its buffer; StartVoice releases it when the voice is used again.
void Silence(TBankVoice& voice) {
  voice.Buffer.SetVolume(platform::kVolumeSilent);
  voice.Buffer.Stop();
  voice.Playing = false;
}

}  // namespace

void TSoundBank::Load(TDirectSoundDevice& device, std::span<const uint8_t> container,
                      int voiceCount, uint64_t maxBytes) {
  // Clearing comes first, so a container that is refused leaves the bank empty, without tracks or
  // voices.
  Clear();
  const std::optional<sound::PxContents> contents = sound::ReadPxContents(container);
  if (!contents) {
    return;
  }
  // A bank holds at most maxBytes of sound: heads that claim more (a few bytes can claim a
  // device buffer of silence each) are refused once it is spent.
  uint64_t used = 0;
  for (const sound::PxTrack& track : contents->tracks) {
    try {
      // The decoder refuses anything above the remainder, so `used` never passes maxBytes. With
      // 1000 allowed, tracks of 600, 500 and 300 bytes load as 600 and 300: the second exceeds the
      // 400 left, the third still fits.
      if (const std::optional<sound::DecodedPxTrack> decoded =
              sound::DecodePxTrack(track, maxBytes - used)) {
        used += decoded->bytes.size();
        tracks_.push_back(TrackOf(device, track, *decoded));
      }
    } catch (const std::bad_alloc&) {
      // A track the memory cannot hold is left out like a damaged one; the game goes on.
    }
  }
  voices_.resize(static_cast<size_t>(std::max(voiceCount, 0)));
}

bool TSoundBank::Play(TDirectSoundDevice& device, int id, float volume, float pan, int limit) {
  ReclaimFinishedVoices();
  if (limit == 0) {
    limit = static_cast<int>(voices_.size());
  }
  int sameId = 0;
  for (size_t i = 0; i < voices_.size(); ++i) {
    // Leaves at most limit - 1 voices on this id, making room for the new one. With limit 2 and
    // three such voices, the first stays and the other two stop. This happens even when the play
    // is then refused.
    if (voices_[i].Playing && voices_[i].Id == id && ++sameId >= limit) {
      StopVoice(static_cast<int>(i));
    }
  }
  const TBankTrack* track = FindTrack(id);
  if (track == nullptr || track->Buffer.IsEmpty()) {
    return false;
  }
  const auto idle = std::find_if(voices_.begin(), voices_.end(),
                                 [](const TBankVoice& voice) { return !voice.Playing; });
  // Voices busy with other ids are not taken over; the request fails instead.
  if (idle == voices_.end()) {
    return false;
  }
  StartVoice(device, *idle, *track, volume, pan);
  return true;
}

void TSoundBank::StartVoice(TDirectSoundDevice& device, TBankVoice& voice, const TBankTrack& track,
                            float volume, float pan) {
  voice.Id = track.Id;
  voice.Buffer.Release();
  voice.Buffer = device.DuplicateBuffer(track.Buffer);
  // Volume and pan are set before Play, so the sound starts at its own level.
  voice.Buffer.SetVolumeLinear(volume);
  voice.Buffer.SetPan(sound::BankPanToHundredths(pan));
  voice.Buffer.Play(false);
  voice.Playing = true;
}

// When ids repeat, the first track loaded wins.
const TBankTrack* TSoundBank::FindTrack(int id) const {
  const auto found = std::find_if(tracks_.begin(), tracks_.end(),
                                  [id](const TBankTrack& track) { return track.Id == id; });
  return found == tracks_.end() ? nullptr : &*found;
}

bool TSoundBank::StopVoice(int i) {
  if (i < 0 || static_cast<size_t>(i) >= voices_.size()) {
    return false;
  }
  // Read before Silence clears the flag, so that StopAll counts only voices that were marked as
  // playing.
  const bool wasPlaying = voices_[i].Playing;
  Silence(voices_[i]);
  return wasPlaying;
}

int TSoundBank::StopAll() {
  int stopped = 0;
  for (size_t i = 0; i < voices_.size(); ++i) {
    stopped += StopVoice(static_cast<int>(i)) ? 1 : 0;
  }
  return stopped;
}

bool TSoundBank::IsPlaying() const {
  // The device is asked too, because a finished voice stays marked until it is reclaimed.
  return std::any_of(voices_.begin(), voices_.end(), [](const TBankVoice& voice) {
    return voice.Playing && voice.Buffer.GetStatus().playing;
  });
}

void TSoundBank::ReclaimFinishedVoices() {
  for (TBankVoice& voice : voices_) {
    if (voice.Playing && !voice.Buffer.GetStatus().playing) {
      Silence(voice);
    }
  }
}

void TSoundBank::Clear() {
  voices_.clear();
  tracks_.clear();
}
