/*
 * Checks that Reset returns the global script state to its start values, and that gTickCount is
 * the same object as the TickCount member, not a copy.
 */
#include "script/game_state.h"

#include <gtest/gtest.h>

namespace {

TEST(GameState, ResetGivesTheValuesOfAFreshProcess) {
  gTickCount = 77;
  gGameState.ForcedAuto = 1;
  gGameState.PendingLinkTarget = 12;
  gGameState.PendingLinkIndex = 3;
  gGameState.LayoutMaxLines = 3;
  EXPECT_TRUE(IsForcedAuto());
  gGameState.Reset();
  EXPECT_FALSE(IsForcedAuto());
  EXPECT_EQ(gGameState.TickCount, 0);
  EXPECT_EQ(&gTickCount, &gGameState.TickCount);
  EXPECT_EQ(gGameState.PendingLinkTarget, -1);  // no link, not link 0
  EXPECT_EQ(gGameState.PendingLinkIndex, -1);
  EXPECT_EQ(gGameState.LayoutMaxLines, 0);
}

}  // namespace
