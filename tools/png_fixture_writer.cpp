// The PNG fixture writer for tests.
#include "tools/png_fixture_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

namespace tools {

namespace {

// Most significant byte first, as PNG stores its integers.
void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Picks the neighbour closest to a + b - c. Ties go to a, then b, and a decoder relies on that
// same order. With a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c
// wins.
uint8_t PaethPredict(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

int PngSamplesPerPixel(uint8_t color_type) {
  // The format's table by colour type: grey, -, RGB, palette, grey-alpha, -, RGBA.
  static constexpr int kSamples[] = {1, 1, 3, 1, 2, 1, 4};
  // Colour types past the table count as one sample, so a deliberately bad header still gets a row
  // size.
  return color_type < std::size(kSamples) ? kSamples[color_type] : 1;
}

size_t PngRowBytes(const PngHeader& header) {
  // The product is taken in 64 bits because a large width times depth and samples can pass 32
  // bits.
  const uint64_t bits = uint64_t{header.width} * header.bit_depth *
                        static_cast<uint64_t>(PngSamplesPerPixel(header.color_type));
  // Rounds up to whole bytes: 5 grey pixels of 1 bit take 5 bits, (5 + 7) / 8 = 1 byte.
  return static_cast<size_t>((bits + 7) / 8);
}

uint32_t PngChunkCrc(std::string_view type, std::span<const uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
  // zlib's crc32 takes a null buffer as a request for its start value.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  return static_cast<uint32_t>(crc);
}

PngFileBuilder& PngFileBuilder::Signature() {
  static constexpr uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  return Bytes(kSignature);
}

PngFileBuilder& PngFileBuilder::Chunk(std::string_view type, std::span<const uint8_t> data) {
  return ChunkWithCrc(type, data, PngChunkCrc(type, data));
}

PngFileBuilder& PngFileBuilder::ChunkWithCrc(std::string_view type, std::span<const uint8_t> data,
                                             uint32_t crc) {
  // The length counts the data alone, without type or CRC, and stays true to the data even when
  // the given CRC is wrong.
  PutBigEndian32(bytes_, static_cast<uint32_t>(data.size()));
  bytes_.insert(bytes_.end(), type.begin(), type.end());
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  PutBigEndian32(bytes_, crc);
  return *this;
}

PngFileBuilder& PngFileBuilder::Header(const PngHeader& header) {
  return Chunk("IHDR", PngHeaderData(header));
}

PngFileBuilder& PngFileBuilder::End() { return Chunk("IEND", {}); }

PngFileBuilder& PngFileBuilder::Bytes(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// Splits are positions in the whole stream, not lengths. A 10-byte stream with splits 4, 4, 7
// gives chunks of 4, 0, 3 and 3 bytes; the last chunk is written even when nothing is left for it.
PngFileBuilder& PngFileBuilder::ImageData(std::span<const uint8_t> zlib_stream,
                                          std::span<const size_t> splits) {
  size_t from = 0;
  for (size_t split : splits) {
    // A descending split would make the length below wrap around. Chunks appended before the throw
    // stay in the builder.
    if (split < from || split > zlib_stream.size()) throw std::invalid_argument("bad IDAT split");
    Chunk("IDAT", zlib_stream.subspan(from, split - from));
    from = split;
  }
  return Chunk("IDAT", zlib_stream.subspan(from));
}

std::vector<uint8_t> PngHeaderData(const PngHeader& header) {
  std::vector<uint8_t> data;
  PutBigEndian32(data, header.width);
  PutBigEndian32(data, header.height);
  data.insert(data.end(), {header.bit_depth, header.color_type, header.compression, header.filter,
                           header.interlace});
  return data;
}

std::vector<uint8_t> PngFilterRows(std::span<const uint8_t> samples, size_t row_bytes, size_t bpp,
                                   std::span<const PngFilter> filters) {
  // The zero test must come first, since the remainder would divide by it; an empty filter list
  // would do the same in the row loop. Empty samples pass and give an empty result.
  if (row_bytes == 0 || samples.size() % row_bytes != 0 || filters.empty()) {
    throw std::invalid_argument("samples are not whole rows");
  }
  const size_t rows = samples.size() / row_bytes;
  std::vector<uint8_t> out;
  out.reserve(rows * (row_bytes + 1));
  for (size_t y = 0; y < rows; ++y) {
    const PngFilter filter = filters[y % filters.size()];
    out.push_back(static_cast<uint8_t>(filter));
    const uint8_t* row = &samples[y * row_bytes];
    // Predictions read the unfiltered samples, never the filtered output. The row above the first
    // one counts as zeros, as do the bytes left of a row's start.
    const uint8_t* up = y > 0 ? row - row_bytes : nullptr;
    for (size_t i = 0; i < row_bytes; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = up != nullptr ? up[i] : 0;
      const int c = up != nullptr && i >= bpp ? up[i - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case PngFilter::kNone:
          break;
        case PngFilter::kSub:
          predicted = a;
          break;
        case PngFilter::kUp:
          predicted = b;
          break;
        case PngFilter::kAverage:
          predicted = (a + b) / 2;
          break;
        case PngFilter::kPaeth:
          predicted = PaethPredict(a, b, c);
          break;
      }
      // The difference wraps modulo 256: 5 predicted as 10 is stored as 251, and a decoder adding
      // 10 gets 261, which is 5 again.
      out.push_back(static_cast<uint8_t>(row[i] - predicted));
    }
  }
  return out;
}

std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> bytes, int level) {
  // Goes in as the room available, the worst case for this input, and comes back as the length
  // used, hence the resize below.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> WritePngFixture(const PngFixture& fixture) {
  const size_t row_bytes = PngRowBytes(fixture.header);
  // Filters work on bytes, so pixels smaller than a byte use a distance of 1: 1-bit grey gives 1 *
  // 1 / 8 = 0, raised to 1, while 8-bit RGB gives 3.
  const size_t bpp =
      std::max<size_t>(1, static_cast<size_t>(PngSamplesPerPixel(fixture.header.color_type)) *
                              fixture.header.bit_depth / 8);
  const auto stream = ZlibCompress(PngFilterRows(fixture.samples, row_bytes, bpp, fixture.filters));
  PngFileBuilder file;
  file.Signature().Header(fixture.header);
  // The format wants the palette before the transparency, and both before the image data.
  if (!fixture.palette.empty()) {
    std::vector<uint8_t> plte;
    for (const auto& entry : fixture.palette) plte.insert(plte.end(), entry.begin(), entry.end());
    file.Chunk("PLTE", plte);
  }
  if (!fixture.transparency.empty()) file.Chunk("tRNS", fixture.transparency);
  // Build returns a reference into the local builder; returning by value copies the bytes before
  // it is destroyed.
  return file.ImageData(stream, fixture.idat_splits).End().Build();
}

}  // namespace tools
