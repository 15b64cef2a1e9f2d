// A game saved in play and loaded: the save holds the state before the message shown, so
// after the load the program counter stands on that message instruction and the message
// shows again.
#include <gtest/gtest.h>

#include "game/framed_text.h"
#include "game/save_files.h"
#include "game/script_run_fixture.h"

namespace {

using game_test::ScriptRunFixture;

constexpr char kTwoMessages[] = R"(
  Message id=1 text="一"
  Message id=2 text="二二"
stop:
  Jump target=stop
)";

struct SavedPlay : ::testing::Test, ScriptRunFixture {
  size_t NewestLength() const {
    return gAllText.At(0) != nullptr ? gAllText.At(0)->RawCells().size() : 0;
  }
  void Click() {
    input.ClickButton(ButtonLeft, SourceMouse);
    Tick();
    input.BeginFrame();
  }
};

TEST_F(SavedPlay, ALoadStandsOnTheMessageInstructionAndShowsItAgain) {
  ASSERT_TRUE(StartScript(kTwoMessages));
  Tick();
  // Past the first message: the second message's instruction.
  const int32_t second = objects.ScriptSystem.Top()->Pc();
  Click();
  Tick();
  ASSERT_EQ(NewestLength(), 2u);
  ASSERT_TRUE(CanSave());
  ASSERT_TRUE(SaveGame(renderer, 0, 0, false));

  ASSERT_TRUE(StartScript(kTwoMessages));
  Tick();
  ASSERT_EQ(NewestLength(), 1u);
  ASSERT_TRUE(LoadGame(renderer, sound, settings, 0));
  EXPECT_EQ(objects.ScriptSystem.Top()->Pc(), second);
  Tick();
  EXPECT_EQ(NewestLength(), 2u);
  EXPECT_EQ(gAllText.Count(), 1);
}

}  // namespace
