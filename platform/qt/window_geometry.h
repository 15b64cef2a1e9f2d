// The game window's geometry at a device pixel ratio: how large the picture's widget is made
// so the whole picture shows, one picture pixel a device pixel.
#pragma once

#include <QtGlobal>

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

}  // namespace platform::qt
