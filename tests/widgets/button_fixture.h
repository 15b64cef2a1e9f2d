// A compositor with pictures in the slots the button tests draw from, and a sound manager
// whose bank 0 holds system sounds 1 to 4, with the sounds started in each tick.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/settings.h"
#include "graphics/compositor.h"
#include "platform/headless/sound_sink.h"
#include "sound/sound_manager.h"

namespace widgets_test {

class ButtonStage {
 public:
  // Slots 0 to 63 exist; each listed slot holds a 64 x 64 picture.
  explicit ButtonStage(std::initializer_list<int> pictureSlots);

  TOstrel renderer;
  TSoundManager sound;
  TSettings settings{false};

  // The system sounds started since the last call, in voice order; the voices stop.
  std::vector<int> TakeSounds();
  // The image cues of the list being built, as slot numbers; the list is emptied.
  std::vector<int> TakeImageSlots();

 private:
  platform::HeadlessSoundSink sink_;
};

}  // namespace widgets_test
