// What the real program does: looping music from an archive, played by the music component
// to the SDL2 output (the dummy driver pulls it in real time).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "platform/sdl/sdl_sound_output.h"
#include "sound/cd_track_list.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"
#include "sound/stream_fixture.h"
#include "tools/pk_writer.h"

namespace {

using namespace std::chrono_literals;

TEST(SdlMusic, ALoopingTrackFromTheArchivePlaysOnPastItsEnd) {
  auto output = platform::SdlSoundOutput::Open();
  ASSERT_NE(output, nullptr);
  TempFolder folder;
  ResetFileSystem();
  ResetCdAudioGlobals();
  SetProgramFolder(folder.Native());
  constexpr uint32_t kFrames = 11025;  // a quarter of a second, looping from its start
  std::vector<tools::PkEntry> entries;
  entries.push_back(
      {"bgm01.px", sound_test::StreamContainer(sound_test::Ramp(kFrames, 2), 2, 0, 0)});
  folder.Write("sound/music.pk", tools::WritePk(std::move(entries)).bytes);
  TSoundManager sound;
  sound.Start(&output->Device(), 11, 9, false, platform::SoundFormat{2, 44100, 16}, 0, true);
  TSettings settings(false);
  settings.SoundEnable = settings.MusicEnable = 1;
  TMusicComponent music;
  music.Setup(sound, 2, 1, 44100, 2, 3, 4, 44100, 2, 30);
  music.PlayMusic(sound, settings, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Played past the track's end twice over: it loops.
  while (music.MusicSeconds(sound, 0) < 0.6f && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    sound.Update(0.01f);
  }
  EXPECT_GE(music.MusicSeconds(sound, 0), 0.6f);
  EXPECT_TRUE(sound.IsStreamActive(2));
  EXPECT_GE(output->FramesMixed(), 2 * kFrames);
  music.StopAll(sound, settings);
  EXPECT_FALSE(sound.IsStreamActive(2));
  sound.Shutdown();
  ResetFileSystem();
}

}  // namespace
