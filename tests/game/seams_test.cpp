// The cursor and voice seams: what the game asks goes to the installed hooks, and nothing
// happens without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "game/cursor_seam.h"
#include "game/voice_seam.h"

namespace {

TEST(CursorSeam, EveryRequestReachesTheHooksInOrder) {
  std::vector<std::string> shown;
  SetCursorHooks({[&] { shown.push_back("arrow"); },
                  [&](int kind) { shown.push_back("pointer " + std::to_string(kind)); }});
  SetArrowCursor();
  SetPointerCursor(2);
  SetPointerCursor(2);  // a repeat is passed on; the shell makes it cheap
  SetArrowCursor();
  EXPECT_EQ(shown, (std::vector<std::string>{"arrow", "pointer 2", "pointer 2", "arrow"}));
  ResetCursorHooks();
  SetArrowCursor();
  EXPECT_EQ(shown.size(), 4u);
}

TEST(VoiceSeam, WithoutQueriesThereIsNoVoiceAndNoBacklog) {
  ResetVoiceQueries();
  TSettings settings(false);
  TInputState input;
  EXPECT_FALSE(CanReplayVoice(settings, input));
  EXPECT_EQ(BacklogEntryCount(), 0);
}

TEST(VoiceSeam, InstalledQueriesAnswer) {
  int replays = 0;
  SetVoiceQueries(
      {[](TSettings&, const TInputState&) { return true; },
       [&](TOstrel&, TSoundManager&, TSettings&, uint8_t*, const TInputState&) { ++replays; },
       [] { return 7; }});
  TSettings settings(false);
  TInputState input;
  EXPECT_TRUE(CanReplayVoice(settings, input));
  EXPECT_EQ(BacklogEntryCount(), 7);
  ResetVoiceQueries();
  EXPECT_EQ(replays, 0);
}

}  // namespace
