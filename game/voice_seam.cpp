// The voice and backlog questions of the message windows, answered by what is installed.
#include "game/voice_seam.h"

#include <utility>

namespace {

TVoiceQueries& Queries() {
  static TVoiceQueries queries;
  return queries;
}

}  // namespace

void SetVoiceQueries(TVoiceQueries queries) { Queries() = std::move(queries); }
void ResetVoiceQueries() { Queries() = TVoiceQueries{}; }

bool CanReplayVoice(TSettings& settings, const TInputState& input) {
  return Queries().canReplayVoice && Queries().canReplayVoice(settings, input);
}

void ReplayVoice(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                 uint8_t* savesChanged, const TInputState& input) {
  if (Queries().replayVoice) Queries().replayVoice(renderer, sound, settings, savesChanged, input);
}

int32_t BacklogEntryCount() {
  return Queries().backlogEntryCount ? Queries().backlogEntryCount() : 0;
}
