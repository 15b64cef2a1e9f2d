// Shared pictures for the graphics tests.
#include "graphics/sg_fixture.h"

namespace sg_test {

const TBlitContext& PlainContext() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // in every test.
  static const TBlitContext context = TBlitContext::Create(0);
  return context;
}

tools::SgPicture PatternPicture(int width, int height, bool with_alpha, int colours) {
  tools::SgPicture p{width, height, {}};
  static const std::uint8_t kAlphas[] = {255, 255, 0, 0, 0, 143, 31, 255, 255, 255, 79};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Runs of 5 equal pixels, then changing ones, so every coder meets runs and literals.
      const int k = (x / 5 % 2 == 0) ? (x / 5 + y) : (x * 7 + y * 3);
      // In row 0, columns 0 to 4 give k = 0 and columns 5 to 9 give 35, 42, 49, 56, 63. The
      // remainder caps the number of colours, so `colours` must not be 0.
      const int c = k % colours;
      p.bgra.push_back(static_cast<std::uint8_t>(c * 37 + 11));
      p.bgra.push_back(static_cast<std::uint8_t>(c * 91 + 3));
      // From c = 20 on the value is negative and the cast wraps it: 255 - 260 = -5 becomes 251.
      p.bgra.push_back(static_cast<std::uint8_t>(255 - c * 13));
      p.bgra.push_back(with_alpha ? kAlphas[static_cast<unsigned>(x + 2 * y) % sizeof kAlphas]
                                  : 255);
    }
  }
  return p;
}

std::vector<std::uint8_t> ExpectedBgrt(const tools::SgPicture& picture, bool with_alpha) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < picture.bgra.size(); i += 4) {
    // The division below rounds down: 200 at alpha 143 gives 28600 / 255 = 112.
    const unsigned a = with_alpha ? picture.bgra[i + 3] : 255;
    for (int c = 0; c < 3; ++c)
      out.push_back(static_cast<std::uint8_t>(picture.bgra[i + c] * a / 255));
    out.push_back(static_cast<std::uint8_t>(255 - a));
  }
  return out;
}

std::vector<std::uint8_t> ColourBytes(const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    out.insert(out.end(), &pixels[i], &pixels[i] + 3);
  return out;
}

}  // namespace sg_test
