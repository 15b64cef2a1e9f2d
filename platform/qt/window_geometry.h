// The game window's geometry at a device pixel ratio: how large the picture's widget is made
// so the whole picture shows, one picture pixel a device pixel; where the screen and the
// dialogs lie in device pixels.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <optional>
#include <span>

#include "platform/geometry.h"

namespace platform::qt {

// The picture's widget in a window, one picture pixel a device pixel at `ratio` device pixels
// a logical pixel: its width, no less than the window's `leastWidth`, and its height under a
// bar `barHeight` logical pixels high, in logical pixels. The toolkit rounds each position and size
// to device pixels on its own, and asks the window manager for window sizes in steps of one logical
// pixel's device size (rounded): these are the fewest logical pixels whose device pixels hold the
// whole picture, inside the window, with the window's size a whole number of steps (where the
// device size cannot be the picture's, more is left beside it).
int PictureWidgetWidth(int pictureWidth, int leastWidth, qreal ratio);
int PictureWidgetHeight(int pictureHeight, int barHeight, qreal ratio);

// The same rectangle as the platform's (right and bottom past its last pixel).
Rect FromQt(const QRect& r);

// A screen's rectangle in device pixels, from its `logical` one at `ratio`. The toolkit keeps a
// screen's corner as it is and only scales its size, rounded, which may leave a far edge a
// pixel off either way: each far edge ends where an edge known to the pixel lies that near
// (the `root`'s, the corner of one of the `screens` beside it).
QRect DeviceScreenRect(const QRect& logical, qreal ratio, std::optional<QSize> root,
                       std::span<const QRect> screens);

// Logical and device pixels on a screen whose corner is `origin` (the same in both), as the
// toolkit converts a window's place: each coordinate from the corner, scaled and rounded.
QPoint DevicePoint(QPoint logical, QPoint origin, qreal ratio);
QSize DeviceSize(QSize logical, qreal ratio);
// The logical place whose device place is nearest `device`, moved a logical pixel in where a
// frame of `size` device pixels would lie past an edge of `area` there (and not at `device`).
QPoint LogicalPointInside(QPoint device, QSize size, const QRect& area, QPoint origin, qreal ratio);

// Where a frame of `size` goes on `area` (all device pixels) for the corner nearest `corner`:
// whole on it; larger than it, with its default `button` (its box in the frame) whole on it,
// and as much of its top-left as that leaves.
QPoint FrameCornerOnArea(QPoint corner, QSize size, const QRect& button, const QRect& area);

}  // namespace platform::qt
