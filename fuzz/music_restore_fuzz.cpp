// Feeds arbitrary bytes to the music component's restore (the sMUS record) and to one
// object's, on a manager without sound output or archives.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/settings.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSoundManager sound;
  static TSettings settings(false);
  const std::span<const uint8_t> bytes(data, size);
  TMusicComponent music;
  music.Setup(sound, 2, 1, 44100, 2, 3, 4, 44100, 2, 30);
  const size_t used = music.Restore(nullptr, &sound, &settings, bytes);
  if (used > size || (used != 0 && music.DumpSize() > 5 * 17 + size)) {
    __builtin_trap();
  }
  music.MusicObject(0).Restore(nullptr, &sound, &settings, bytes);
  std::vector<uint8_t> out(music.DumpSize());
  if (music.Dump(out) != out.size()) {
    __builtin_trap();
  }
  return 0;
}
