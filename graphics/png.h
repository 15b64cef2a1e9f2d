// The PNG codec of free-standing images: chunk checksums, reader and writer over zlib.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class TImage;

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320); one object per chunk.
class TCrc32 {
 public:
  TCrc32();
  // Runs the bytes through the checksum and returns the value so far.
  uint32_t Update(std::span<const uint8_t> bytes);

 private:
  uint32_t value_ = 0xFFFFFFFFu;
};

// The PNG Paeth predictor.
uint8_t Paeth(uint8_t left, uint8_t up, uint8_t upper_left);

// Decodes PNG files held in memory. Only what the program meets is accepted: bit depth 8,
// colour types 2 (RGB), 3 (palette) and 6 (RGBA), not interlaced, at most kMaxSide pixels
// a side; every other form fails once its header is read.
class TPngReader {
 public:
  static constexpr int32_t kMaxSide = 8192;

  struct TPaletteEntry {
    uint8_t r = 0, g = 0, b = 0, a = 255;
  };

  TPngReader();
  ~TPngReader();
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  // True when the whole file decoded: a header, every row, and the end chunk.
  bool Decode(std::span<const uint8_t> data);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t ColorType() const { return color_type_; }
  int32_t Channels() const { return channels_; }
  int32_t RowBytes() const { return row_bytes_; }
  // Entries past the file's palette stay opaque black.
  const std::array<TPaletteEntry, 256>& Palette() const { return palette_; }
  int32_t PaletteCount() const { return palette_count_; }
  // Row y of the decoded samples, in file order.
  std::span<const uint8_t> Row(int32_t y) const;

 private:
  class Inflater;
  enum class Step { kContinue, kEnd, kFail };

  void Reset();
  Step TakeChunk(std::span<const uint8_t> type, std::span<const uint8_t> body);
  Step TakeHeader(std::span<const uint8_t> body);
  void TakePalette(std::span<const uint8_t> body);
  void TakeTransparency(std::span<const uint8_t> body);
  Step TakeImageData(std::span<const uint8_t> body);
  size_t RowTotal() const { return static_cast<size_t>(row_bytes_) + 1; }
  void TakeStagedRows();
  void FinishRow(const uint8_t* filtered);

  int32_t width_ = 0, height_ = 0;
  int32_t color_type_ = 0;
  int32_t channels_ = 0;
  std::array<TPaletteEntry, 256> palette_{};
  int32_t palette_count_ = 0;
  int32_t row_bytes_ = 0;
  std::unique_ptr<uint8_t[]> pixels_;
  // Inflated rows not yet unfiltered, each its filter byte and its filtered samples; the
  // last may be partial. Several rows at a time keep zlib on its fast path.
  std::unique_ptr<uint8_t[]> staging_;
  size_t staging_capacity_ = 0;
  size_t staged_ = 0;
  int32_t current_row_ = 0;
  bool seen_header_ = false;
  bool seen_image_data_ = false;
  std::unique_ptr<Inflater> inflater_;
};

// The room WritePngFile needs for an image of this size and channel count (3 or 4): a
// true bound even for data that do not compress. 0 when such a file cannot be written.
size_t PngFileBound(int32_t width, int32_t height, int channels);

// Writes a PNG file of the image with 3 (RGB) or 4 (RGBA) channels into out; returns its
// size, or 0 when the image is empty, out is too small or compression failed.
size_t WritePngFile(const TImage& image, std::span<uint8_t> out, int channels);
