// Window scaling: maps logical rectangles to a smaller window and box-filters the frame into it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry.h"

// One of the three supported reductions: blocks of d x d window pixels from s x s logical ones.
struct TWindowRatio {
  int d = 1;
  int s = 1;
  friend bool operator==(const TWindowRatio&, const TWindowRatio&) = default;
};

// The reduction from the logical size to the window size (2:1, 8:5 or 5:4 in both directions
// alike); nullopt for any other pair of sizes.
std::optional<TWindowRatio> WindowRatioFor(platform::Size logical, platform::Size window);

// Window coordinates of a logical rectangle: the near edges rounded down, the far edges up,
// so the window rectangle covers every window pixel the logical one touches.
platform::Rect MapRectToWindow(const platform::Rect& rect, platform::Size logical,
                               platform::Size window);

// The area widened to whole blocks of the ratio and cut to the window.
platform::Rect WidenToBlocks(const platform::Rect& area, TWindowRatio ratio, platform::Size window);

// Box-filters `area` (window coordinates, widened to whole blocks) of the 32-bit logical frame
// into the window pixels; byte 3 of every written window pixel becomes 0. Does nothing when the
// sizes are not one of the three ratios or the buffers are too small for them.
void Downsample(const platform::Rect& area, std::span<const std::uint8_t> logical_pixels,
                platform::Size logical, std::span<std::uint8_t> window_pixels,
                platform::Size window);
