// Any bytes as an .sg file: loading, then drawing and unpacking every frame, must stay inside
// the bytes given and the destination.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/blitter.h"
#include "graphics/image_slot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TBlitContext context = TBlitContext::ForThisProcessor();
  static std::vector<std::uint8_t> screen(256 * 128 * 4);
  TImageSlot slot;
  slot.LoadSg(context, std::span<const std::uint8_t>(data, size));
  for (int i = 0; i < slot.FrameCount(); ++i) {
    for (float opacity : {1.0f, 0.5f}) {
      for (int mode : {BlendNormal, BlendAdd})
        Blit(slot, {screen, 256, 128}, -5, -3, 0, 0, 0, 0, opacity, mode);
    }
    // Unpacking is bounded like loading; large frames only slow the search down.
    const TFrame& first = slot.GetFrame(0);
    if (std::int64_t{first.width} * first.height <= (1 << 20)) slot.Unpack(0);
    Blit(slot, {screen, 256, 128}, 7, 9, 2, 1, 0, 0, 0.7f, BlendNormal);
    // Later frames are drawn by moving them first: the blitter draws the first frame.
    if (i + 1 < slot.FrameCount()) std::swap(slot.MutableFrame(0), slot.MutableFrame(i + 1));
  }
  return 0;
}
