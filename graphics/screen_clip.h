// The cut of a drawing rectangle to the logical screen that fills and texts share.
#pragma once

#include <algorithm>
#include <cstdint>

// A rectangle with the source position that moves with its left and top edges, in 64 bits
// so that positions far off the screen cannot overflow.
struct ScreenCut {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  std::int64_t source_x = 0, source_y = 0;

  // Cuts the rectangle to screen_width x screen_height; true when something is left.
  bool ToScreen(int screen_width, int screen_height) {
    if (x < 0) {
      width += x;
      source_x -= x;
      x = 0;
    }
    if (y < 0) {
      height += y;
      source_y -= y;
      y = 0;
    }
    width = std::min<std::int64_t>(width, screen_width - x);
    height = std::min<std::int64_t>(height, screen_height - y);
    return width > 0 && height > 0 && x < screen_width && y < screen_height;
  }

  static int Narrow(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  }
  void Store(int& out_x, int& out_y, int& out_width, int& out_height) const {
    out_x = Narrow(x);
    out_y = Narrow(y);
    out_width = Narrow(width);
    out_height = Narrow(height);
  }
};
