// The voice and backlog questions of the message windows: the voices and the backlog answer
// them, unless a test installs its own answers.
#include "game/voice_seam.h"

#include <utility>

#include "game/read_messages.h"
#include "game/voices.h"

namespace {

TVoiceQueries& Queries() {
  static TVoiceQueries queries;
  return queries;
}

}  // namespace

void SetVoiceQueries(TVoiceQueries queries) { Queries() = std::move(queries); }
void ResetVoiceQueries() { Queries() = TVoiceQueries{}; }

bool CanReplayVoice(TSettings& settings, const TInputState& input) {
  if (Queries().canReplayVoice) return Queries().canReplayVoice(settings, input);
  return CanReplayMessageVoice(settings);
}

void ReplayVoice(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                 uint8_t* savesChanged, const TInputState& input) {
  if (Queries().replayVoice) {
    Queries().replayVoice(renderer, sound, settings, savesChanged, input);
  } else {
    ReplayMessageVoice(sound, settings);
  }
}

int32_t BacklogEntryCount() {
  return Queries().backlogEntryCount ? Queries().backlogEntryCount() : gBacklog.Count();
}
