/*
 * Pins the conversions from gain, decibels and pan to whole hundredths with fixed tables,
 * including values out of range and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sound/volume.h"

namespace {

// The curve is 4000 * log10(gain): 0.5 gives -1204 and 0.1 gives -4000. 1e-6 would give -24000 and
// is clamped; zero, negative and NaN gains are silence.
TEST(Volume, LinearGainTable) {
  const struct {
    float gain;
    int32_t want;
  } cases[] = {{1.0f, 0},       {2.0f, 0},       {0.5f, -1204},
               {0.25f, -2408},  {0.0f, -10000},  {-0.5f, -10000},
               {-2.0f, -10000}, {1e-6f, -10000}, {std::numeric_limits<float>::quiet_NaN(), -10000}};
  for (const auto& c : cases) {
    EXPECT_EQ(sound::LinearVolumeToHundredths(c.gain), c.want) << c.gain;
  }
  EXPECT_EQ(sound::LinearVolumeToHundredths(0.1f), -4000);
}

TEST(Volume, DecibelsAreTruncatedAndClamped) {
  // -1204.12 is cut towards zero; rounding down would give -1205.
  EXPECT_EQ(sound::DecibelsToHundredths(-12.0412f), -1204);
  EXPECT_EQ(sound::DecibelsToHundredths(3.0f), 0);
  EXPECT_EQ(sound::DecibelsToHundredths(-2000.0f), -10000);
  EXPECT_EQ(sound::DecibelsToHundredths(std::numeric_limits<float>::quiet_NaN()), -10000);
}

// Between the ends the pan is not linear: 0.5 gives 602, which is 2000 * log10(2), not 5000.
TEST(Volume, StreamPanTable) {
  const struct {
    float pan;
    int32_t want;
  } cases[] = {{0.0f, 0},       {0.5f, 602},   {-0.5f, -602},  {1.0f, 10000},
               {-1.0f, -10000}, {2.0f, 10000}, {-3.0f, -10000}};
  for (const auto& c : cases) {
    EXPECT_EQ(sound::StreamPanToHundredths(c.pan), c.want) << c.pan;
  }
}

TEST(Volume, BankPanIsTenThousandTimesThePan) {
  EXPECT_EQ(sound::BankPanToHundredths(0.0f), 0);
  EXPECT_EQ(sound::BankPanToHundredths(-1.0f), -10000);
  EXPECT_EQ(sound::BankPanToHundredths(1.0f), 10000);
  EXPECT_EQ(sound::BankPanToHundredths(0.25f), 2500);
}

}  // namespace
