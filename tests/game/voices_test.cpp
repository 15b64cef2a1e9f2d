/*
 * Checks how a voice name becomes a bit mask of characters and how CVList gates that mask. The
 * table set through SetVoiceCharacters outlives a test, so the fixture resets it on both sides.
 */
#include "game/voices.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/settings.h"

namespace {

constexpr TVoiceCharacter kCharacters[] = {{"Mio", "mio", 0}, {"Ken", "ken", 1}, {nullptr, "", 2}};

class VoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVoices();
    settings.CVList = 0x3;
  }
  void TearDown() override { ResetVoices(); }

  TSettings settings{false};
};

TEST_F(VoicesTest, CharacterMasksComeFromTheKeysInTheName) {
  struct Case {
    std::vector<TVoiceCharacter> rows;
    const char* name;
    int32_t mask;
  };
  // Row order matters for an empty key: placed before "mio" it adds bit 1 and the match then adds
  // bit 0, giving 3; placed after, it adds nothing, giving 1.
  const Case cases[] = {
      {{kCharacters, kCharacters + 3}, "a_MIO01", 1},
      {{kCharacters, kCharacters + 3}, "mio_mio", 1},  // twice: one bit
      {{kCharacters, kCharacters + 3}, "ken_mio", 3},
      {{kCharacters, kCharacters + 3}, "x01", 0},  // the empty key's row has no name
      {{{"A", "mio", 0}, {"B", "", 1}}, "x01", 2},
      {{{"A", "mio", 0}, {"B", "", 1}}, "mio", 1},  // the empty key only while nothing matched
      {{{"B", "", 1}, {"A", "mio", 0}}, "mio", 3},
      {{}, "mio", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetVoiceCharacters(c.rows);
    EXPECT_EQ(CharacterMaskOf(settings, kVoiceArchive, c.name), c.mask);
  }
  EXPECT_TRUE(IsSpeakerVoiceEnabled(settings, 0));
  EXPECT_TRUE(IsSpeakerVoiceEnabled(settings, 3));
  // With bit 1 gone from CVList, 3 fails: one enabled character of two is not enough.
  settings.CVList = 1;
  EXPECT_FALSE(IsSpeakerVoiceEnabled(settings, 3));
}

}  // namespace
