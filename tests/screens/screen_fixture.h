// A game run with the system screens installed, on headless services: a program folder
// with the script modules and the system pictures a test writes, a compositor with the
// program's seven text layers, the system sounds in bank 0, a fixed save clock, and the
// yes/no questions recorded and answered as the test says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixed_clock.h"
#include "game/save_files.h"
#include "game/script_run_fixture.h"
#include "platform/fonts.h"
#include "platform/headless/box_fonts.h"
#include "screens/screens_host.h"
#include "tools/save_writer.h"

namespace screens_test {

std::string Sjis(std::string_view utf8);
std::string Utf8(std::string_view cp932);

// Three messages, then a loop.
inline constexpr char kThreeMessages[] = R"(
  Message text="はじめのことば"
  Message text="つぎのことば"
  Message text="さいごのことば"
stop:
  Jump target=stop
)";

// A thumbnail-sized picture of one colour (B, G, R) as a PNG file.
std::vector<uint8_t> ThumbnailPng(uint8_t b, uint8_t g, uint8_t r, int width = 158,
                                  int height = 118);
// A slot file from the writer: the caption (UTF-8), a thumbnail or none, a body of one
// record the game does not know.
std::vector<uint8_t> SlotFile(std::string_view captionUtf8, std::vector<uint8_t> thumbnail = {},
                              std::array<uint16_t, 8> time = {2024, 3, 5, 8, 21, 9, 7, 0});

// The script-run fixture with the screens' host installed.
struct ScreenRun : game_test::ScriptRunFixture {
  // Box glyphs unless a font service is given.
  explicit ScreenRun(platform::FontService* fonts = nullptr);
  ~ScreenRun();
  ScreenRun(const ScreenRun&) = delete;
  ScreenRun& operator=(const ScreenRun&) = delete;

  // "misc/grp.pk" with the fifteen system pictures (panels and frames at their places).
  void WriteSystemPictures();
  // Writes "start", loads the game data and starts the game; false when it does not.
  bool Start(const std::string& source = kThreeMessages);
  // Start, then ticks until the first message shows.
  bool StartAtFirstMessage();
  // The menu's save or load screen command, then one tick.
  void ChooseScreenCommand(bool save);
  // One tick into a fresh list (the black fill first, as the program does); the input's
  // events are cleared afterwards.
  void Tick() { FrameTick(); }
  // The pointer at (x, y): a tick with the left button pressed, one with it released.
  void Click(int x, int y);
  // Ticks until a message window shows all of this text; false after `limit` ticks.
  bool TickUntilShown(std::string_view utf8, int limit = 200);
  // The texts of the last tick's text cues, in UTF-8, in order.
  std::vector<std::string> Texts() const;
  // The system sounds started since the last call.
  std::vector<int> TakeSounds();
  void WriteSlot(int fileNumber, const std::vector<uint8_t>& file) const {
    folder.Write(SlotFilePath(fileNumber), file);
  }
  bool SlotExists(int fileNumber) const { return folder.Exists(SlotFilePath(fileNumber)); }
  std::vector<uint8_t> ReadSlot(int fileNumber) const {
    return folder.Bytes(SlotFilePath(fileNumber));
  }

  platform::BoxFontService boxFonts;
  test_support::FixedClock clock{{2026, 12, 5, 18, 16, 5, 9, 0}};
  // The questions asked (UTF-8) and the answer the next ones get.
  std::vector<std::string> questions;
  bool answer = true;
  TScreensHost host;
};

}  // namespace screens_test
