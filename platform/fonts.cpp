/*
 * Holds the parts of the font service that need no font library: cleaning a list of face names,
 * checking an em height, testing a glyph for ink and drawing a glyph into a canvas. The functions
 * keep no state and do not call one another. Unusable sizes are reported by throwing
 * std::invalid_argument, in StampGlyph before any pixel changes.
 */
#include "platform/fonts.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

bool Glyph::HasInk() const {
  return std::any_of(coverage.begin(), coverage.end(), [](uint8_t c) { return c != 0; });
}

std::vector<std::string> TidyFaceList(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return name.empty() || name[0] == '@'; });
  // std::unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void CheckEmHeight(int emHeight) {
  if (emHeight < 1 || emHeight > kMaxEmHeight) {
    throw std::invalid_argument("font em height out of range: " + std::to_string(emHeight));
  }
}

void StampGlyph(const Glyph& glyph, std::span<uint8_t> canvas, int width, int height, int centreX,
                int baselineY) {
  if (width < 0 || height < 0 ||
      canvas.size() < static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) {
    throw std::invalid_argument("glyph canvas smaller than its size");
  }
  if (glyph.coverage.size() <
      static_cast<uint64_t>(std::max(glyph.width, 0)) * std::max(glyph.height, 0)) {
    throw std::invalid_argument("glyph bitmap smaller than its size");
  }
  // 64-bit positions: a glyph's offsets come from a face file.
  const int64_t originX = int64_t{centreX} - glyph.advance / 2 + glyph.left;
  const int64_t originY = int64_t{baselineY} - glyph.top;
  // With originX at -3 and a canvas 10 wide, a glyph 20 wide is drawn from column 3 up to but not
  // including 13; without overlap the range is empty.
  const int64_t firstColumn = std::max<int64_t>(0, -originX);
  const int64_t lastColumn = std::min<int64_t>(glyph.width, width - originX);
  for (int64_t row = std::max<int64_t>(0, -originY);
       row < std::min<int64_t>(glyph.height, height - originY); ++row) {
    const int64_t sourceRow = row * glyph.width;
    const int64_t targetRow = (originY + row) * width + originX;
    for (int64_t column = firstColumn; column < lastColumn; ++column) {
      uint8_t& target = canvas[targetRow + column];
      target = std::max(target, glyph.coverage[sourceRow + column]);
    }
  }
}

}  // namespace platform
