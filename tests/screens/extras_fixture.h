// The extras screens on headless services: a game with the title's pictures in generated
// archives, the extras installed, and helpers that tick the machine and read its cues.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/run_fixture.h"
#include "game/wait_modes.h"
#include "screens/screens_host.h"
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

// The game-run fixture with the extras' pictures, the system sounds and the screens' host;
// the file-error prompts recorded (and given up).
struct ExtrasFixture : ::testing::Test, game_test::RunFixture {
  ExtrasFixture();
  ~ExtrasFixture() override;

  void WriteArchive(const std::string& path, std::vector<tools::PkEntry> entries);
  // The game data loaded and a game started from "start".
  bool StartGame(const std::string& source);
  // One tick of the game, drawn into a fresh list.
  void Tick() { FrameTick(); }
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

  std::vector<std::string> prompts;
  TScreensHost host;
};

}  // namespace screens_test
