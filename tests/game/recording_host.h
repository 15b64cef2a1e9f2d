// Game hosts for tests: one that records the cursors the game asks for, and the scope in
// which a host is installed.
#pragma once

#include <string>
#include <vector>

#include "game/game_host.h"

namespace game_test {

// Installs the host for its own lifetime; the game has no host again after it.
class InstalledHost {
 public:
  explicit InstalledHost(TGameHost& host) { InstallGameHost(host); }
  ~InstalledHost() { ResetGameHost(); }
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;
};

// "arrow" and "pointer <kind>", in the order asked.
struct CursorRecordingHost : TGameHost {
  explicit CursorRecordingHost(std::vector<std::string>& shown) : shown(shown) {}
  void SetArrowCursor() override { shown.push_back("arrow"); }
  void SetPointerCursor(int kind) override { shown.push_back("pointer " + std::to_string(kind)); }
  std::vector<std::string>& shown;
};

}  // namespace game_test
