// Pictures and expectations shared by the image-slot, .sg and blitter tests.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/blit_context.h"
#include "tools/sg_writer.h"

namespace sg_test {

// A context on the plain paths (no processor flags).
const TBlitContext& PlainContext();

// A picture of width x height whose pixels come from a deterministic pattern with runs,
// repeats and literals; alpha values are 0, 255 or of the 4-bit form n * 16 + 15 when
// with_alpha, else 255. At most `colours` distinct colours.
tools::SgPicture PatternPicture(int width, int height, bool with_alpha, int colours = 40);

// The BgrtPixels the picture should load as: colours premultiplied, T = 255 - alpha.
std::vector<std::uint8_t> ExpectedBgrt(const tools::SgPicture& picture, bool with_alpha);

// B, G, R of each pixel of a 4-byte-per-pixel buffer (T dropped).
std::vector<std::uint8_t> ColourBytes(const std::vector<std::uint8_t>& pixels);

}  // namespace sg_test
