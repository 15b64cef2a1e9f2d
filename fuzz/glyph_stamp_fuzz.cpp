// Face names come from the settings file and glyph geometry from face files: folding a
// name and stamping a glyph must stay inside their buffers whatever they hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/face_names.h"
#include "platform/fonts.h"

namespace {

int32_t TakeInt(const uint8_t*& data, size_t& size) {
  int32_t value = 0;
  const size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::WindowsGothicPitch(std::string_view(reinterpret_cast<const char*>(data), size));

  platform::Glyph glyph;
  glyph.width = TakeInt(data, size) % 64;
  glyph.height = TakeInt(data, size) % 64;
  glyph.left = TakeInt(data, size);
  glyph.top = TakeInt(data, size);
  glyph.advance = TakeInt(data, size);
  const int centreX = TakeInt(data, size);
  const int baselineY = TakeInt(data, size);
  const int canvasWidth = TakeInt(data, size) % 32;
  const int canvasHeight = TakeInt(data, size) % 32;
  glyph.coverage.assign(data, data + size);
  std::vector<uint8_t> canvas(static_cast<size_t>(canvasWidth > 0 ? canvasWidth : 0) *
                              (canvasHeight > 0 ? canvasHeight : 0));
  try {
    platform::StampGlyph(glyph, canvas, canvasWidth, canvasHeight, centreX, baselineY);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
