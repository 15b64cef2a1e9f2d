// A picture in plain memory, straight-alpha B, G, R, A: for PNG and BMP files and thumbnails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "graphics/resampling.h"

// How `TImage::Composite` mixes the colours of two pixels; apart from the compositor's
// own blend modes.
enum class TImageBlend : int32_t {
  kNormal = 0,
  kHardLight = 1,
  kScreen = 2,
  kMultiply = 3,
};

class TImage {
 public:
  static constexpr int32_t kDefaultDownFilter = static_cast<int32_t>(TResampleFilter::kAreaAverage);
  static constexpr int32_t kDefaultUpFilter =
      static_cast<int32_t>(TResampleFilter::kCubicConvolution);

  struct TBox {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const TBox&) const = default;
  };

  TImage() = default;
  TImage(const TImage& other);
  TImage& operator=(const TImage& other);
  ~TImage() = default;

  // Takes the other's size and pixels (not its filters); nothing when other is this.
  void CopyFrom(const TImage& other);
  // Back to the state after construction.
  void Free();
  // An opaque black image.
  bool Create(int32_t width, int32_t height);
  // Every pixel B = value bits 31-24, G = 23-16, R = 15-8, A = 7-0. An image that cannot be
  // allocated stays empty and the result is false.
  bool Create(int32_t width, int32_t height, uint32_t value);

  int32_t GetWidth() const { return pixels_ != nullptr ? width_ : 0; }
  int32_t GetHeight() const { return pixels_ != nullptr ? height_ : 0; }
  const uint8_t* GetPixelData() const { return pixels_.get(); }
  uint8_t* GetPixelData() { return pixels_.get(); }
  std::span<const uint8_t> Bytes() const;
  int32_t GetDownFilter() const { return down_filter_; }
  int32_t GetUpFilter() const { return up_filter_; }
  void SetFilters(int32_t down, int32_t up);

  bool HasAlpha() const;
  // 4 for mode 2, or mode 1 with some alpha; otherwise 3.
  int ChannelsFor(int mode) const;

  // Row transfer: four bytes a pixel in the order A, R, G, B. Both stop at the right edge
  // and at the end of the buffer; they return the pixels moved.
  int32_t GetPixels(int32_t x, int32_t y, int32_t count, std::span<uint8_t> out) const;
  int32_t SetPixels(int32_t x, int32_t y, int32_t count, std::span<const uint8_t> in);
  int32_t SetRow(int32_t y, std::span<const uint8_t> in);

  // The smallest rectangle holding every pixel whose alpha is not 0; all 0 when none does.
  TBox GetBoundingBox() const;

  // Replaces the image by a decoded PNG file; false (image unchanged) on refused data.
  bool LoadPng(std::span<const uint8_t> data);
  // The room WritePng needs; a true bound for any content. 0 for an empty image.
  size_t GetPngSizeBound(bool keep_alpha) const;
  // Writes a PNG file (RGBA when keeping alpha and some pixel is not opaque, else RGB);
  // returns its size, 0 on failure.
  size_t WritePng(std::span<uint8_t> out, bool keep_alpha) const;
  size_t GetBmpSize(bool keep_alpha) const;
  // Writes a bottom-up BMP file of 24 or 32 bits a pixel; returns its size, 0 when out is
  // too small.
  size_t WriteBmp(std::span<uint8_t> out, bool keep_alpha) const;

  // Resamples to width x height with the image's filters; on failure the image is empty.
  bool Resize(int32_t width, int32_t height);
  // Blends the w x h rectangle of source at (sx, sy) onto this image at (x, y); a w or h
  // of 0 means the source's whole width or height.
  void Composite(int32_t x, int32_t y, const TImage& source, TImageBlend mode, int32_t sx,
                 int32_t sy, int32_t w, int32_t h);

 private:
  size_t Stride() const { return static_cast<size_t>(width_) * 4; }
  uint8_t* PixelAt(int32_t x, int32_t y);
  const uint8_t* PixelAt(int32_t x, int32_t y) const;
  bool ColumnHasInk(int32_t x) const;
  bool RowHasInk(int32_t y, int32_t x, int32_t w) const;

  int32_t down_filter_ = kDefaultDownFilter;
  int32_t up_filter_ = kDefaultUpFilter;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<uint8_t[]> pixels_;
};
