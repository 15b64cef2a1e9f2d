// The voice of the message now shown: which voice file it has, whether it plays, which of
// the two voice channels it uses and whose voice it is; and the voice of the backlog line
// chosen in the backlog viewer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class TOstrel;
class TSoundManager;
struct TSettings;
struct TInputState;

inline constexpr std::string_view kVoiceArchive = "voice/voice.pk";
inline constexpr std::string_view kVoiceExtension = "px";

// One row of the game's voiced-character table: a row without a display name is skipped; a
// row without a key stands for voices that name no one.
struct TVoiceCharacter {
  const char* DisplayName = nullptr;
  const char* Key = nullptr;  // a lower-case ASCII word
  int Bit = 0;
};
inline constexpr size_t kVoiceCharacterRows = 3;
// The table is the game's content (game/voice_characters.h); the game data load (or a test)
// installs it. Empty: no characters.
void SetVoiceCharacters(std::span<const TVoiceCharacter> rows);
// The installed rows, as the voice menu lists them.
std::span<const TVoiceCharacter> VoiceCharacters();

// Main thread only.
struct TVoiceState {
  std::string Archive;  // "voice/voice.pk" or its patch archive
  std::string Name;     // entry name, extension "px"
  int32_t Offset = 0;
  int32_t Mask = -1;  // -1: the message has no voice
  uint8_t MessageHasVoice = 0;
  std::string LipSyncName;  // the voice playing, for lip sync; empty = none
  int32_t Stream = 0;       // voice channel used last: 0 or 1
  std::string BacklogArchive;
  int32_t BacklogOffset = 0;
  uint8_t BacklogReady = 0;
};
extern TVoiceState gVoiceState;

// Voice state, character table and the remembered archives back to their start.
void ResetVoices();

// The voiced message instruction: finds and starts the message's voice (see the game's
// rules: not while skipping, not when missing, silent for a speaker switched off).
void PlayMessageVoice(TSoundManager& sound, const TSettings& settings, uint8_t* noWait,
                      std::string_view name);
// A message without a voice.
void ClearMessageVoice();
// Unless keep is set, the current voice fades out over 0.3 seconds.
void StopVoice(TSoundManager& sound, bool keep);
// The voice of the backlog line (LogMode on) or of the message, again.
void ReplayMessageVoice(TSoundManager& sound, const TSettings& settings);
bool CanReplayMessageVoice(const TSettings& settings);

int32_t NextVoiceStream();
int32_t CurrentVoiceStream();
// Once, when the game data loads: the first voice then plays on channel 1.
void ResetVoiceStream();

bool IsSpeakerVoiceEnabled(const TSettings& settings, int32_t mask);
int32_t CharacterMaskOf(const TSettings& settings, std::string_view archive, std::string_view name);
// The entry in the archive's patch archive ("!" + the path before its first "." + ".patch"
// + the rest), else in the archive itself, without the file-error prompt; the archive
// becomes the one that holds it. An archive that failed to open is not tried again.
bool FindPatchedEntry(int32_t& offset, std::string& archive, std::string_view entry);
