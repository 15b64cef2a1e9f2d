// Free-standing images: creation, row transfer, bounding box, blending, resizing, and
// the PNG and BMP files made from them.
#include "graphics/image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/png.h"

namespace {

// Pixel data beyond this would overflow the 32-bit sizes of the files made from them.
constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFFu;
// The 14-byte file header plus the 40-byte info header. Pixel rows start right after them, so
// WriteBmp also stores this as the data offset at byte 10.
constexpr size_t kBmpHeaderBytes = 54;

// Lowest byte first: 54 in 4 bytes becomes 54, 0, 0, 0. Keep bytes at 4 or less, since shifting a
// 32-bit value by 32 is undefined.
void WriteLittleEndian(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// BMP rows are padded to a multiple of 4 bytes: 3 pixels of 3 channels take 9 bytes, and (9 + 3) &
// ~3 gives 12.
size_t BmpStride(int32_t width, int channels) {
  return (static_cast<size_t>(width) * static_cast<size_t>(channels) + 3) & ~size_t{3};
}

size_t BmpSize(int32_t width, int32_t height, int channels) {
  return kBmpHeaderBytes + static_cast<size_t>(height) * BmpStride(width, channels);
}

// Takes destination cd and source cs in 0 to 255 and returns the mixed colour before alpha is
// applied. A mode outside the listed ones gives the source colour, as the normal one does.
double Blend(TImageBlend mode, double cd, double cs) {
  switch (mode) {
    case TImageBlend::kHardLight:
      // The source picks the branch: cs 64 over cd 100 multiplies to about 50, cs 200 over cd 100
      // screens to about 188.
      return cs < 128 ? 2 * cs * cd / 255 : 255 - 2 * (255 - cd) * (255 - cs) / 255;
    case TImageBlend::kScreen:
      return 255 - (255 - cs) * (255 - cd) / 255;
    case TImageBlend::kMultiply:
      return cs * cd / 255;
    case TImageBlend::kNormal:
      break;
  }
  return cs;
}

// Truncates rather than rounds, so 150.9 becomes 150. The clamp comes first because converting a
// double outside the byte range is undefined.
uint8_t ToByte(double value) { return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0)); }

// Source-over compositing with a separable blend mode, in 0 to 255 units. Numerator and
// denominator are whole numbers for the normal mode, so an opaque source gives its own
// colours, an opaque destination stays opaque, and a source over a transparent
// destination keeps its colours and alpha, for every value.
void BlendPixel(uint8_t* d, const uint8_t* s, TImageBlend mode) {
  const double as = s[3];
  const double ad = d[3];
  if (as == 0) return;  // a transparent source leaves the destination as it is
  // The resulting alpha times 255. As as is at least 1 here, the divisor below cannot be 0. as 128
  // over ad 255 gives 65025, which is alpha 255.
  const double coverage = 255 * as + ad * (255 - as);
  for (int c = 0; c < 3; ++c) {
    const double cs = s[c];
    const double cd = d[c];
    const double blended = Blend(mode, cd, cs);
    // Adds the source, the blend difference where both pixels have alpha, and the destination
    // showing through. Normal mode with as 128, ad 255, cs 200 and cd 100 gives 9766500 / 65025,
    // stored as 150.
    const double value =
        (255 * as * cs + as * ad * (blended - cs) + (255 - as) * ad * cd) / coverage;
    d[c] = ToByte(value);
  }
  d[3] = ToByte(coverage / 255);
}

// One decoded row of samples in file order to B, G, R, A.
void ConvertPngRow(const TPngReader& reader, std::span<const uint8_t> row, uint8_t* to) {
  const size_t width = static_cast<size_t>(reader.Width());
  switch (reader.ColorType()) {
    case 2:
      for (size_t x = 0; x < width; ++x, to += 4) {
        to[0] = row[x * 3 + 2], to[1] = row[x * 3 + 1], to[2] = row[x * 3], to[3] = 255;
      }
      break;
    case 6:
      for (size_t x = 0; x < width; ++x, to += 4) {
        to[0] = row[x * 4 + 2], to[1] = row[x * 4 + 1], to[2] = row[x * 4], to[3] = row[x * 4 + 3];
      }
      break;
    default:
      for (size_t x = 0; x < width; ++x, to += 4) {
        const auto& entry = reader.Palette()[row[x]];
        to[0] = entry.b, to[1] = entry.g, to[2] = entry.r, to[3] = entry.a;
      }
      break;
  }
}

}  // namespace

TImage::TImage(const TImage& other) { CopyFrom(other); }

TImage& TImage::operator=(const TImage& other) {
  CopyFrom(other);
  return *this;
}

void TImage::CopyFrom(const TImage& other) {
  // Without this test Free would drop the very pixels about to be copied.
  if (&other == this) return;
  Free();
  if (other.pixels_ == nullptr) return;
  // When the allocation fails, this image ends up empty and the caller gets no report of it.
  if (Create(other.width_, other.height_, 0)) {
    std::memcpy(pixels_.get(), other.pixels_.get(), Stride() * static_cast<size_t>(height_));
  }
}

// Also puts the filters back to their defaults, so Create and CopyFrom lose what SetFilters chose.
// LoadPng and Resize avoid calling it on this image and keep the filters.
void TImage::Free() {
  pixels_.reset();
  width_ = height_ = 0;
  down_filter_ = kDefaultDownFilter;
  up_filter_ = kDefaultUpFilter;
}

bool TImage::Create(int32_t width, int32_t height) { return Create(width, height, 255); }

bool TImage::Create(int32_t width, int32_t height, uint32_t value) {
  // The old picture goes before the size is checked, so a refused size also leaves the image
  // empty.
  Free();
  if (width < 1 || height < 1) return false;
  // Computed in 64 bits: two sides of 2^31 - 1 still give just under 2^64. 20000 x 30000 needs
  // 2400000000 bytes and is refused.
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  if (bytes > kMaxPixelBytes) return false;
  // With nothrow a failed allocation gives null and so a false result instead of an exception.
  pixels_.reset(new (std::nothrow) uint8_t[bytes]);
  if (pixels_ == nullptr) return false;
  width_ = width;
  height_ = height;
  const uint8_t pixel[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  for (uint64_t i = 0; i < bytes; i += 4) std::memcpy(&pixels_[i], pixel, 4);
  return true;
}

std::span<const uint8_t> TImage::Bytes() const {
  if (pixels_ == nullptr) return {};
  return {pixels_.get(), Stride() * static_cast<size_t>(height_)};
}

void TImage::SetFilters(int32_t down, int32_t up) {
  down_filter_ = down;
  up_filter_ = up;
}

// Does no range check: the caller must already know that pixels exist and that x and y lie inside
// the image.
uint8_t* TImage::PixelAt(int32_t x, int32_t y) {
  return pixels_.get() + static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * 4;
}

const uint8_t* TImage::PixelAt(int32_t x, int32_t y) const {
  return pixels_.get() + static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * 4;
}

bool TImage::HasAlpha() const {
  const auto bytes = Bytes();
  for (size_t i = 3; i < bytes.size(); i += 4) {
    if (bytes[i] != 255) return true;
  }
  return false;
}

int TImage::ChannelsFor(int mode) const { return mode == 2 || (mode == 1 && HasAlpha()) ? 4 : 3; }

int32_t TImage::GetPixels(int32_t x, int32_t y, int32_t count, std::span<uint8_t> out) const {
  if (pixels_ == nullptr || x < 0 || x >= width_ || y < 0 || y >= height_ || count < 1) return 0;
  // The least of the request, the pixels left in the row and the whole pixels the buffer holds:
  // width 10, x 7, count 5 and 40 bytes give min(5, 3, 10) = 3. Counts below 1 were turned away
  // above, so the cast cannot produce a huge number.
  const int32_t n = static_cast<int32_t>(std::min<size_t>(
      {static_cast<size_t>(count), static_cast<size_t>(width_ - x), out.size() / 4}));
  const uint8_t* from = PixelAt(x, y);
  for (int32_t i = 0; i < n; ++i, from += 4) {
    uint8_t* to = &out[static_cast<size_t>(i) * 4];
    to[0] = from[3];
    to[1] = from[2];
    to[2] = from[1];
    to[3] = from[0];
  }
  return n;
}

int32_t TImage::SetPixels(int32_t x, int32_t y, int32_t count, std::span<const uint8_t> in) {
  if (pixels_ == nullptr || x < 0 || x >= width_ || y < 0 || y >= height_ || count < 1) return 0;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(
      {static_cast<size_t>(count), static_cast<size_t>(width_ - x), in.size() / 4}));
  uint8_t* to = PixelAt(x, y);
  for (int32_t i = 0; i < n; ++i, to += 4) {
    const uint8_t* from = &in[static_cast<size_t>(i) * 4];
    to[0] = from[3];
    to[1] = from[2];
    to[2] = from[1];
    to[3] = from[0];
  }
  return n;
}

int32_t TImage::SetRow(int32_t y, std::span<const uint8_t> in) {
  return SetPixels(0, y, width_, in);
}

bool TImage::ColumnHasInk(int32_t x) const {
  for (int32_t y = 0; y < height_; ++y) {
    if (PixelAt(x, y)[3] != 0) return true;
  }
  return false;
}

// A w of 0 gives false, which GetBoundingBox relies on for an image without ink.
bool TImage::RowHasInk(int32_t y, int32_t x, int32_t w) const {
  for (int32_t i = x; i < x + w; ++i) {
    if (PixelAt(i, y)[3] != 0) return true;
  }
  return false;
}

TImage::TBox TImage::GetBoundingBox() const {
  TBox box;
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  // Starting at width means that, without ink, the loop from the right does not run and box.width
  // stays 0. Ink in columns 3 to 6 gives x 3 and width 6 - 3 + 1 = 4.
  box.x = width;
  for (int32_t x = 0; x < width; ++x) {
    if (ColumnHasInk(x)) {
      box.x = x;
      break;
    }
  }
  for (int32_t x = width - 1; x >= box.x; --x) {
    if (ColumnHasInk(x)) {
      box.width = x - box.x + 1;
      break;
    }
  }
  if (box.width == 0) box.x = 0;
  box.y = height;
  for (int32_t y = 0; y < height; ++y) {
    if (RowHasInk(y, box.x, box.width)) {
      box.y = y;
      break;
    }
  }
  for (int32_t y = height - 1; y >= box.y; --y) {
    if (RowHasInk(y, box.x, box.width)) {
      box.height = y - box.y + 1;
      break;
    }
  }
  if (box.height == 0) box.y = 0;
  return box;
}

bool TImage::LoadPng(std::span<const uint8_t> data) {
  TPngReader reader;
  if (!reader.Decode(data)) return false;
  // Decoding into a separate image keeps this one whole until the steps that can fail have passed.
  TImage decoded;
  if (!decoded.Create(reader.Width(), reader.Height())) return false;
  for (int32_t y = 0; y < reader.Height(); ++y) {
    ConvertPngRow(reader, reader.Row(y), decoded.PixelAt(0, y));
  }
  pixels_ = std::move(decoded.pixels_);
  width_ = decoded.width_;
  height_ = decoded.height_;
  return true;
}

// Picks the channels as WritePng does, so the bound fits that call while the pixels and keep_alpha
// stay the same.
size_t TImage::GetPngSizeBound(bool keep_alpha) const {
  return PngFileBound(GetWidth(), GetHeight(), ChannelsFor(keep_alpha ? 1 : 0));
}

size_t TImage::WritePng(std::span<uint8_t> out, bool keep_alpha) const {
  return WritePngFile(*this, out, ChannelsFor(keep_alpha ? 1 : 0));
}

size_t TImage::GetBmpSize(bool keep_alpha) const {
  return BmpSize(GetWidth(), GetHeight(), ChannelsFor(keep_alpha ? 1 : 0));
}

size_t TImage::WriteBmp(std::span<uint8_t> out, bool keep_alpha) const {
  const int channels = ChannelsFor(keep_alpha ? 1 : 0);
  const size_t stride = BmpStride(GetWidth(), channels);
  // One look at the alpha: the size follows from the channels chosen.
  const size_t size = BmpSize(GetWidth(), GetHeight(), channels);
  if (out.size() < size) return 0;
  // Row padding and the header fields not set below stay 0, among them compression, where 0 means
  // uncompressed.
  std::fill_n(out.begin(), size, uint8_t{0});
  uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  WriteLittleEndian(h + 2, static_cast<uint32_t>(size), 4);
  WriteLittleEndian(h + 10, kBmpHeaderBytes, 4);
  WriteLittleEndian(h + 14, 40, 4);
  WriteLittleEndian(h + 18, static_cast<uint32_t>(GetWidth()), 4);
  // A positive height declares bottom-up rows, so image row 0 is stored last: with height 3 it
  // lands 2 strides after the header.
  WriteLittleEndian(h + 22, static_cast<uint32_t>(GetHeight()), 4);
  WriteLittleEndian(h + 26, 1, 2);
  WriteLittleEndian(h + 28, static_cast<uint32_t>(8 * channels), 2);
  WriteLittleEndian(h + 34, static_cast<uint32_t>(size - kBmpHeaderBytes), 4);
  for (int32_t y = 0; y < GetHeight(); ++y) {
    uint8_t* to = h + kBmpHeaderBytes + static_cast<size_t>(GetHeight() - 1 - y) * stride;
    const uint8_t* from = PixelAt(0, y);
    for (int32_t x = 0; x < GetWidth(); ++x, from += 4, to += channels) {
      std::memcpy(to, from, static_cast<size_t>(channels));
    }
  }
  return size;
}

bool TImage::Resize(int32_t width, int32_t height) {
  TImage resized;
  bool done = pixels_ != nullptr && resized.Create(width, height, 0);
  if (done) {
    done = Resample(down_filter_, up_filter_,
                    {{resized.pixels_.get(), resized.Stride() * static_cast<size_t>(height)},
                     width,
                     height,
                     width},
                    {Bytes(), width_, height_, width_});
  }
  // Clears the members by hand instead of calling Free, so the filters outlive a failed resize.
  if (!done) {
    pixels_.reset();
    width_ = height_ = 0;
    return false;
  }
  pixels_ = std::move(resized.pixels_);
  width_ = width;
  height_ = height;
  return true;
}

void TImage::Composite(int32_t x, int32_t y, const TImage& source, TImageBlend mode, int32_t sx,
                       int32_t sy, int32_t w, int32_t h) {
  if (pixels_ == nullptr || source.pixels_ == nullptr) return;
  if (x < 0 || y < 0 || sx < 0 || sy < 0 || w < 0 || h < 0) return;
  if (w == 0) w = source.width_;
  if (h == 0) h = source.height_;
  // A source 100 wide with sx 30 and w 0 became w 100 above and is cut to 70 or less here. A start
  // beyond an edge gives 0 or a negative size, and the loops do nothing.
  w = std::min({w, source.width_ - sx, width_ - x});
  h = std::min({h, source.height_ - sy, height_ - y});
  for (int32_t row = 0; row < h; ++row) {
    for (int32_t col = 0; col < w; ++col) {
      BlendPixel(PixelAt(x + col, y + row), source.PixelAt(sx + col, sy + row), mode);
    }
  }
}
