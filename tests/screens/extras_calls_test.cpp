// The installed unlock calls reach the banks of the game's variable area, taken at each use.
#include <gtest/gtest.h>

#include "game/game_objects.h"
#include "screens/extras.h"
#include "screens/screens_host.h"

namespace {

// Sends marks and switches through the installed game host and reads the results from the float
// banks of a live TGameObjects. The fixture installs the host before a test and resets it
// afterwards, while the tests make their own objects, so a call must find the one alive at that
// moment.
struct ExtrasCalls : ::testing::Test {
  ExtrasCalls() { InstallGameHost(host); }
  ~ExtrasCalls() override { ResetGameHost(); }
  TScreensHost host;
};

TEST_F(ExtrasCalls, MarksAndSwitchesReachTheGameBanks) {
  TGameObjects objects;
  const auto floats = objects.Variables.Floats();
  GameHost().MarkCgSeen("bg/CG04-03.sg");
  EXPECT_EQ(floats[512 + 4], 4.0f);
  GameHost().MarkMusicHeard("sound/BGM05.px");
  EXPECT_EQ(floats[1024 + 5], 1.0f);
  EXPECT_FALSE(GameHost().AreAllExtrasUnlocked());
  GameHost().UnlockAllExtras();
  // The last group has 20 pictures, so its full word is 2^20 - 1 = 1048575.
  EXPECT_EQ(floats[512 + 24], 1048575.0f);
  EXPECT_EQ(floats[768 + 17], 1.0f);
  EXPECT_TRUE(GameHost().AreAllExtrasUnlocked());
  GameHost().LockAllExtras();
  EXPECT_FALSE(GameHost().AreAllExtrasUnlocked());
  EXPECT_EQ(floats[512 + 4], 0.0f);
}

TEST_F(ExtrasCalls, ANewVariableAreaIsTheOneMarked) {
  {
    TGameObjects first;
    GameHost().MarkCgSeen("CG01-01");
    EXPECT_EQ(first.Variables.Floats()[512], 1.0f);
  }
  TGameObjects second;
  EXPECT_EQ(second.Variables.Floats()[512], 0.0f);
  GameHost().MarkCgSeen("CG01-02");
  EXPECT_EQ(second.Variables.Floats()[512], 2.0f);
}

}  // namespace
