// PNG files for tests, any filter per row, any IDAT split, and damaged forms chunk by chunk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools {

// The PNG filter types.
enum class PngFilter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct PngHeader {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t bit_depth = 8;
  uint8_t color_type = 2;
  uint8_t compression = 0;
  uint8_t filter = 0;
  uint8_t interlace = 0;
};

// Samples per pixel of a colour type (palette and grey 1, grey-alpha 2, RGB 3, RGBA 4).
int PngSamplesPerPixel(uint8_t color_type);
// Bytes of one unfiltered row.
size_t PngRowBytes(const PngHeader& header);

// Assembles a file chunk by chunk; nothing is checked, so any damage can be built.
class PngFileBuilder {
 public:
  PngFileBuilder& Signature();
  // A chunk with its correct CRC.
  PngFileBuilder& Chunk(std::string_view type, std::span<const uint8_t> data);
  // A chunk whose stored CRC is the given value.
  PngFileBuilder& ChunkWithCrc(std::string_view type, std::span<const uint8_t> data, uint32_t crc);
  PngFileBuilder& Header(const PngHeader& header);
  PngFileBuilder& End();
  // Raw bytes, e.g. a cut-off chunk.
  PngFileBuilder& Bytes(std::span<const uint8_t> bytes);
  // The image data as IDAT chunks, split before each of the given offsets (ascending).
  PngFileBuilder& ImageData(std::span<const uint8_t> zlib_stream,
                            std::span<const size_t> splits = {});

  const std::vector<uint8_t>& Build() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The CRC of a chunk's type and data, by zlib's own routine.
uint32_t PngChunkCrc(std::string_view type, std::span<const uint8_t> data);
// The header chunk's 13 bytes.
std::vector<uint8_t> PngHeaderData(const PngHeader& header);
// Filters unfiltered rows (row_bytes each) with filters[y % filters.size()] per row, each row
// prefixed by its filter byte; `bpp` is the byte distance to the left neighbour.
std::vector<uint8_t> PngFilterRows(std::span<const uint8_t> samples, size_t row_bytes, size_t bpp,
                                   std::span<const PngFilter> filters);
// A zlib stream of the bytes.
std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> bytes, int level = 6);

// A whole well-formed 8-bit file of the samples (row after row, in file order).
struct PngFixture {
  PngHeader header;
  std::vector<uint8_t> samples;
  std::vector<PngFilter> filters = {PngFilter::kNone};
  std::vector<size_t> idat_splits;
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> transparency;
};
std::vector<uint8_t> WritePngFixture(const PngFixture& fixture);

}  // namespace tools
