/*
 * Checks the buffer handle and the device wrapper against a headless sink, so no audio hardware
 * takes part. The fixture builds buffers on the sink's device, the tests change them through the
 * handle, and Contents reads the bytes back for comparison. Three outcomes are told apart: an
 * empty handle ignores the call, a valid call changes the buffer, and a call the device refuses
 * throws the critical error. The last tests cover the wrapper that turns this error into the end
 * of the process, whether it is thrown on the main thread or on another.
 */
#include "sound/sound_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/errors.h"
#include "platform/headless/sound_sink.h"

namespace {

using platform::SoundBufferKind;

std::vector<uint8_t> Contents(const TSoundBuffer& buffer) {
  // Reading back goes through a lock, as every writer does.
  auto* raw = const_cast<platform::SoundBuffer*>(buffer.Get());
  // The lock starts at 0 and is exactly as long as the buffer, so it cannot wrap and First() alone
  // holds the whole contents.
  auto lock = raw->Lock(0, raw->Bytes());
  std::vector<uint8_t> out(lock->First().begin(), lock->First().end());
  return out;
}

class Buffers : public testing::Test {
 protected:
  TSoundBuffer Make(SoundBufferKind kind, uint32_t bytes) {
    return device_.CreateBuffer({kind, bytes, platform::SoundFormat{1, 44100, 16}});
  }

  platform::HeadlessSoundSink sink_;
  // Takes the address of the sink's device, so sink_ has to be declared first: members are built
  // in this order and destroyed in reverse.
  TDirectSoundDevice device_{&sink_.Device()};
};

TEST_F(Buffers, EmptyHandlesAndAMissingDeviceDoNothing) {
  TDirectSoundDevice none;
  EXPECT_FALSE(none.HasDevice());
  TSoundBuffer empty = none.CreateBuffer({SoundBufferKind::kStatic, 64, {}});
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(none.DuplicateBuffer(Make(SoundBufferKind::kStatic, 64)).IsEmpty());
  EXPECT_TRUE(device_.DuplicateBuffer(empty).IsEmpty());
  none.SetPrimaryFormat({3, 1, 1});  // nothing to ask, so nothing to refuse

  const std::vector<uint8_t> bytes(8, 1);
  empty.Write(0, bytes, 0);
  empty.Play(true);
  // A real buffer refuses values of this kind, as the critical error test below shows; a handle
  // with no buffer ignores them.
  empty.SetPosition(100);
  empty.SetVolume(5);
  empty.SetPan(-20000);
  empty.SetNotifications({});
  empty.Stop();
  EXPECT_EQ(empty.GetStatus().playing, false);
  EXPECT_EQ(empty.Bytes(), 0u);
  EXPECT_EQ(empty.Position(), 0u);
  EXPECT_EQ(empty.Volume(), 0);
  EXPECT_EQ(empty.Pan(), 0);
}

TEST_F(Buffers, WriteGoesInPiecesAndWrapsRoundTheRing) {
  TSoundBuffer buffer = Make(SoundBufferKind::kStreaming, 12);
  std::vector<uint8_t> source(10);
  std::iota(source.begin(), source.end(), uint8_t{1});
  // Pieces of 4 bytes from offset 6: 1 to 4 land at 6 to 9, 5 to 8 are split over 10, 11, 0 and 1,
  // and the short rest, 9 and 10, lands at 2 and 3. Offsets 4 and 5 stay zero.
  buffer.Write(6, source, 4);
  EXPECT_EQ(Contents(buffer), (std::vector<uint8_t>{7, 8, 9, 10, 0, 0, 1, 2, 3, 4, 5, 6}));
  buffer.Write(0, std::vector<uint8_t>(12, 0xAB), 0);
  EXPECT_EQ(Contents(buffer), std::vector<uint8_t>(12, 0xAB));
}

TEST_F(Buffers, VolumeGoesThroughTheMapping) {
  TSoundBuffer buffer = Make(SoundBufferKind::kStatic, 64);
  // The expected values follow 4000 * log10(gain), cut to -10000 through 0: gain 0.5 gives
  // -1204.1, stored as -1204. Zero, negative and NaN gains have no usable logarithm and go to the
  // floor.
  const struct {
    float gain;
    int32_t hundredths;
  } cases[] = {{1.0f, 0},      {4.0f, 0},       {0.5f, -1204},          {0.1f, -4000},
               {0.0f, -10000}, {-0.5f, -10000}, {std::nanf(""), -10000}};
  for (const auto& c : cases) {
    buffer.SetVolumeLinear(c.gain);
    EXPECT_EQ(buffer.Volume(), c.hundredths) << c.gain;
  }
  buffer.SetVolumeDecibels(-6.0f);
  EXPECT_EQ(buffer.Volume(), -600);
}

TEST_F(Buffers, LockHoldsTwoPartsAcrossTheEndAndUnlockWritesThem) {
  TSoundBuffer ring = Make(SoundBufferKind::kStreaming, 16);
  TSoundBuffer empty;
  EXPECT_FALSE(empty.Lock(0, 4).has_value());
  empty.Unlock(platform::SoundBufferLock());
  // Only 4 bytes remain from offset 12 to the end of 16, so the other 4 of the 8 continue at
  // offset 0 as the second part.
  std::optional<platform::SoundBufferLock> lock = ring.Lock(12, 8);
  ASSERT_TRUE(lock.has_value());
  ASSERT_EQ(lock->First().size(), 4u);
  ASSERT_EQ(lock->Second().size(), 4u);
  std::iota(lock->First().begin(), lock->First().end(), uint8_t{1});
  std::iota(lock->Second().begin(), lock->Second().end(), uint8_t{11});
  ring.Unlock(std::move(*lock));
  EXPECT_EQ(Contents(ring),
            (std::vector<uint8_t>{11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST_F(Buffers, CallsTheDeviceRefusesAreTheCriticalError) {
  TSoundBuffer fixed = Make(SoundBufferKind::kStatic, 64);
  TSoundBuffer ring = Make(SoundBufferKind::kStreaming, 64);
  const std::vector<uint8_t> bytes(8, 1);
  // Offset 62 is the last 16-bit mono frame of a 64-byte buffer, while 64 is already one past its
  // end. The static buffer refuses even the valid offset; the streaming one takes it.
  const std::vector<platform::SoundNotification> inside{{62, [] {}}};
  const std::vector<platform::SoundNotification> outside{{64, [] {}}};
  const std::function<void()> refused[] = {
      [&] { fixed.SetPosition(64); },
      [&] { fixed.SetVolume(1); },
      [&] { fixed.SetVolume(-10001); },
      [&] { fixed.SetPan(10001); },
      [&] { fixed.Write(64, bytes, 0); },
      [&] { fixed.Write(0, std::vector<uint8_t>(65, 0), 0); },
      [&] { fixed.SetNotifications(inside); },
      [&] { fixed.Lock(64, 1); },
      [&] { fixed.Lock(0, 65); },
      [&] { fixed.Lock(0, 0); },
      [&] {
        auto lock = fixed.Lock(0, 8);
        fixed.Unlock(std::move(*lock));
        fixed.Unlock(std::move(*lock));  // a region handed back once is spent
      },
      [&] { ring.SetNotifications(outside); },
      [&] {
        device_.SetPrimaryFormat({2, 50, 16});
      },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_THROW(refused[i](), TBrantisError::TBrantisCriticalError) << "call " << i;
  }
  ring.SetNotifications(inside);
  fixed.SetPosition(62);
  EXPECT_EQ(fixed.Position(), 62u);
}

TEST(CriticalSoundError, EndsTheProgramFromTheMainThread) {
  EXPECT_EXIT(sound::RunEndingOnCriticalSoundError([] { sound::ThrowCriticalSoundError(); }),
              testing::ExitedWithCode(sound::kCriticalSoundExitCode), "sound device failed");
}

TEST(CriticalSoundError, EndsTheProgramFromAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread worker(
            [] { sound::RunEndingOnCriticalSoundError([] { sound::ThrowCriticalSoundError(); }); });
        worker.join();
      },
      testing::ExitedWithCode(sound::kCriticalSoundExitCode), "sound device failed");
}

TEST(CriticalSoundError, WorkThatSucceedsRunsThrough) {
  int ran = 0;
  sound::RunEndingOnCriticalSoundError([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
