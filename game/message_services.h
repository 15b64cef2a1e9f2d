// What the message instructions and the text waits ask of the read messages, the voices,
// the push stack and the window: narrow calls that the read-set, voice and shell code
// install, with answers of their own until then (tests install fakes).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <vector>

class TOstrel;
class TSoundManager;
class TSavableObject;
struct TSettings;

// One parallel position of the scenario: its id and the dumps of the script system, the
// message windows, the music and the scene.
struct TZappingEntry {
  uint32_t Id = 0;
  std::vector<uint8_t> Script, Windows, Music, Scene;
};

struct TMessageServices {
  // The read-message set (sub-index 0 for a message itself).
  std::function<bool(uint32_t messageId)> isMessageRead;
  std::function<void(uint32_t messageId)> markMessageRead;
  // Starts the voice of the message now shown; `voiceName` is a name-table offset.
  std::function<void(TSoundManager& sound, TSettings& settings, uint8_t* noWait,
                     uint32_t voiceName)>
      playMessageVoice;
  // Whether skip mode passes the message now shown (true with SkipSpeed 0 sets noWait).
  std::function<bool(const TSettings& settings, uint8_t* noWait)> isSkipping;
  // Whether the speaker of the current voice is switched on in the voice list.
  std::function<bool(const TSettings& settings, int32_t voiceMask)> isSpeakerVoiceEnabled;
  // Whether the current voice channel still plays.
  std::function<bool(TSoundManager& sound)> isVoicePlaying;
  // The backlog viewer back at the newest line.
  std::function<void()> scrollBacklogToNewest;
  // Asks the window to close (the exit dialog asks the player first).
  std::function<void()> requestClose;
  // The push stack: one object's dump on top; the top restored into an object and taken
  // off (false, with the object untouched, when the stack is empty or the dump refused).
  std::function<void(const TSavableObject& object, int group, int index)> pushObject;
  std::function<bool(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                     TSavableObject& object, int group, int index)>
      restoreTop;
  // Saving and the rotating quick save (the automatic save before a zapping instruction).
  std::function<bool()> canSave;
  std::function<void(TOstrel& renderer)> quickSave;
  // The zapping entries replaced, and emptied.
  std::function<void(std::vector<TZappingEntry> entries)> setZapping;
  std::function<void()> clearZapping;
};

// Installs the given calls; an empty member keeps its own answer.
void SetMessageServices(TMessageServices services);
void ResetMessageServices();
const TMessageServices& MessageServices();
// The entries the answers of their own keep.
const std::vector<TZappingEntry>& KeptZappingEntries();

// The voice of the message now shown.
struct TMessageVoice {
  uint8_t HasVoice = 0;
  int32_t VoiceMask = -1;
  std::string LipSyncName;
  void Forget() { *this = TMessageVoice{}; }
};
extern TMessageVoice gMessageVoice;

// The answers used until others are installed: nothing read, no voice; skipping as the
// settings and the newest window say; the speaker on when the voice list holds every bit
// of the mask.
bool IsSkippingNow(const TSettings& settings, uint8_t* noWait);
bool SpeakerVoiceEnabled(const TSettings& settings, int32_t voiceMask);
