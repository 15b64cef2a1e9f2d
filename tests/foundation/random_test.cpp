#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "foundation/random.h"

namespace {

// Every test starts the generator at a known state and leaves it as it found it.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = gRandomState; }
  void TearDown() override { gRandomState = saved_; }

  // Puts the generator one step before `target`, so that the next draw sees it.
  static void ArrangeNextState(uint32_t target) {
    uint32_t inverse = kRandomMultiplier;  // Newton's iteration for the inverse mod 2^32
    for (int i = 0; i < 5; ++i) {
      inverse *= 2u - kRandomMultiplier * inverse;
    }
    gRandomState = (target + kRandomAddend) * inverse;
  }

 private:
  uint32_t saved_ = 0;
};

TEST_F(RandomTest, StepIsStateTimesMultiplierMinusAddend) {
  struct Case {
    uint32_t from, to;
  };
  // Worked by hand: 0 * m - a = 2^32 - 0x3C6EF35F; 1 * m - a = 0x19660D + 0xC3910CA1.
  for (const Case& c : {Case{0, 0xC3910CA1u}, Case{1, 0xC3AA72AEu}}) {
    gRandomState = c.from;
    EXPECT_EQ(NextRandom(), c.to);
    EXPECT_EQ(gRandomState, c.to);
  }
  gRandomState = 0;
  StepRandom();
  EXPECT_EQ(gRandomState, 0xC3910CA1u);
}

TEST_F(RandomTest, DrawsStayBelowTheBound) {
  struct Case {
    int32_t n;
    uint32_t state;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {1, 0xFFFFFFFFu, 0},
      {1, 0x80000000u, 0},
      {2, 0, 0},
      {2, 0x7FFFFFFFu, 0},
      {2, 0x80000000u, 1},
      {2, 0xFFFFFFFFu, 1},
      {3, 0x55555555u, 0},
      {3, 0x55555556u, 1},
      {3, 0xFFFFFFFFu, 2},
      {50, 0x80000000u, 25},
      {50, 0xFFFFFFFFu, 49},
      {INT32_MAX, 0, 0},
      {INT32_MAX, 0xFFFFFFFFu, INT32_MAX - 1},
  };
  for (const Case& c : cases) {
    ArrangeNextState(c.state);
    EXPECT_EQ(Random(c.n), c.expected) << "n " << c.n << " state " << c.state;
  }
  gRandomState = kRandomStartState;
  for (int32_t n : {1, 2, 3, 50, INT32_MAX}) {
    for (int i = 0; i < 2000; ++i) {
      const int32_t r = Random(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
    }
  }
}

// The script's bound is unsigned: past 2^31 it still gives 0 to n - 1.
TEST_F(RandomTest, AnUnsignedBoundReachesPastTheSignedRange) {
  struct Case {
    uint32_t n;
    uint32_t state;
    uint32_t expected;
  };
  // Worked by hand: (n x state) / 2^32; (2^32 - 1) x s / 2^32 = s - 1 for s > 0.
  const Case cases[] = {
      {0, 0xFFFFFFFFu, 0},
      {1, 0xFFFFFFFFu, 0},
      {50, 0xFFFFFFFFu, 49},
      {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu},
      {0x80000000u, 0x00000003u, 1},
      {0x80000001u, 0xFFFFFFFFu, 0x80000000u},
      {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu},
      {0xFFFFFFFFu, 1, 0},
  };
  for (const Case& c : cases) {
    ArrangeNextState(c.state);
    EXPECT_EQ(RandomBelow(c.n), c.expected) << "n " << c.n << " state " << c.state;
    EXPECT_EQ(gRandomState, c.state);
  }
}

TEST_F(RandomTest, NonPositiveBoundGivesZeroAndStillSteps) {
  for (int32_t n : {0, -1, -50, INT32_MIN}) {
    gRandomState = 0;
    EXPECT_EQ(Random(n), 0) << n;
    EXPECT_EQ(gRandomState, 0xC3910CA1u) << n;
  }
}

TEST_F(RandomTest, SameStepsFromTheSameStateGiveTheSameNumbers) {
  const auto draw = [] {
    gRandomState = kRandomStartState;
    std::vector<int64_t> numbers;
    for (int i = 0; i < 100; ++i) {
      numbers.push_back(i % 2 ? int64_t{Random(1000)} : int64_t{NextRandom()});
    }
    return numbers;
  };
  const std::vector<int64_t> first = draw();
  EXPECT_EQ(draw(), first);
}

}  // namespace
