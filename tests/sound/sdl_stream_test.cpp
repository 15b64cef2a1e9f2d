#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/program_paths.h"
#include "headless_devices.h"
#include "platform/sdl/sdl_sound_output.h"
#include "sound/stream_fixture.h"

namespace {

// Before main: the devices are chosen before anything opens them.
[[maybe_unused]] const bool kHeadless = test_support::UseHeadlessDevices();

using namespace std::chrono_literals;

// What the real program does with an environment loop: a looping container inside an
// archive streams through the SDL2 output (SDL's dummy driver pulls it in real time), and
// it is still playing after several laps of its one second.
TEST(SdlStream, ALoopingContainerFromAnArchivePlaysThroughTheSdlOutput) {
  auto output = platform::SdlSoundOutput::Open();
  ASSERT_NE(output, nullptr);
  TempFolder folder;
  ResetFileSystem();
  SetProgramFolder(folder.Native());
  std::vector<uint8_t> archive(512, 0);
  const std::vector<uint8_t> container =
      sound_test::StreamContainer(sound_test::Ramp(44100, 2), 2, 0, 0);
  archive.insert(archive.end(), container.begin(), container.end());
  folder.Write("sound/env.pk", archive);
  TSoundManager manager;
  manager.Start(&output->Device(), 11, 9, true, platform::SoundFormat{2, 44100, 16}, 1, true);
  manager.OpenChannel(3, 44100, 2, 30, 4, 8);
  ASSERT_TRUE(manager.OpenStream(3, "sound/env.pk", 512, 1.0f, 0.0f, 0.0f, -2, -2, -2));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (manager.GetStreamSeconds(3) < 3.0f && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    manager.Update(0.05f);
  }
  EXPECT_GE(manager.GetStreamSeconds(3), 3.0f);
  EXPECT_TRUE(manager.IsStreamActive(3));
  EXPECT_GE(output->FramesMixed(), 3u * 44100);
  manager.Shutdown();
  ResetFileSystem();
}

}  // namespace
