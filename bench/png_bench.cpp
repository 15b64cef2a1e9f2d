// PNG captures and thumbnails, each beside zlib doing the same compression work directly
// on the same raw bytes, and the capture-to-thumbnail area resize.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "graphics/image.h"
#include "graphics/resampling.h"

namespace {

// A capture-like picture: smooth gradients with a band of fine detail.
TImage MakePicture(int32_t width, int32_t height, uint32_t seed) {
  // One pointer walks the whole picture, four bytes a pixel with no step between rows, so the rows
  // must lie back to back.
  TImage image;
  image.Create(width, height);
  uint8_t* p = image.GetPixelData();
  uint32_t noise = seed;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += 4) {
      // The generator steps on every pixel, inside the band or not, so size and seed alone fix the
      // picture; two benchmarks given the same seed work on identical pixels.
      noise = noise * 1664525u + 1013904223u;
      // At a height of 960 the band is rows 721 to 959, at 118 rows 89 to 117.
      const bool detail = y > height * 3 / 4;
      // The sum can pass 255 and wraps in the cast: at width 1280 the last column gives 254, and
      // with noise 31 the 285 is stored as 29.
      p[0] = static_cast<uint8_t>(x * 255 / width + (detail ? (noise >> 24) % 32 : 0));
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>((x + y) / 4 + (detail ? (noise >> 16) % 16 : 0));
    }
  }
  return image;
}

// The rows the PNG writer compresses: a filter byte 0, then R, G, B of each pixel.
std::vector<uint8_t> RawRows(const TImage& image) {
  // A 1280 x 960 picture gives 960 * (1 + 1280 * 3) = 3,687,360 bytes.
  std::vector<uint8_t> raw;
  const uint8_t* p = image.GetPixelData();
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    raw.push_back(0);
    for (int32_t x = 0; x < image.GetWidth(); ++x, p += 4)
      raw.insert(raw.end(), {p[2], p[1], p[0]});
  }
  return raw;
}

// The buffer starts at the upper bound and is then cut to the length WritePng returns. Both calls
// take the same flag, so the bound is for the kind of file written.
std::vector<uint8_t> EncodePng(const TImage& image) {
  std::vector<uint8_t> out(image.GetPngSizeBound(false));
  out.resize(image.WritePng(out, false));
  return out;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw) {
  // compress2 reads size as the room available and overwrites it with the length produced, which
  // then trims the buffer.
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), raw.size(), 9);
  out.resize(size);
  return out;
}

void Png_EncodeCapture(benchmark::State& state) {
  // Size and seed must stay equal to those in Zlib_CompressCapture, or the two figures no longer
  // compare the same pixels.
  const TImage capture = MakePicture(1280, 960, 1);
  std::vector<uint8_t> out(capture.GetPngSizeBound(false));
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture.WritePng(out, false));
  }
}
BENCHMARK(Png_EncodeCapture);

void Zlib_CompressCapture(benchmark::State& state) {
  const std::vector<uint8_t> raw = RawRows(MakePicture(1280, 960, 1));
  std::vector<uint8_t> out(compressBound(raw.size()));
  for (auto _ : state) {
    // Set again on each pass, because compress2 leaves the compressed length here and the next
    // pass would be offered only that much room.
    uLongf size = out.size();
    benchmark::DoNotOptimize(compress2(out.data(), &size, raw.data(), raw.size(), 9));
  }
}
BENCHMARK(Zlib_CompressCapture);

constexpr int kThumbnails = 10;

void Png_DecodeTenThumbnails(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> files;
  for (int i = 0; i < kThumbnails; ++i)
    files.push_back(EncodePng(MakePicture(158, 118, uint32_t(i))));
  for (auto _ : state) {
    for (const auto& file : files) {
      // A new image for each file, so its construction and destruction count in the time.
      TImage image;
      benchmark::DoNotOptimize(image.LoadPng(file));
    }
  }
}
BENCHMARK(Png_DecodeTenThumbnails);

void Zlib_InflateTenThumbnails(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> streams;
  size_t raw_size = 0;
  for (int i = 0; i < kThumbnails; ++i) {
    const auto raw = RawRows(MakePicture(158, 118, uint32_t(i)));
    // Every picture has the same size, 118 * (1 + 158 * 3) = 56,050 bytes raw, so the last value
    // fits all ten streams.
    raw_size = raw.size();
    streams.push_back(Compress(raw));
  }
  std::vector<uint8_t> out(raw_size);
  for (auto _ : state) {
    for (const auto& stream : streams) {
      uLongf size = out.size();
      benchmark::DoNotOptimize(uncompress(out.data(), &size, stream.data(), stream.size()));
    }
  }
}
BENCHMARK(Zlib_InflateTenThumbnails);

void Image_AreaResizeCaptureToThumbnail(benchmark::State& state) {
  const TImage capture = MakePicture(1280, 960, 3);
  std::vector<uint8_t> thumbnail(158 * 118 * 4);
  for (auto _ : state) {
    // The ratios are not whole: 1280 / 158 is about 8.10 and 960 / 118 about 8.14, so source
    // pixels straddle the edges of thumbnail pixels.
    benchmark::DoNotOptimize(ResampleWith(static_cast<int32_t>(TResampleFilter::kAreaAverage),
                                          {thumbnail, 158, 118, 158},
                                          {capture.Bytes(), 1280, 960, 1280}));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Image_AreaResizeCaptureToThumbnail);

}  // namespace
