// The music component: background music and environment loops by name, each object on a
// stream channel of its own, following the sound settings every tick and restored from
// saves by restarting its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/bounded_reader.h"
#include "foundation/library/string.h"
#include "foundation/savable.h"
#include "foundation/settings.h"

class TSoundManager;

inline constexpr int kMusicKind = 0;
inline constexpr int kEnvironmentKind = 1;

// Music plays while SoundEnable and MusicEnable are set; environment loops while
// SoundEnable and SoundEffectEnable are.
bool IsMusicKindEnabled(const TSettings& settings, int kind);

// Where an object's requests go: in stream mode the entry of the name in "sound/music.pk"
// (music) or "sound/env.pk" (environment) on the object's stream channel; in CD mode the
// disc track the track list gives the name (music only: environment loops do not touch
// the disc).
void PlayMusicChannel(TSoundManager& sound, const TSettings& settings, int kind, int channel,
                      std::string_view name, float volume, float pan, float fadeIn);
// Resumes the kept sound from its beginning when the kind is enabled, pauses it when not.
void RestartMusicIfEnabled(TSoundManager& sound, const TSettings& settings, int kind, int channel);
// In CD mode the disc stops at once.
void FadeOutMusicChannel(TSoundManager& sound, int kind, int channel, float seconds);
void StopMusicChannel(TSoundManager& sound, int kind, int channel);

// One music or environment object: the name it plays (empty when silent) and its channel.
// With Channel -1 (an object never set up) every operation does nothing.
class TMusicObject : public TSavableObject {
 public:
  void Setup(TSoundManager& sound, int kind, int channel, uint32_t rate, int channels,
             uint32_t levelRate);
  // Nothing when the name (in any ASCII letter case) and the volume are those playing.
  void Play(TSoundManager& sound, const TSettings& settings, std::string_view name, float volume,
            float pan, float fadeIn);
  // The object falls silent at once (the stream fades on its own): a later play of the same
  // name starts it again.
  void FadeOut(TSoundManager& sound, const TSettings& settings, float seconds);
  void Stop(TSoundManager& sound, const TSettings& settings);
  // The stream's played seconds while it is active, else the seconds since the last play.
  float Seconds(const TSoundManager& sound) const;
  // The settings' share of the heard gain (the stream multiplies its fade and Volume in).
  void SetGain(TSoundManager& sound, float gain);
  void RestartIfEnabled(TSoundManager& sound, const TSettings& settings);

  int Kind() const { return kind_; }
  const duzaz::TString& Name() const { return name_; }
  float Volume() const { return volume_; }
  float FadeIn() const { return fadeIn_; }
  int Channel() const { return channel_; }
  uint32_t StartTime() const { return startTime_; }

  // Kind (i32), the name's narrow form and a NUL, Volume and FadeIn (f32), Channel (i32).
  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // Stops, then plays the stored name again with its volume and fade-in, centred. The
  // stored kind and channel are not taken: the object keeps those of its Setup.
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

 private:
  friend class TMusicComponent;
  struct Stored;
  static bool ReadStored(BoundedReader& reader, Stored& stored);
  void Apply(TSoundManager& sound, const TSettings& settings, const Stored& stored);

  int kind_ = kMusicKind;
  duzaz::TString name_;
  float volume_ = 1.0f;
  float fadeIn_ = 0.0f;
  int channel_ = -1;
  uint32_t startTime_ = 0;
};

// The music objects and the environment objects of the game. Every operation with an index
// outside the objects does nothing.
class TMusicComponent : public TSavableObject {
 public:
  // Replaces the objects: `musicCount` music objects on channels firstMusic onwards, then
  // `envCount` environment objects on channels firstEnv onwards.
  void Setup(TSoundManager& sound, int firstMusic, int musicCount, uint32_t musicRate,
             int musicChannels, int firstEnv, int envCount, uint32_t envRate, int envChannels,
             uint32_t levelRate);

  void PlayMusic(TSoundManager& sound, const TSettings& settings, int index, std::string_view name,
                 float volume, float pan, float fadeIn);
  void PlayEnv(TSoundManager& sound, const TSettings& settings, int index, std::string_view name,
               float volume, float pan);
  void FadeOutMusic(TSoundManager& sound, const TSettings& settings, int index, float seconds);
  void FadeOutEnv(TSoundManager& sound, const TSettings& settings, int index, float seconds);
  void FadeOutAll(TSoundManager& sound, const TSettings& settings, float seconds);
  void StopMusic(TSoundManager& sound, const TSettings& settings, int index);
  void StopEnv(TSoundManager& sound, const TSettings& settings, int index);
  void StopAll(TSoundManager& sound, const TSettings& settings);
  // The object of the index clamped into the objects; without objects, one that does
  // nothing.
  TMusicObject& MusicObject(int index);
  TMusicObject& EnvObject(int index);
  float MusicSeconds(const TSoundManager& sound, int index) const;
  // Once a tick: restarts or pauses a kind whose switch changed since `previous`, and
  // hands every object its gain from the volumes.
  void ApplySettings(TSoundManager& sound, const TSettings& settings, const TSettings& previous);

  int MusicCount() const { return static_cast<int>(music_.size()); }
  int EnvCount() const { return static_cast<int>(env_.size()); }

  // The music objects' dumps, then the environment objects', with no count between.
  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // The whole record is checked before any object changes: one object's dump that does not
  // fit refuses it all.
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;
  // The bytes a restore into `objects` objects takes from the start of `in`, read as it
  // reads them; nothing when it would refuse. Changes nothing.
  static std::optional<size_t> MeasureDump(std::span<const uint8_t> in, size_t objects);

 private:
  // Each object's stored fields in order and the bytes they took; nothing when one does
  // not fit.
  struct TParsedDump;
  static std::optional<TParsedDump> ParseDump(std::span<const uint8_t> in, size_t objects);
  static TMusicObject* At(std::vector<TMusicObject>& objects, int index);
  static TMusicObject& Clamped(std::vector<TMusicObject>& objects, TMusicObject& inert, int index);

  std::vector<TMusicObject> music_;
  std::vector<TMusicObject> env_;
  TMusicObject inert_;
};

// The game's one component.
extern TMusicComponent gMusicComponent;
