// What the real program does: a looping disc track from a medium folder played to the SDL2
// output (the dummy driver pulls it in real time), ending and starting again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/temp_folder.h"
#include "platform/cd/track_folder_cd.h"
#include "platform/sdl/sdl_sound_output.h"
#include "sound/sound_manager.h"
#include "tools/px_writer.h"
#include "tools/wav.h"

namespace {

using namespace std::chrono_literals;

std::optional<platform::ShellEvent> WaitForEvent(platform::EventQueue& queue) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto event = queue.Take(0)) {
      return event;
    }
    queue.WaitForPost(10);
  }
  return std::nullopt;
}

TEST(SdlCdAudio, ALoopingTrackPlaysOutAndAgain) {
  auto output = platform::SdlSoundOutput::Open();
  ASSERT_NE(output, nullptr);
  TempFolder folder;
  constexpr size_t kFrames = 11025;  // a quarter of a second
  const std::vector<int16_t> samples(2 * kFrames, 4000);
  folder.Write("cd3/track01.wav", tools::WriteWav({2, 44100, 16, tools::PcmBytes(samples)}));
  platform::EventQueue queue;
  platform::TrackFolderCdAudio cd(
      &output->Device(), [&](char digit) { return folder.Native() + "/cd" + digit; },
      [&](const platform::ShellEvent& event) { queue.Post(event); });
  TSoundManager manager;
  manager.Start(&output->Device(), &cd, 11, 9, false, std::nullopt, 0, false);
  ASSERT_TRUE(manager.PlayCdTrack("3", 1, true));
  for (int round = 0; round < 2; ++round) {
    const auto end = WaitForEvent(queue);
    ASSERT_TRUE(end) << "round " << round;
    ASSERT_EQ(end->kind, platform::EventKind::CdNotify);
    EXPECT_EQ(end->param1, platform::kCdNotifySuccessful);
    manager.OnMciNotify(end->param1, end->param2);
  }
  EXPECT_GE(output->FramesMixed(), 2 * kFrames);
  manager.Shutdown();
  const auto aborted = WaitForEvent(queue);  // the third round, stopped at shut-down
  ASSERT_TRUE(aborted);
  EXPECT_EQ(aborted->param1, platform::kCdNotifyAborted);
}

}  // namespace
