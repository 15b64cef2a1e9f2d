// The installed game host, and what the game does with nothing above it.
#include "game/game_host.h"

#include "game/message_window.h"

namespace {

TGameHost& NoHost() {
  static TGameHost host;
  return host;
}

TGameHost*& Installed() {
  static TGameHost* host = &NoHost();
  return host;
}

}  // namespace

void TGameHost::PollSaveLoadRequests(TOstrel&, TSoundManager&, TSettings&) {
  GetFrameButtons().ResetIfStale();
}

void InstallGameHost(TGameHost& host) { Installed() = &host; }
void ResetGameHost() { Installed() = &NoHost(); }
TGameHost& GameHost() { return *Installed(); }
