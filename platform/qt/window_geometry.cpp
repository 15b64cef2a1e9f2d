// The picture widget's size: the fewest logical pixels whose device pixels hold the picture;
// screens, windows and dialogs between logical and device pixels.
#include "platform/qt/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

// The far edge `estimate` as the edge in `exact` within a device pixel of it, if any.
int SnappedEdge(int estimate, std::span<const int> exact) {
  for (const int edge : exact) {
    if (std::abs(edge - estimate) <= 1) return edge;
  }
  return estimate;
}

// One axis of FrameCornerOnArea: the frame from `start` with `size`, its button from
// `buttonStart` to `buttonEnd` in it, on the area from `first` to `end`.
int StartOnArea(int start, int size, int buttonStart, int buttonEnd, int first, int end) {
  if (size <= end - first) return std::clamp(start, first, end - size);
  // The frame's start at the area's, unless the button would end past the area's end.
  return std::max(std::min(first, end - buttonEnd), first - buttonStart);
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

Rect FromQt(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect DeviceScreenRect(const QRect& logical, qreal ratio, std::optional<QSize> root,
                       std::span<const QRect> screens) {
  if (ratio <= 0.0 || ratio == 1.0) return logical;
  std::vector<int> lefts;
  std::vector<int> tops;
  if (root) {
    lefts.push_back(root->width());
    tops.push_back(root->height());
  }
  for (const QRect& screen : screens) {
    if (screen.topLeft() == logical.topLeft()) continue;
    lefts.push_back(screen.left());
    tops.push_back(screen.top());
  }
  const QSize scaled = DeviceSize(logical.size(), ratio);
  const int right = SnappedEdge(logical.left() + scaled.width(), lefts);
  const int bottom = SnappedEdge(logical.top() + scaled.height(), tops);
  return {logical.topLeft(), QPoint(right - 1, bottom - 1)};
}

QPoint DevicePoint(QPoint logical, QPoint origin, qreal ratio) {
  return origin + QPoint(qRound((logical.x() - origin.x()) * ratio),
                         qRound((logical.y() - origin.y()) * ratio));
}

QSize DeviceSize(QSize logical, qreal ratio) {
  return {qRound(logical.width() * ratio), qRound(logical.height() * ratio)};
}

QPoint LogicalPointInside(QPoint device, QSize size, const QRect& area, QPoint origin,
                          qreal ratio) {
  if (ratio <= 0.0) return device;
  QPoint logical = origin + QPoint(qRound((device.x() - origin.x()) / ratio),
                                   qRound((device.y() - origin.y()) / ratio));
  const QPoint shown = DevicePoint(logical, origin, ratio);
  const auto inward = [](int at, int wanted, int length, int first, int end) {
    if (at < first && wanted >= first) return 1;
    if (at + length > end && wanted + length <= end) return -1;
    return 0;
  };
  logical += QPoint(inward(shown.x(), device.x(), size.width(), area.left(), area.right() + 1),
                    inward(shown.y(), device.y(), size.height(), area.top(), area.bottom() + 1));
  return logical;
}

QPoint FrameCornerOnArea(QPoint corner, QSize size, const QRect& button, const QRect& area) {
  return {StartOnArea(corner.x(), size.width(), button.left(), button.right() + 1, area.left(),
                      area.right() + 1),
          StartOnArea(corner.y(), size.height(), button.top(), button.bottom() + 1, area.top(),
                      area.bottom() + 1)};
}

}  // namespace platform::qt
