// The PNG reader on arbitrary bytes; what it accepts must also write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImage image;
  if (!image.LoadPng({data, size})) return 0;
  std::vector<uint8_t> out(image.GetPngSizeBound(true));
  const size_t written = image.WritePng(out, true);
  TImage back;
  if (written == 0 || !back.LoadPng({out.data(), written})) std::abort();
  return 0;
}
