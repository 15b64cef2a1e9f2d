#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bank_fixture.h"
#include "headless_devices.h"
#include "platform/sdl/sdl_sound_output.h"
#include "sound/sound_manager.h"

namespace {

// Before main: the devices are chosen before anything opens them.
[[maybe_unused]] const bool kHeadless = test_support::UseHeadlessDevices();

using namespace std::chrono_literals;

// What the real program does: a bank sound played to the SDL2 output (SDL's dummy
// driver pulls it in real time) plays out and is reclaimed.
TEST(SdlBankSound, PlaysOutThroughTheSdlOutput) {
  auto output = platform::SdlSoundOutput::Open();
  ASSERT_NE(output, nullptr);
  TSoundManager manager;
  manager.Start(&output->Device(), 11, 9, false, std::nullopt, 2, false);
  const sound_test::ConstantTrackSpec tracks[] = {{1, 8000}};
  // One second: long enough that it is still playing when first asked, even on a loaded
  // machine.
  manager.LoadBank(0, sound_test::ConstantContainer(tracks, 44100));
  ASSERT_TRUE(manager.PlayBankSound(0, 1, 1.0f));
  EXPECT_TRUE(manager.IsBankPlaying(0));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (manager.IsBankPlaying(0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    manager.Update(0.05f);
  }
  EXPECT_FALSE(manager.IsBankPlaying(0));
  EXPECT_GE(output->FramesMixed(), 44100u);
  manager.Shutdown();
}

TEST(SdlBankSound, WithoutADeviceEverythingIsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto output = platform::SdlSoundOutput::Open();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(output, nullptr);
  TSoundManager manager;
  manager.Start(nullptr, 11, 9, false, std::nullopt, 2, false);
  const sound_test::ConstantTrackSpec tracks[] = {{1, 8000}};
  manager.LoadBank(0, sound_test::ConstantContainer(tracks, 2205));
  EXPECT_FALSE(manager.PlayBankSound(0, 1, 1.0f));
  EXPECT_FALSE(manager.IsBankPlaying(0));
  manager.Shutdown();
}

}  // namespace
