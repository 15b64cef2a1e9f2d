// A game run for the backlog viewer, the input actions and the choice menu: box glyphs in
// the three text layers, the system sounds in bank 0, voice archives with a patch archive
// played on the voice channels' threads, the cursor requests recorded, and pictures in the
// menu's slots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/recording_host.h"
#include "game/script_run_fixture.h"
#include "graphics/compositor.h"
#include "platform/headless/box_fonts.h"
#include "tools/module_assembler.h"

namespace game_test {

struct PlayStage : ScriptRunFixture {
  PlayStage();
  ~PlayStage();

  // Assembles the source (the parts changed by `tweak` first), writes it as "start" and
  // starts the game; the backlog is given room for `capacity` records, or the room the
  // game data load measured for kMeasuredCapacity.
  static constexpr uint32_t kMeasuredCapacity = 0;
  bool Load(const std::string& source,
            const std::function<void(tools::AssemblyResult&)>& tweak = nullptr,
            uint32_t capacity = 4000);
  // One tick drawn into a fresh list; the input's events cleared after it.
  std::vector<TCue> Frame();
  // The tick's text cues as "x,y text" (UTF-8), in order.
  static std::vector<std::string> Texts(const std::vector<TCue>& cues);
  // The system sounds started since the last call.
  std::vector<int> Sounds();
  // The voice file the stream channel opened and plays unfaded ("main b_ken01", "patch
  // a_mio01"), else empty; and the fade-out asked of it since it last opened (0 when none).
  std::string VoiceOpened(int channel);
  float VoiceFadeOut(int channel) const;
  // A mouse press in one tick and its release in the next, where the pointer is.
  void PressAndRelease();
  // The first line of the newest message window (UTF-8), empty without a window.
  static std::string NewestText();
  // A grey .sg picture.
  static std::vector<uint8_t> Picture(int width, int height);
  // "misc/bg.pk" with the choices' preview pictures "sea" and "hill".
  void WritePreviewPictures() const;

  platform::BoxFontService fonts;
  std::vector<std::string> cursors;  // "arrow", "pointer 2"
  CursorRecordingHost cursorHost{cursors};
};

}  // namespace game_test
