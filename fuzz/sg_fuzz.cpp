// Any bytes as an .sg file: loading, then drawing and unpacking every frame, and every slot
// effect on what loaded, must stay inside the bytes given and the destination.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/blitter.h"
#include "graphics/image_slot.h"
#include "graphics/sg_image.h"

namespace {

// A file of a few hundred bytes may rightly decode to frames of millions of pixels, which
// takes seconds under the sanitizers: such inputs only slow the search down. Frames past the
// size cap still load (and are refused), so the cap is searched too.
bool DecodesLargeFrames(std::span<const std::uint8_t> file) {
  for (const SgFrameHeader& header : ReadSgFrameHeaders(file)) {
    if (header.SizeAllowed() && std::int64_t{header.width} * header.height > (1 << 20)) return true;
  }
  return false;
}

// Every effect on the frames of a loaded file (the file as the rule mask too), then a draw.
void RunEffects(const TBlitContext& context, std::span<const std::uint8_t> file,
                std::vector<std::uint8_t>& screen) {
  TImageSlot slot;
  slot.LoadSg(context, file);
  std::int64_t pixels = 0;
  for (int i = 0; i < slot.FrameCount(); ++i)
    pixels += std::int64_t{slot.GetFrame(i).width} * slot.GetFrame(i).height;
  // Effects unpack every frame; large pictures only slow the search down.
  if (pixels > (1 << 20)) return;
  static std::vector<std::uint8_t> capture(64 * 48 * 4, 0x80);
  TImageSlot destination, source;
  destination.LoadFromPixels(context, 64, 48, capture, false);
  source.LoadFromPixels(context, 64, 48, capture, true);
  slot.ApplyRuleMask(destination, source, 30, 200);
  slot.Mosaic(source, 0, 2);
  slot.ApplyTone(0x102030, 0x808080, 0xffeedd, 0.4f);
  slot.ApplyGamma(-1.0f, 0.0f, 2.0f);
  slot.Mirror(true, true);
  slot.SetOpacityRect(-3, 2, 40, 30, 0.5f);
  slot.FadeHorizontal(5, -4, 70, 20, 0.0f, 1.0f, 2.0f, true, false);
  slot.FadeVertical(-2, 3, 9, 50, 1.0f, 0.0f, -1.0f, false, true);
  slot.Mosaic(slot, 1, 2);
  slot.ApplyRuleMask(slot, destination, 0, 255);
  Blit(slot, {screen, 256, 128}, -5, -3, 0, 0, 0, 0, 0.6f, BlendNormal);
  Blit(destination, {screen, 256, 128}, 3, 3, 0, 0, 0, 0, 1.0f, BlendNormal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TBlitContext context = TBlitContext::ForThisProcessor();
  static std::vector<std::uint8_t> screen(256 * 128 * 4);
  if (DecodesLargeFrames(std::span<const std::uint8_t>(data, size))) return 0;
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
  RunEffects(context, std::span<const std::uint8_t>(data, size), screen);
  return 0;
}
