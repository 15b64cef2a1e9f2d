#include "sound/level_meter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/headless/virtual_clock.h"

namespace {

TEST(LevelMeter, WindowsOfAStreamSegment) {
  TLevelMeter meter;
  meter.Setup(1, 44100, 30, 57344);  // a mono segment of 0x1C000 bytes
  EXPECT_EQ(meter.Window(), 1470);
  EXPECT_EQ(meter.Count(), 40);
  EXPECT_EQ(57344 - 39 * meter.Window(), 14);  // the last window's frames

  meter.Setup(2, 1000, 2000, 3);  // a level rate above the sample rate
  EXPECT_EQ(meter.Window(), 1);
  EXPECT_EQ(meter.Count(), 3);
}

// A stereo segment of 10 frames in windows of 4 (4 ms each at 1000 Hz):
// left 0.5 | 0 | the two last frames at full scale; right a steady 0.25 with one window of
// alternating signs.
class StereoMeter : public testing::Test {
 protected:
  void SetUp() override {
    meter_.Setup(2, 1000, 250, 10);
    std::vector<int16_t> samples;
    const int16_t left[10] = {16384, -16384, 16384, -16384, 0, 0, 0, 0, -32768, -32768};
    const int16_t right[10] = {8192, 8192, 8192, 8192, 8192, -8192, 8192, -8192, 8192, 8192};
    for (int f = 0; f < 10; ++f) {
      samples.push_back(left[f]);
      samples.push_back(right[f]);
    }
    meter_.Measure(samples);
  }

  TLevelMeter meter_;
};

TEST_F(StereoMeter, MeasuresTheRootMeanSquareOfEachWindowAndChannel) {
  ASSERT_EQ(meter_.Count(), 3);
  const float want[3][2] = {{0.5f, 0.25f}, {0.0f, 0.25f}, {1.0f, 0.25f}};
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 2; ++c) {
      EXPECT_FLOAT_EQ(meter_.Level(k, c), want[k][c]) << k << "," << c;
    }
  }
}

TEST_F(StereoMeter, ReadsTheWindowPlayingSinceTheNotification) {
  // The clock wraps between the notification and the reads.
  platform::VirtualClock clock(0xFFFFFFFEu);
  const uint32_t notified = clock.Milliseconds();
  const auto read = [&](int which) {
    return meter_.Read(platform::ElapsedMilliseconds(notified, clock.Milliseconds()), 1000, which);
  };
  EXPECT_FLOAT_EQ(read(0), 0.5f);
  EXPECT_FLOAT_EQ(read(1), 0.25f);
  EXPECT_FLOAT_EQ(read(-1), 0.375f);
  EXPECT_FLOAT_EQ(read(2), 0.375f);
  clock.Advance(3);
  EXPECT_FLOAT_EQ(read(0), 0.5f);
  clock.Advance(1);
  EXPECT_FLOAT_EQ(read(0), 0.0f);
  EXPECT_FLOAT_EQ(read(-1), 0.125f);
  clock.Advance(4);
  EXPECT_FLOAT_EQ(read(0), 1.0f);
  clock.Advance(5000);  // a late notification keeps the last window
  EXPECT_FLOAT_EQ(read(0), 1.0f);
  EXPECT_FLOAT_EQ(read(-1), 0.625f);
}

TEST(LevelMeter, AMonoMeterReadsItsOneChannelAndAnUnsetOneReadsZero) {
  TLevelMeter meter;
  EXPECT_EQ(meter.Read(0, 44100, -1), 0.0f);
  meter.Setup(1, 44100, 30, 2940);
  meter.Measure(std::vector<int16_t>(2940, 8192));
  EXPECT_FLOAT_EQ(meter.Read(0, 44100, 0), 0.25f);
  EXPECT_FLOAT_EQ(meter.Read(40, 44100, -1), 0.25f);
}

}  // namespace
