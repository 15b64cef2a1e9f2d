// The scene tests' pictures.
#include "game/picture_fixture.h"

#include "graphics/compositor.h"
#include "tools/sg_writer.h"

namespace game_test {

std::vector<uint8_t> SolidPicture(int width, int height, uint32_t rgb) {
  tools::SgPicture picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    picture.bgra.insert(picture.bgra.end(),
                        {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                         static_cast<uint8_t>(rgb >> 16), 255});
  }
  return *tools::WriteSgFile(0, false, picture);
}

void PaintSlot(TOstrel& renderer, int slot, int rgb) {
  renderer.BeginCues(false);
  renderer.AddFill(0, 0, renderer.GetWidth(), renderer.GetHeight(), rgb, 1.0f, 0);
  renderer.ComposeNow();
  renderer.CaptureScreen(slot, false);
  renderer.BeginCues(true);
}

}  // namespace game_test
