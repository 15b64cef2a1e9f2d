// The extras' unlock calls with their answers until the extras screens install theirs.
#include "game/extras_seam.h"

#include <utility>

namespace {

// Routes the unlock calls through one function-local static set that starts with do-nothing
// answers, so the forwarding functions can call each member without testing it. SetExtrasCalls
// replaces just the members it is given, and ResetExtrasCalls brings all the defaults back.
TExtrasCalls DefaultCalls() {
  TExtrasCalls calls;
  calls.markCgSeen = [](std::string_view) {};
  calls.markMusicHeard = [](std::string_view) {};
  calls.areAllExtrasUnlocked = [] { return false; };
  calls.unlockAllExtras = [] {};
  calls.lockAllExtras = [] {};
  return calls;
}

TExtrasCalls& Calls() {
  static TExtrasCalls calls = DefaultCalls();
  return calls;
}

template <class F>
void Keep(F& into, F& from) {
  // Skipping an empty function keeps the member callable; calling an empty std::function throws
  // std::bad_function_call.
  if (from) into = std::move(from);
}

}  // namespace

void SetExtrasCalls(TExtrasCalls calls) {
  TExtrasCalls& installed = Calls();
  Keep(installed.markCgSeen, calls.markCgSeen);
  Keep(installed.markMusicHeard, calls.markMusicHeard);
  Keep(installed.areAllExtrasUnlocked, calls.areAllExtrasUnlocked);
  Keep(installed.unlockAllExtras, calls.unlockAllExtras);
  Keep(installed.lockAllExtras, calls.lockAllExtras);
}

void ResetExtrasCalls() { Calls() = DefaultCalls(); }

void MarkCgSeen(std::string_view picture) { Calls().markCgSeen(picture); }
void MarkMusicHeard(std::string_view music) { Calls().markMusicHeard(music); }
bool AreAllExtrasUnlocked() { return Calls().areAllExtrasUnlocked(); }
void UnlockAllExtras() { Calls().unlockAllExtras(); }
void LockAllExtras() { Calls().lockAllExtras(); }
