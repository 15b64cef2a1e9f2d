// The message services and the answers they give until the read-set, voice and shell code
// install theirs.
#include "game/message_services.h"

#include <utility>
#include <vector>

#include "foundation/savable.h"
#include "foundation/settings.h"
#include "game/backlog_viewer.h"
#include "game/framed_text.h"

TMessageVoice gMessageVoice;

namespace {

// Dumps pushed in this run, each remembering whose it is.
struct TPushedDump {
  int Group = 0;
  int Index = 0;
  std::vector<uint8_t> Bytes;
};

std::vector<TPushedDump>& PushedDumps() {
  static std::vector<TPushedDump> stack;
  return stack;
}

void PushDump(const TSavableObject& object, int group, int index) {
  TPushedDump entry{group, index, std::vector<uint8_t>(object.DumpSize())};
  entry.Bytes.resize(object.Dump(entry.Bytes));
  PushedDumps().push_back(std::move(entry));
}

// A top that belongs to another object stays; a refused dump is taken off all the same,
// so that one pop undoes one push.
bool RestoreTopDump(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                    TSavableObject& object, int group, int index) {
  auto& stack = PushedDumps();
  if (stack.empty() || stack.back().Group != group || stack.back().Index != index) return false;
  const std::vector<uint8_t> bytes = std::move(stack.back().Bytes);
  stack.pop_back();
  return object.Restore(&renderer, &sound, &settings, bytes) != 0;
}

std::vector<TZappingEntry>& ZappingEntries() {
  static std::vector<TZappingEntry> entries;
  return entries;
}

TMessageServices Defaults() {
  TMessageServices s;
  s.isMessageRead = [](uint32_t) { return false; };
  s.markMessageRead = [](uint32_t) {};
  s.playMessageVoice = [](TSoundManager&, TSettings&, uint8_t*, uint32_t) {
    gMessageVoice.Forget();
  };
  s.isSkipping = IsSkippingNow;
  s.isSpeakerVoiceEnabled = SpeakerVoiceEnabled;
  s.isVoicePlaying = [](TSoundManager&) { return false; };
  s.scrollBacklogToNewest = ScrollBacklogToNewest;
  s.requestClose = [] {};
  s.pushObject = PushDump;
  s.restoreTop = RestoreTopDump;
  s.canSave = [] { return false; };
  s.quickSave = [](TOstrel&) {};
  s.setZapping = [](std::vector<TZappingEntry> entries) { ZappingEntries() = std::move(entries); };
  s.clearZapping = [] { ZappingEntries().clear(); };
  return s;
}

TMessageServices& Installed() {
  static TMessageServices services = Defaults();
  return services;
}

template <class F>
void Take(F& into, F& from) {
  if (from) into = std::move(from);
}

}  // namespace

void SetMessageServices(TMessageServices s) {
  TMessageServices& in = Installed();
  Take(in.isMessageRead, s.isMessageRead);
  Take(in.markMessageRead, s.markMessageRead);
  Take(in.playMessageVoice, s.playMessageVoice);
  Take(in.isSkipping, s.isSkipping);
  Take(in.isSpeakerVoiceEnabled, s.isSpeakerVoiceEnabled);
  Take(in.isVoicePlaying, s.isVoicePlaying);
  Take(in.scrollBacklogToNewest, s.scrollBacklogToNewest);
  Take(in.requestClose, s.requestClose);
  Take(in.pushObject, s.pushObject);
  Take(in.restoreTop, s.restoreTop);
  Take(in.canSave, s.canSave);
  Take(in.quickSave, s.quickSave);
  Take(in.setZapping, s.setZapping);
  Take(in.clearZapping, s.clearZapping);
}

void ResetMessageServices() {
  Installed() = Defaults();
  PushedDumps().clear();
  ZappingEntries().clear();
  gMessageVoice.Forget();
}

const TMessageServices& MessageServices() { return Installed(); }

const std::vector<TZappingEntry>& KeptZappingEntries() { return ZappingEntries(); }

bool IsSkippingNow(const TSettings& settings, uint8_t* noWait) {
  if (!settings.Skip) return false;
  if (settings.SkipMode == 0) {
    const TFramedText* newest = gAllText.At(0);
    if (newest != nullptr && !newest->AlreadyRead) return false;
  }
  if (settings.SkipSpeed == 0 && noWait != nullptr) *noWait = 1;
  return true;
}

bool SpeakerVoiceEnabled(const TSettings& settings, int32_t voiceMask) {
  return (settings.CVList & voiceMask) == voiceMask;
}
