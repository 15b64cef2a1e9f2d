// Resampling filters that scale B, G, R, A pictures with straight alpha to a new size.
#pragma once

#include <cstdint>
#include <span>

enum class TResampleFilter : int32_t {
  kNearest = 0,
  kBilinear = 1,
  kBoxPyramid = 2,  // 2 x 2 halvings, then bilinear
  kCubicBSpline = 3,
  kCubicConvolution = 4,  // Keys, a = -0.75
  kAreaAverage = 5,       // alpha-weighted
};

// A picture the filters read: rows `stride` pixels apart, four bytes a pixel.
struct TResampleSource {
  std::span<const uint8_t> bytes;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// A picture the filters fill.
struct TResampleTarget {
  std::span<uint8_t> bytes;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// Runs one filter from src to dst. False for an unknown filter, sizes below 1, buffers
// too small for their sizes and strides, or when memory runs out.
bool ResampleWith(int32_t filter, TResampleTarget dst, TResampleSource src);

// Scales with `down_filter` when neither side grows and `up_filter` when neither shrinks;
// when one grows and the other shrinks, the width changes first with `down_filter`, then
// the height with `up_filter`.
bool Resample(int32_t down_filter, int32_t up_filter, TResampleTarget dst, TResampleSource src);
