// What the message windows ask of the read messages, backlog and voices: whether the voice
// of the message (or of the backlog entry shown) can play again, playing it, and how many
// entries the backlog holds. The voice and backlog code installs the answers.
#pragma once

#include <cstdint>
#include <functional>

class TOstrel;
class TSoundManager;
struct TSettings;
struct TInputState;

struct TVoiceQueries {
  std::function<bool(TSettings& settings, const TInputState& input)> canReplayVoice;
  std::function<void(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                     uint8_t* savesChanged, const TInputState& input)>
      replayVoice;
  std::function<int32_t()> backlogEntryCount;
};

// Installed queries replace the answers of the voices and the backlog (tests); empty ones
// (the default) leave them to those.
void SetVoiceQueries(TVoiceQueries queries);
void ResetVoiceQueries();

bool CanReplayVoice(TSettings& settings, const TInputState& input);
void ReplayVoice(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                 uint8_t* savesChanged, const TInputState& input);
int32_t BacklogEntryCount();
