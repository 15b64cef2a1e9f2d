// A stage for the message-window tests: a compositor of the program's frame size with box
// glyphs, pictures in the window slots, default settings without decoration, a sound bank of
// the system sounds, and the cursor requests recorded.
#pragma once

#include <string>
#include <vector>

#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "game/framed_text.h"
#include "game/recording_host.h"
#include "graphics/compositor.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/sound_sink.h"
#include "sound/sound_manager.h"

namespace game_test {

// Layer 0 as the program builds it (28-pixel cells, shadow); layer 1 with an outline.
class WindowStage {
 public:
  WindowStage();
  ~WindowStage();

  // A window of the one layout row, text and name laid out, glyphs prepared, fully revealed.
  static std::unique_ptr<TFramedText> Window(std::string_view text, std::string_view name,
                                             bool alreadyRead = false, int alignment = 0);

  platform::BoxFontService fonts;
  TOstrel renderer;
  TSoundManager sound;
  TSettings settings{false};
  std::vector<std::string> cursors;  // "arrow", "pointer 2"

 private:
  platform::HeadlessSoundSink sink_;
  CursorRecordingHost cursorHost_{cursors};
};

// The cues of the list being built (the stage starts its lists without the black fill).
std::vector<TCue> BuiltCues(const TOstrel& renderer);

}  // namespace game_test
