// The message services and the game's own answers: the read-message set, the voices, the
// push stack of the save point code and the save files.
#include "game/message_services.h"

#include <string>
#include <utility>

#include "game/backlog_viewer.h"
#include "game/game_objects.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_point.h"
#include "game/voices.h"
#include "sound/sound_manager.h"

namespace {

// Keeps one table of std::function calls, built on first use, that forwards message questions and
// actions to the game's own functions. The table is a single static object changed in place, so a
// reference from MessageServices stays valid and shows later installs. SetMessageServices replaces
// members one by one, while ResetMessageServices assigns the whole default table again.
constexpr uint32_t kMessageSubIndex = 0;

// The voice named at the top module's name-table offset; a name the table does not hold
// gives a message without voice.
void PlayVoiceNamed(TSoundManager& sound, TSettings& settings, uint8_t* noWait,
                    uint32_t voiceName) {
  const auto name = Game().ScriptSystem.NameAt(voiceName);
  if (!name) return ClearMessageVoice();
  PlayMessageVoice(sound, settings, noWait, *name);
}

// The cast does no range check. Push and restore both build the owner here, so an object must be
// restored with the group and index it was pushed with.
TPushOwner OwnerOf(int group, int index) { return {static_cast<TPushGroup>(group), index}; }

TMessageServices Defaults() {
  TMessageServices s;
  s.isMessageRead = [](uint32_t id) { return IsMessageRead(id, kMessageSubIndex); };
  s.markMessageRead = [](uint32_t id) { MarkMessageRead(id, kMessageSubIndex); };
  s.playMessageVoice = PlayVoiceNamed;
  s.isSkipping = IsSkipping;
  s.isSpeakerVoiceEnabled = IsSpeakerVoiceEnabled;
  s.isVoicePlaying = [](TSoundManager& sound) {
    return sound.IsStreamActive(CurrentVoiceStream());
  };
  s.scrollBacklogToNewest = ScrollBacklogToNewest;
  s.pushObject = [](const TSavableObject& object, int group, int index) {
    gPushStack.Push(object, OwnerOf(group, index));
  };
  s.restoreTop = [](TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                    TSavableObject& object, int group, int index) {
    return gPushStack.RestoreTop(&renderer, &sound, &settings, object, OwnerOf(group, index));
  };
  s.canSave = CanSave;
  s.quickSave = [](TOstrel& renderer) { QuickSave(renderer); };
  return s;
}

TMessageServices& Installed() {
  static TMessageServices services = Defaults();
  return services;
}

// Calling an empty std::function throws bad_function_call, so an empty member is passed over and
// the installed call stays usable.
template <class F>
void Take(F& into, F& from) {
  if (from) into = std::move(from);
}

}  // namespace

// Each member needs its own Take line: one added to TMessageServices without a line here would be
// dropped silently, and the call installed before would go on answering.
void SetMessageServices(TMessageServices s) {
  TMessageServices& in = Installed();
  Take(in.isMessageRead, s.isMessageRead);
  Take(in.markMessageRead, s.markMessageRead);
  Take(in.playMessageVoice, s.playMessageVoice);
  Take(in.isSkipping, s.isSkipping);
  Take(in.isSpeakerVoiceEnabled, s.isSpeakerVoiceEnabled);
  Take(in.isVoicePlaying, s.isVoicePlaying);
  Take(in.scrollBacklogToNewest, s.scrollBacklogToNewest);
  Take(in.pushObject, s.pushObject);
  Take(in.restoreTop, s.restoreTop);
  Take(in.canSave, s.canSave);
  Take(in.quickSave, s.quickSave);
}

void ResetMessageServices() { Installed() = Defaults(); }

const TMessageServices& MessageServices() { return Installed(); }
