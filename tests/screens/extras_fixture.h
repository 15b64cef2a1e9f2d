// The extras screens on headless services: a game with the title's pictures in generated
// archives, the extras installed, and helpers that tick the machine and read its cues.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/wait_modes.h"
#include "graphics/compositor.h"
#include "platform/headless/sound_sink.h"
#include "sound/sound_manager.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace screens_test {

// A picture of one colour (0xRRGGBB), opaque.
tools::SgPicture Solid(int width, int height, uint32_t rgb);
// The picture with a box of another colour at (x, y, w, h).
void Box(tools::SgPicture& picture, int x, int y, int w, int h, uint32_t rgb);
std::vector<uint8_t> SgFile(const tools::SgPicture& picture);
// A baseline JPEG frame of the picture in an .sg file.
std::vector<uint8_t> JpegSgFile(const tools::SgPicture& picture);

// The title's, CG mode's and scene mode's pictures and the 17 thumbnails, as "misc/grp.pk"
// entries; each thumbnail k has its own colour.
std::vector<tools::PkEntry> ExtrasPictures();
uint32_t ThumbnailColour(int number);
// Colours (0xRRGGBB) within a few steps of each other, as a JPEG round trip leaves them.
bool Near(uint32_t a, uint32_t b);

struct ExtrasFixture : ::testing::Test {
  ExtrasFixture();
  ~ExtrasFixture() override;

  void WriteArchive(const std::string& path, std::vector<tools::PkEntry> entries);
  // "misc/script/<name>.ocb" from assembler source.
  void WriteModule(const std::string& name, const std::string& source);
  // The game data loaded and a game started from "start".
  bool StartGame(const std::string& source);
  // One tick of the game.
  void Tick();
  // One tick of the machine alone; the tick's input events are cleared after it.
  TExtrasResult RunMachine();

  // Pointer moves, presses and releases of the left button, presses of the right.
  void MoveTo(int x, int y);
  void PressLeft();
  void ReleaseLeft();
  void PressRight();

  std::vector<TCue> Cues() const;
  // The cues that draw the slot, in list order.
  std::vector<TCue> SlotCues(int slot) const;
  std::vector<TCue> TextCues() const;
  std::vector<int> TakeSystemSounds();
  // The slot's pixel as 0xRRGGBB; 0xff000000 outside its picture.
  uint32_t SlotPixel(int slot, int x, int y);
  float& Cgv(int i);
  float& Hsc(int i);

  TempFolder folder;
  TGameObjects objects;
  TOstrel renderer;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  TSettings settings{false};
  TInputState input;
  uint8_t savesWritten = 0, quit = 0, moviePlaying = 0, noWait = 0;
  std::vector<std::string> prompts;
  std::vector<std::string> scriptMessages;
};

}  // namespace screens_test
