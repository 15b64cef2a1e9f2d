/*
 * Works out in whole numbers where a picture goes: coded size and pixel shape give a reduced
 * ratio, and that ratio gives the centred rectangle.
 */
#include "platform/movie.h"

#include <numeric>

namespace platform {

Aspect DisplayAspect(Size coded, int64_t sampleNum, int64_t sampleDen) {
  if (sampleNum <= 0 || sampleDen <= 0) {
    sampleNum = 1;
    sampleDen = 1;
  }
  // 720x576 with 16:15 pixels gives 11520:8640, which reduces to 4:3.
  Aspect aspect{int64_t{coded.width} * sampleNum, int64_t{coded.height} * sampleDen};
  // An empty picture yields 1:1 and never reaches the division by the gcd.
  if (aspect.num <= 0 || aspect.den <= 0) {
    return {};
  }
  const int64_t common = std::gcd(aspect.num, aspect.den);
  return {aspect.num / common, aspect.den / common};
}

Rect LetterboxRect(const Rect& area, Aspect aspect) {
  const int64_t width = area.Width();
  const int64_t height = area.Height();
  if (width <= 0 || height <= 0 || aspect.num <= 0 || aspect.den <= 0) {
    return {area.left, area.top, area.left, area.top};
  }
  int64_t w = width;
  int64_t h = height;
  // Cross-multiplied to compare shapes without fractions: a 640x480 area and 16:9 give 5760 <=
  // 7680, so the height becomes 360 and the top moves down 60.
  if (width * aspect.den <= height * aspect.num) {
    h = width * aspect.den / aspect.num;  // bars above and below
  } else {
    w = height * aspect.num / aspect.den;  // bars left and right
  }
  const auto left = static_cast<int32_t>(area.left + (width - w) / 2);
  const auto top = static_cast<int32_t>(area.top + (height - h) / 2);
  return {left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

}  // namespace platform
