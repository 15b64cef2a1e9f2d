// The picture widget's size: the fewest logical pixels whose device pixels hold the picture.
#include "platform/qt/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace platform::qt {

namespace {

int DevicePixels(int logical, qreal ratio) { return qRound(logical * ratio); }

// The window manager's step in device pixels (none at one device pixel a logical pixel).
int SizeStep(qreal ratio) { return ratio == 1.0 ? 1 : std::max(1, qRound(ratio)); }

// The fewest logical pixels from a start below the answer that `fits`; a bounded search, as
// the device sizes of consecutive logical sizes meet every step within a few.
template <typename Fits>
int FewestLogical(int device, qreal ratio, Fits fits) {
  int logical = std::max(0, static_cast<int>(std::floor(device / ratio)) - 1);
  for (const int last = logical + 4 * SizeStep(ratio) + 4; logical < last; ++logical) {
    if (fits(logical)) return logical;
  }
  return logical;
}

}  // namespace

int PictureWidgetWidth(int pictureWidth, int leastWidth, qreal ratio) {
  if (ratio <= 0.0) return std::max(pictureWidth, leastWidth);
  const int least = std::max(pictureWidth, DevicePixels(leastWidth, ratio));
  return FewestLogical(least, ratio, [&](int width) {
    const int device = DevicePixels(width, ratio);
    return width >= leastWidth && device >= pictureWidth && device % SizeStep(ratio) == 0;
  });
}

int PictureWidgetHeight(int pictureHeight, int barHeight, qreal ratio) {
  if (ratio <= 0.0) return pictureHeight;
  return FewestLogical(pictureHeight, ratio, [&](int height) {
    const int window = DevicePixels(barHeight + height, ratio);
    return DevicePixels(height, ratio) >= pictureHeight &&
           DevicePixels(barHeight, ratio) + DevicePixels(height, ratio) <= window &&
           window % SizeStep(ratio) == 0;
  });
}

}  // namespace platform::qt
