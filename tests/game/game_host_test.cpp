// The game's host: what the game asks goes to the installed host, and with none installed
// the game runs alone (no screen, no extras, no movie, no cursor, no window).
#include "game/game_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/recording_host.h"

namespace {

TEST(GameHost, EveryCursorRequestReachesTheHostInOrder) {
  std::vector<std::string> shown;
  game_test::CursorRecordingHost host{shown};
  {
    const game_test::InstalledHost installed{host};
    GameHost().SetArrowCursor();
    GameHost().SetPointerCursor(2);
    GameHost().SetPointerCursor(2);  // a repeat is passed on; the shell makes it cheap
    GameHost().SetArrowCursor();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"arrow", "pointer 2", "pointer 2", "arrow"}));
  GameHost().SetArrowCursor();
  EXPECT_EQ(shown.size(), 4u);
}

TEST(GameHost, WithNothingInstalledTheGameRunsAlone) {
  ResetGameHost();
  TGameHost& host = GameHost();
  EXPECT_FALSE(host.IsSystemScreenOpen());
  EXPECT_FALSE(host.AreAllExtrasUnlocked());
  EXPECT_FALSE(host.IsMoviePlaying());
}

}  // namespace
