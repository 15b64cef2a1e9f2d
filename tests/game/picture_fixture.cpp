// The picture fixture's files, written by our .sg writer.
#include "game/picture_fixture.h"

#include "tools/sg_writer.h"

namespace game_test {

std::vector<uint8_t> SolidPicture(int width, int height, uint32_t rgb) {
  tools::SgPicture picture{width, height, {}};
  picture.bgra.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int i = 0; i < width * height; ++i) {
    picture.bgra.insert(picture.bgra.end(),
                        {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                         static_cast<uint8_t>(rgb >> 16), 255});
  }
  return *tools::WriteSgFile(0, false, picture);
}

}  // namespace game_test
