// What the message instructions and the text waits ask of the read messages, the voices,
// the push stack and the saves: narrow calls answered by the read-set, voice, save-point
// and save-file code unless a test installs its own.
#pragma once

#include <cstdint>
#include <functional>

class TOstrel;
class TSoundManager;
class TSavableObject;
struct TSettings;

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
  // The push stack: one object's dump on top, owned by (group, index); the top restored
  // into an object and taken off (false, with the object untouched, when the stack is
  // empty, the top belongs to another object or the dump is refused).
  std::function<void(const TSavableObject& object, int group, int index)> pushObject;
  std::function<bool(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                     TSavableObject& object, int group, int index)>
      restoreTop;
  // Saving and the rotating quick save (the automatic save before a zapping instruction).
  std::function<bool()> canSave;
  std::function<void(TOstrel& renderer)> quickSave;
};

// Installs the given calls; an empty member keeps the one installed before.
void SetMessageServices(TMessageServices services);
// Back to the game's own answers.
void ResetMessageServices();
const TMessageServices& MessageServices();
