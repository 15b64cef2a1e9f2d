#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "headless_devices.h"
#include "platform/sdl/sdl_sound_output.h"

namespace {

// Before main: the devices are chosen before anything opens them.
[[maybe_unused]] const bool kHeadless = test_support::UseHeadlessDevices();

using namespace std::chrono_literals;

// SDL's dummy driver (chosen for every test), which pulls from the callback in real time.
TEST(SdlSoundOutput, TheDummyDriverPullsMixedFrames) {
  auto output = platform::SdlSoundOutput::Open();
  ASSERT_NE(output, nullptr) << SDL_GetError();
  auto buffer = output->Device().CreateBuffer(
      {platform::SoundBufferKind::kStatic, 44100 * 4, {2, 44100, 16}});
  ASSERT_NE(buffer, nullptr);
  buffer->Play(false);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (output->FramesMixed() < 4096 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(output->FramesMixed(), 4096u);
  EXPECT_LT(buffer->Position(), 44100u * 4);
}

TEST(SdlSoundOutput, NoDeviceMeansNoOutput) {
  // A driver that does not exist cannot be opened: the engine runs without sound.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(platform::SdlSoundOutput::Open(), nullptr);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_NE(platform::SdlSoundOutput::Open(), nullptr);
}

}  // namespace
