// The unlock state of the title screen's extras as the scene and sound instructions reach
// it: CG and music marks, and the all-or-nothing switches. The extras screens install the
// real calls; until then marks go nowhere and nothing counts as unlocked.
#pragma once

#include <functional>
#include <string_view>

struct TExtrasCalls {
  // The CG bank's bit of every CG of that picture name.
  std::function<void(std::string_view picture)> markCgSeen;
  // The music bank's bit of that piece.
  std::function<void(std::string_view music)> markMusicHeard;
  // Every CG, scene and music bit set.
  std::function<bool()> areAllExtrasUnlocked;
  // Every CG, scene, music and movie bit set, or cleared.
  std::function<void()> unlockAllExtras;
  std::function<void()> lockAllExtras;
};

// Installs the given calls; an empty member keeps its own answer.
void SetExtrasCalls(TExtrasCalls calls);
void ResetExtrasCalls();

void MarkCgSeen(std::string_view picture);
void MarkMusicHeard(std::string_view music);
bool AreAllExtrasUnlocked();
void UnlockAllExtras();
void LockAllExtras();
