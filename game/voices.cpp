// Message voices on the two voice channels, the speakers' switches and the patch archives.
#include "game/voices.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <vector>

#include "foundation/archive.h"
#include "foundation/settings.h"
#include "game/interpreter.h"
#include "game/read_messages.h"
#include "sound/sound_manager.h"

// Finds, starts, fades and replays message voices, with the state of the current message and of
// the backlog line both held in gVoiceState. A new message has its speaker mask worked out from
// the voice name, then its file looked up in the patch archive before the plain one, and then
// opened as a stream. The archive and offset found are kept, so a replay opens the stream again
// without another search. Starting a voice fades the current channel first and then switches to
// the other one, so the order of those two calls matters.
TVoiceState gVoiceState;

namespace {

constexpr float kVoiceFadeSeconds = 0.3f;

std::vector<TVoiceCharacter>& Characters() {
  static std::vector<TVoiceCharacter> rows;
  return rows;
}

// Archives that could not be opened: the backlog viewer asks every tick.
std::set<std::string>& FailedArchives() {
  // Keys are lower-cased paths, so spellings that differ only in case share one entry. Only
  // ResetVoices empties the set.
  static std::set<std::string> archives;
  return archives;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7F
  // can be.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::optional<int32_t> FindWithoutPrompt(const std::string& archive, std::string_view entry) {
  const std::string key = Lowered(archive);
  if (FailedArchives().contains(key)) return std::nullopt;
  if (!OpenArchive(archive, false)) {
    FailedArchives().insert(key);
    return std::nullopt;
  }
  const auto location = FindArchiveEntry(archive, entry, false);
  // Offsets are kept as int32_t with -1 for not found, so a negative or larger one counts as
  // missing.
  if (!location || location->offset < 0 || location->offset > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(location->offset);
}

// The channel resolves the archive's program path itself, when it opens the file.
bool OpenVoice(TSoundManager& sound, int channel, const std::string& archive, int32_t offset) {
  return sound.OpenStream(channel, archive, static_cast<uint32_t>(offset), 1.0f, 0.0f, 0.0f, -2, -2,
                          -2);
}

}  // namespace

void SetVoiceCharacters(std::span<const TVoiceCharacter> rows) {
  // Rows past kVoiceCharacterRows are dropped. Only the pointers are copied, so the strings must
  // outlive the table.
  Characters().assign(rows.begin(), rows.begin() + std::min(rows.size(), kVoiceCharacterRows));
}

std::span<const TVoiceCharacter> VoiceCharacters() { return Characters(); }

void ResetVoices() {
  gVoiceState = TVoiceState{};
  Characters().clear();
  FailedArchives().clear();
}

int32_t NextVoiceStream() {
  // Changes the channel StopVoice acts on, so the old voice must be faded before this call.
  gVoiceState.Stream = gVoiceState.Stream == 0 ? 1 : 0;
  return gVoiceState.Stream;
}

int32_t CurrentVoiceStream() { return gVoiceState.Stream; }
void ResetVoiceStream() { gVoiceState.Stream = 0; }

bool IsSpeakerVoiceEnabled(const TSettings& settings, int32_t mask) {
  // Every bit of the mask must be on: a mask of 0 always passes, and -1 needs all 32 bits.
  return (settings.GetCVList() & mask) == mask;
}

int32_t CharacterMaskOf(const TSettings&, std::string_view, std::string_view name) {
  const std::string lowered = Lowered(name);
  int32_t mask = 0;
  for (const TVoiceCharacter& row : Characters()) {
    if (row.DisplayName == nullptr || row.Bit < 0 || row.Bit > 31) continue;
    const std::string_view key = row.Key != nullptr ? row.Key : "";
    // A row without a key matches only while no earlier row has, so it belongs after the keyed
    // ones. With rows "aoi" (bit 0) and "ren" (bit 1), a name holding "ren" gives mask 2, and one
    // holding both gives 3.
    const bool matches = key.empty() ? mask == 0 : lowered.find(key) != std::string::npos;
    if (matches) mask |= static_cast<int32_t>(uint32_t{1} << row.Bit);
  }
  return mask;
}

bool FindPatchedEntry(int32_t& offset, std::string& archive, std::string_view entry) {
  offset = -1;
  if (const size_t dot = archive.find('.'); dot != std::string::npos) {
    // "voice/voice.pk" becomes "!voice/voice.patch.pk".
    const std::string patch = "!" + archive.substr(0, dot) + ".patch" + archive.substr(dot);
    if (const auto found = FindWithoutPrompt(patch, entry)) {
      archive = patch;
      offset = *found;
      return true;
    }
  }
  if (const auto found = FindWithoutPrompt(archive, entry)) offset = *found;
  return offset != -1;
}

void StopVoice(TSoundManager& sound, bool keep) {
  if (keep) return;
  sound.FadeOutStream(gVoiceState.Stream, kVoiceFadeSeconds);
}

void PlayMessageVoice(TSoundManager& sound, const TSettings& settings, uint8_t* noWait,
                      std::string_view name) {
  TVoiceState& v = gVoiceState;
  gInterpreter.VoiceEndedTicks = 0;
  v.Archive = std::string(kVoiceArchive);
  v.Name = std::string(name);
  v.Mask = CharacterMaskOf(settings, v.Archive, v.Name);
  NormaliseArchiveName(v.Archive, v.Name, kVoiceExtension);
  v.LipSyncName.clear();
  v.MessageHasVoice = 0;
  // Leaves MessageHasVoice at 0, so a message passed while skipping cannot be replayed.
  if (IsSkipping(settings, noWait)) return;
  if (!FindPatchedEntry(v.Offset, v.Archive, v.Name)) return;
  v.MessageHasVoice = 1;
  // A speaker switched off: silent now, replayable once switched on.
  if (!IsSpeakerVoiceEnabled(settings, v.Mask)) return;
  StopVoice(sound, false);
  v.MessageHasVoice = OpenVoice(sound, NextVoiceStream(), v.Archive, v.Offset) ? 1 : 0;
  if (v.MessageHasVoice) v.LipSyncName = v.Name;
}

void ClearMessageVoice() {
  gVoiceState.LipSyncName.clear();
  gVoiceState.Mask = -1;
  gVoiceState.MessageHasVoice = 0;
}

void ReplayMessageVoice(TSoundManager& sound, const TSettings& settings) {
  TVoiceState& v = gVoiceState;
  v.LipSyncName.clear();
  if (settings.LogMode) {
    if (!v.BacklogReady) return;
    StopVoice(sound, false);
    // A failed open clears BacklogReady, and CanReplayMessageVoice then answers false for this
    // line.
    v.BacklogReady = OpenVoice(sound, NextVoiceStream(), v.BacklogArchive, v.BacklogOffset) ? 1 : 0;
    return;
  }
  if (!v.MessageHasVoice || !IsSpeakerVoiceEnabled(settings, v.Mask)) return;
  StopVoice(sound, false);
  v.MessageHasVoice = OpenVoice(sound, NextVoiceStream(), v.Archive, v.Offset) ? 1 : 0;
  if (v.MessageHasVoice) v.LipSyncName = v.Name;
}

bool CanReplayMessageVoice(const TSettings& settings) {
  if (settings.LogMode) return gVoiceState.BacklogReady != 0;
  return gVoiceState.MessageHasVoice != 0 && IsSpeakerVoiceEnabled(settings, gVoiceState.Mask);
}
