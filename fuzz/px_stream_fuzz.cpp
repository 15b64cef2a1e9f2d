// A .px container on arbitrary bytes played through a stream channel, as the game plays
// music: the file in the program folder in memory, the channel's fill and read threads
// decoding it into the ring of segments while the headless sink mixes, then stopped. The
// first byte chooses a mono or a stereo channel and where playback starts; the rest is
// the file.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "foundation/program_paths.h"
#include "fuzz/memory_folder.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "platform/sync.h"
#include "sound/sound_manager.h"

namespace {

constexpr uint32_t kStepFrames = 8192;
constexpr int kSteps = 4;

// Channels 0 (mono) and 1 (stereo), made once as the game makes them.
struct Player {
  Player() {
    ResetFileSystem();
    SetProgramFolder(fuzz::MemoryFolder());
    manager.Start(&sink.Device(), 2, 0, false, platform::SoundFormat{2, 44100, 16}, 0, true,
                  &clock);
    manager.OpenChannel(0, 44100, 1, 30, 4, 8);
    manager.OpenChannel(1, 44100, 2, 30, 4, 8);
  }
  platform::VirtualClock clock;
  platform::HeadlessSoundSink sink{&clock};
  TSoundManager manager;
};

// The channels' threads must come to rest: one that does not is a hang.
void Settle() {
  if (!platform::WaitForQuiescence(60000)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Player player;
  const int channel = data[0] & 1;
  const int64_t startFrame = (data[0] & 2) != 0 ? int64_t{data[0] >> 2} * 1000 : -2;
  fuzz::WriteInput(fuzz::MemoryFolder() + "/s.px", std::span(data + 1, size - 1));
  if (player.manager.OpenStream(channel, "s.px", 0, 1.0f, 0.0f, 0.0f, startFrame, -2, -2)) {
    for (int step = 0; step < kSteps; ++step) {
      Settle();
      player.sink.Render(kStepFrames);
      player.sink.ClearOutput();
    }
    Settle();
    player.manager.StopStream(channel);
  }
  return 0;
}
