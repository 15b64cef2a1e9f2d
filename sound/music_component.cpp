/*
 * Plays named music and environment sounds, one per channel, and saves and restores which of them
 * play. TMusicComponent holds two lists of TMusicObject and passes calls to them by index; each
 * object remembers its name, volume and fade-in and calls the free functions, which send the
 * request to the disc, to a stream channel or nowhere. Setup must run before the rest, since it
 * creates the objects and opens their channels. The dump order, music first and then environment,
 * is shared by Dump and Restore.
 */
#include "sound/music_component.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "foundation/archive.h"
#include "sound/cd_track_list.h"
#include "sound/sound_manager.h"

TMusicComponent gMusicComponent;

namespace {

// Each channel's stream ring: 4 segments, filled by 8 reads.
constexpr int kMusicSegments = 4;
constexpr int kMusicReads = 8;
// The dump holds no pan, so a restored object plays with this one.
constexpr float kRestoredPan = 0.0f;
// Kind, the name's NUL, volume, fade-in and channel.
constexpr size_t kSmallestObjectDump = 17;

std::string_view ArchiveOfKind(int kind) {
  return kind == kMusicKind ? "sound/music.pk" : "sound/env.pk";
}

// The entry of a name: as it stands when it holds a dot, else with ".px" added.
std::string EntryOfName(std::string_view name) {
  std::string entry(name);
  if (entry.find('.') == std::string::npos) {
    entry += ".px";
  }
  return entry;
}

// The settings' share of the gain: each volume step takes a fifth off.
float VolumeShare(int32_t volume) { return 1.0f - static_cast<float>(volume) / 5.0f; }

// Only music goes to the disc in CD mode; environment loops then leave it alone.
bool DrivesCd(int kind) { return gCdAudio.AudioMode && kind == kMusicKind; }
// With CD mode off both tests are false, and each kind goes to its stream channel.
bool IdleInCdMode(int kind) { return gCdAudio.AudioMode && kind != kMusicKind; }

void PlayStream(TSoundManager& sound, const TSettings& settings, int kind, int channel,
                std::string_view name, float volume, float pan, float fadeIn) {
  if (!IsMusicKindEnabled(settings, kind)) {
    // A paused channel only records the open, for the switch to start it later.
    sound.PauseOrResumeStream(channel, false);
  }
  const std::string_view archive = ArchiveOfKind(kind);
  const std::optional<TArchiveEntryLocation> entry =
      FindArchiveEntry(archive, EntryOfName(name), false);
  if (!entry) {
    return;
  }
  // The channel opens the whole archive file and reads the container at the entry.
  sound.OpenStream(channel, archive, entry->offset, volume, pan, settings.NoFadein ? 0.0f : fadeIn,
                   -2, -2, -2);
}

}  // namespace

// Both the general switch and the kind's own must be on: SoundEnable 1 with MusicEnable 0 silences
// music and leaves environment sounds to SoundEffectEnable.
bool IsMusicKindEnabled(const TSettings& settings, int kind) {
  const uint8_t kindSwitch = kind == kMusicKind ? settings.MusicEnable : settings.SoundEffectEnable;
  return settings.SoundEnable != 0 && kindSwitch != 0;
}

// The disc path has no use for channel, volume, pan or fade-in: the track list decides the track
// and the repeat.
void PlayMusicChannel(TSoundManager& sound, const TSettings& settings, int kind, int channel,
                      std::string_view name, float volume, float pan, float fadeIn) {
  if (DrivesCd(kind)) {
    PlayCdMusic(sound, IsMusicKindEnabled(settings, kind), name);
  } else if (!IdleInCdMode(kind)) {
    PlayStream(sound, settings, kind, channel, name, volume, pan, fadeIn);
  }
}

void RestartMusicIfEnabled(TSoundManager& sound, const TSettings& settings, int kind, int channel) {
  if (DrivesCd(kind)) {
    RestartCdMusic(sound, IsMusicKindEnabled(settings, kind));
  } else if (!IdleInCdMode(kind)) {
    sound.PauseOrResumeStream(channel, IsMusicKindEnabled(settings, kind));
  }
}

// In CD mode `seconds` is ignored and the disc stops at once.
void FadeOutMusicChannel(TSoundManager& sound, int kind, int channel, float seconds) {
  if (DrivesCd(kind)) {
    StopCdMusic(sound);
  } else if (!IdleInCdMode(kind)) {
    sound.FadeOutStream(channel, seconds);
  }
}

void StopMusicChannel(TSoundManager& sound, int kind, int channel) {
  if (DrivesCd(kind)) {
    StopCdMusic(sound);
  } else if (!IdleInCdMode(kind)) {
    sound.StopStream(channel);
  }
}

// TMusicObject

struct TMusicObject::Stored {
  // A view, not a copy: the dump's bytes must stay in place until Apply has played it.
  std::string_view name;
  float volume = 1.0f;
  float fadeIn = 0.0f;
};

// Clears the whole object first, so that an old name and volume cannot make the next Play return
// early. It also opens the channel, so it comes before any Play.
void TMusicObject::Setup(TSoundManager& sound, int kind, int channel, uint32_t rate, int channels,
                         uint32_t levelRate) {
  *this = TMusicObject{};
  channel_ = channel;
  kind_ = kind;
  sound.OpenChannel(channel, rate, channels, levelRate, kMusicSegments, kMusicReads);
}

void TMusicObject::Play(TSoundManager& sound, const TSettings& settings, std::string_view name,
                        float volume, float pan, float fadeIn) {
  if (channel_ == -1) {
    return;
  }
  // The same name, in any letter case, at exactly the same volume goes on undisturbed; pan and
  // fade-in are not compared. With "bgm01" playing at 1.0, "BGM01" at 1.0 does nothing, while
  // "BGM01" at 0.5 starts it anew.
  if (duzaz::UpperCaseNarrow(name_.NarrowView()) == duzaz::UpperCaseNarrow(name) &&
      volume_ == volume) {
    return;
  }
  name_ = duzaz::TString(name);
  fadeIn_ = fadeIn;
  volume_ = volume;
  PlayMusicChannel(sound, settings, kind_, channel_, name, volume, pan, fadeIn);
  startTime_ = sound.Milliseconds();
}

void TMusicObject::FadeOut(TSoundManager& sound, const TSettings& /*settings*/, float seconds) {
  if (channel_ == -1) {
    return;
  }
  FadeOutMusicChannel(sound, kind_, channel_, seconds);
  // Without this the next Play of the same name and volume would be taken for one already playing,
  // and a dump would bring the faded piece back on Restore.
  name_ = duzaz::TString();
}

void TMusicObject::Stop(TSoundManager& sound, const TSettings& /*settings*/) {
  if (channel_ == -1) {
    return;
  }
  StopMusicChannel(sound, kind_, channel_);
  name_ = duzaz::TString();
}

float TMusicObject::Seconds(const TSoundManager& sound) const {
  if (channel_ == -1) {
    return 0.0f;
  }
  // An active stream gives its own position; otherwise, as for music from the disc, the time since
  // Play stands in: begun at 5000 ms and asked at 7500 ms gives 2.5.
  if (sound.IsStreamActive(channel_)) {
    return sound.GetStreamSeconds(channel_);
  }
  return static_cast<float>(sound.Milliseconds() - startTime_) / 1000.0f;
}

// volume_ is left alone, so dumps and the comparison in Play keep the volume asked for, not the
// gain from the settings.
void TMusicObject::SetGain(TSoundManager& sound, float gain) {
  if (channel_ != -1) {
    sound.SetStreamVolume(channel_, gain);
  }
}

void TMusicObject::RestartIfEnabled(TSoundManager& sound, const TSettings& settings) {
  if (channel_ != -1) {
    RestartMusicIfEnabled(sound, settings, kind_, channel_);
  }
}

// 17 is kind 4, NUL 1, volume 4, fade-in 4 and channel 4 bytes, so "bgm01" takes 22. It must
// change together with Dump and ReadStored.
size_t TMusicObject::DumpSize() const { return static_cast<size_t>(name_.NarrowLength()) + 17; }

size_t TMusicObject::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize()) {
    return 0;
  }
  BoundedWriter writer(out);
  writer.I32(kind_);
  writer.Name(name_.NarrowView());
  writer.F32(volume_);
  writer.F32(fadeIn_);
  writer.I32(channel_);
  return writer.Ok() ? writer.Position() : 0;
}

// The stored kind and channel are read past: the object's own come from Setup, so a
// damaged record cannot move an object onto another channel.
bool TMusicObject::ReadStored(BoundedReader& reader, Stored& stored) {
  reader.I32();
  const std::optional<std::string_view> name = reader.Name(std::numeric_limits<size_t>::max());
  stored.name = name.value_or(std::string_view());
  stored.volume = reader.F32();
  stored.fadeIn = reader.F32();
  reader.I32();
  return reader.Ok();
}

void TMusicObject::Apply(TSoundManager& sound, const TSettings& settings, const Stored& stored) {
  // Stop empties the name first, so that a name already playing starts from its beginning.
  Stop(sound, settings);
  // An empty name means the object was idle when dumped; it then stays stopped.
  if (!stored.name.empty()) {
    Play(sound, settings, stored.name, stored.volume, kRestoredPan, stored.fadeIn);
  }
}

size_t TMusicObject::Restore(TOstrel* /*compositor*/, TSoundManager* sound, TSettings* settings,
                             std::span<const uint8_t> in) {
  BoundedReader reader(in);
  Stored stored;
  // The record is read completely before Apply, so a damaged one returns 0 and leaves the object
  // as it was.
  if (sound == nullptr || settings == nullptr || in.empty() || !ReadStored(reader, stored)) {
    return 0;
  }
  Apply(*sound, *settings, stored);
  return reader.Position();
}

// TMusicComponent

void TMusicComponent::Setup(TSoundManager& sound, int firstMusic, int musicCount,
                            uint32_t musicRate, int musicChannels, int firstEnv, int envCount,
                            uint32_t envRate, int envChannels, uint32_t levelRate) {
  // Negative counts become 0. Objects of a kind take consecutive channels: firstMusic 2 with
  // musicCount 3 gives 2, 3 and 4, so the two ranges must not overlap. References from MusicObject
  // and EnvObject end here.
  music_.assign(static_cast<size_t>(std::max(musicCount, 0)), TMusicObject{});
  env_.assign(static_cast<size_t>(std::max(envCount, 0)), TMusicObject{});
  for (size_t i = 0; i < music_.size(); ++i) {
    music_[i].Setup(sound, kMusicKind, firstMusic + static_cast<int>(i), musicRate, musicChannels,
                    levelRate);
  }
  for (size_t i = 0; i < env_.size(); ++i) {
    env_[i].Setup(sound, kEnvironmentKind, firstEnv + static_cast<int>(i), envRate, envChannels,
                  levelRate);
  }
}

TMusicObject* TMusicComponent::At(std::vector<TMusicObject>& objects, int index) {
  return index >= 0 && static_cast<size_t>(index) < objects.size() ? &objects[index] : nullptr;
}

// Always hands out an object, where At gives null: with 4 objects index 9 gives the last and -1
// the first. For an empty list it is the shared spare, reset on each call, so nothing stored in it
// lasts.
TMusicObject& TMusicComponent::Clamped(std::vector<TMusicObject>& objects, TMusicObject& inert,
                                       int index) {
  if (objects.empty()) {
    inert = TMusicObject{};
    return inert;
  }
  return objects[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(objects.size()) - 1))];
}

void TMusicComponent::PlayMusic(TSoundManager& sound, const TSettings& settings, int index,
                                std::string_view name, float volume, float pan, float fadeIn) {
  if (TMusicObject* object = At(music_, index)) {
    object->Play(sound, settings, name, volume, pan, fadeIn);
  }
}

void TMusicComponent::PlayEnv(TSoundManager& sound, const TSettings& settings, int index,
                              std::string_view name, float volume, float pan) {
  if (TMusicObject* object = At(env_, index)) {
    object->Play(sound, settings, name, volume, pan, 0.0f);
  }
}

void TMusicComponent::FadeOutMusic(TSoundManager& sound, const TSettings& settings, int index,
                                   float seconds) {
  if (TMusicObject* object = At(music_, index)) {
    object->FadeOut(sound, settings, seconds);
  }
}

void TMusicComponent::FadeOutEnv(TSoundManager& sound, const TSettings& settings, int index,
                                 float seconds) {
  if (TMusicObject* object = At(env_, index)) {
    object->FadeOut(sound, settings, seconds);
  }
}

// In CD mode the music objects stop the disc, and environment objects only lose their name.
void TMusicComponent::FadeOutAll(TSoundManager& sound, const TSettings& settings, float seconds) {
  for (std::vector<TMusicObject>* objects : {&music_, &env_}) {
    for (TMusicObject& object : *objects) {
      object.FadeOut(sound, settings, seconds);
    }
  }
}

void TMusicComponent::StopMusic(TSoundManager& sound, const TSettings& settings, int index) {
  if (TMusicObject* object = At(music_, index)) {
    object->Stop(sound, settings);
  }
}

void TMusicComponent::StopEnv(TSoundManager& sound, const TSettings& settings, int index) {
  if (TMusicObject* object = At(env_, index)) {
    object->Stop(sound, settings);
  }
}

void TMusicComponent::StopAll(TSoundManager& sound, const TSettings& settings) {
  for (std::vector<TMusicObject>* objects : {&music_, &env_}) {
    for (TMusicObject& object : *objects) {
      object.Stop(sound, settings);
    }
  }
}

TMusicObject& TMusicComponent::MusicObject(int index) { return Clamped(music_, inert_, index); }

TMusicObject& TMusicComponent::EnvObject(int index) { return Clamped(env_, inert_, index); }

float TMusicComponent::MusicSeconds(const TSoundManager& sound, int index) const {
  return index >= 0 && static_cast<size_t>(index) < music_.size() ? music_[index].Seconds(sound)
                                                                  : 0.0f;
}

// Only a change in what IsMusicKindEnabled says makes a kind restart or pause, so `previous` must
// be a copy taken before the change; flipping MusicEnable while SoundEnable is 0 does neither.
// Gains are set on every call.
void TMusicComponent::ApplySettings(TSoundManager& sound, const TSettings& settings,
                                    const TSettings& previous) {
  struct Kind {
    int kind;
    std::vector<TMusicObject>* objects;
    int32_t volume;
  };
  const float master = VolumeShare(settings.SoundVolume);
  for (const Kind& each : {Kind{kMusicKind, &music_, settings.MusicVolume},
                           Kind{kEnvironmentKind, &env_, settings.EffectVolume}}) {
    const bool switched =
        IsMusicKindEnabled(settings, each.kind) != IsMusicKindEnabled(previous, each.kind);
    for (TMusicObject& object : *each.objects) {
      if (switched) {
        object.RestartIfEnabled(sound, settings);
      }
    }
    for (TMusicObject& object : *each.objects) {
      // The two shares multiply: SoundVolume 1 and MusicVolume 2 give 0.8 * 0.6 = 0.48. The
      // object's own volume takes no part.
      object.SetGain(sound, VolumeShare(each.volume) * master);
    }
  }
}

size_t TMusicComponent::DumpSize() const {
  size_t size = 0;
  for (const std::vector<TMusicObject>* objects : {&music_, &env_}) {
    for (const TMusicObject& object : *objects) {
      size += object.DumpSize();
    }
  }
  return size;
}

size_t TMusicComponent::Dump(std::span<uint8_t> out) const {
  // Checked once for the whole dump, so each object's part fits and none is refused halfway.
  if (out.size() < DumpSize()) {
    return 0;
  }
  size_t written = 0;
  for (const std::vector<TMusicObject>* objects : {&music_, &env_}) {
    for (const TMusicObject& object : *objects) {
      written += object.Dump(out.subspan(written));
    }
  }
  return written;
}

struct TMusicComponent::TParsedDump {
  std::vector<TMusicObject::Stored> stored;
  size_t bytes = 0;
};

std::optional<TMusicComponent::TParsedDump> TMusicComponent::ParseDump(std::span<const uint8_t> in,
                                                                       size_t objects) {
  BoundedReader reader(in);
  TParsedDump parsed;
  // Each object takes at least its four fields and the name's NUL.
  if (objects > in.size() / kSmallestObjectDump) {
    // Refused before the resize, so a huge count allocates nothing. In 50 bytes there is room for
    // 50 / 17 = 2 objects, so 3 are refused; dividing avoids the overflow a product could have.
    return std::nullopt;
  }
  parsed.stored.resize(objects);
  for (TMusicObject::Stored& each : parsed.stored) {
    if (!TMusicObject::ReadStored(reader, each)) {
      return std::nullopt;
    }
  }
  parsed.bytes = reader.Position();
  return parsed;
}

// Checks a dump and finds its length without touching any object. The count must be the one it was
// written with, since the dump does not store it.
std::optional<size_t> TMusicComponent::MeasureDump(std::span<const uint8_t> in, size_t objects) {
  const auto parsed = ParseDump(in, objects);
  if (!parsed) {
    return std::nullopt;
  }
  return parsed->bytes;
}

size_t TMusicComponent::Restore(TOstrel* /*compositor*/, TSoundManager* sound, TSettings* settings,
                                std::span<const uint8_t> in) {
  if (sound == nullptr || settings == nullptr) {
    return 0;
  }
  // All records are read before the first Apply, so a dump cut short changes no object. With no
  // objects set up the result is 0 too, as on failure.
  const auto parsed = ParseDump(in, music_.size() + env_.size());
  if (!parsed) {
    return 0;
  }
  size_t next = 0;
  for (std::vector<TMusicObject>* objects : {&music_, &env_}) {
    for (TMusicObject& object : *objects) {
      object.Apply(*sound, *settings, parsed->stored[next++]);
    }
  }
  return parsed->bytes;
}
