// Writer of .sg image files: pixel frames in every storage type, JPEG frames, foreign chunks,
// padding, and deliberate damage for tests of the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// A picture with straight alpha: B, G, R, A per pixel, rows top-down.
struct SgPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// The fields of a "cRGB" chunk after its chunk header.
struct SgRgbFields {
  std::uint16_t storage_type = 0;
  std::uint16_t full_width = 0, full_height = 0;
  std::uint16_t x = 0, y = 0;
  std::uint16_t width = 0, height = 0;
  std::uint16_t bits_per_pixel = 24;
};

// The fields of a "cJPG" chunk after its chunk header.
struct SgJpegFields {
  std::uint16_t full_width = 0, full_height = 0;
  std::uint16_t x = 0, y = 0;
  std::uint16_t width = 0, height = 0;
  std::uint32_t seed = 0;
};

// How one chunk is laid out, and what in its header to falsify.
struct SgChunkLayout {
  std::size_t gap_before_payload = 0;  // bytes between the fields and the payload
  std::size_t gap_after_payload = 0;   // bytes between the payload and the next chunk
  std::optional<std::uint32_t> chunk_size;
  std::optional<std::uint32_t> payload_offset;
  std::optional<std::uint32_t> payload_size;
};

// The payload of a "cRGB" chunk of storage type 0 to 4 for the picture (4-byte pixels when
// with_alpha). Types 2 and 4 need at most 256 colours and type 4 no alpha: nothing otherwise.
// Alpha in type 2 is kept to 4 bits: 0 or n * 16 + 15.
std::optional<std::vector<std::uint8_t>> EncodeSgPayload(int storage_type, bool with_alpha,
                                                         const SgPicture& picture);

// Pieces of the kept payloads, for building damaged ones: a palette-RLE row and a Huffman
// row stream in the layout the reader expects.
std::vector<std::uint8_t> BuildRowTablePayload(
    std::span<const std::uint8_t> before_table, std::span<const std::vector<std::uint8_t>> rows,
    std::span<const std::uint8_t> between_table_and_rows = {});

// A baseline JPEG of the picture's colours (alpha ignored).
std::vector<std::uint8_t> EncodeJpeg(const SgPicture& picture, int quality = 90);

class SgFileWriter {
 public:
  void AddRgbFrame(const SgRgbFields& fields, std::span<const std::uint8_t> payload,
                   SgChunkLayout layout = {});
  // Scrambles the JPEG stream with the seed of the fields.
  void AddJpegFrame(const SgJpegFields& fields, std::span<const std::uint8_t> jpeg,
                    SgChunkLayout layout = {});
  // A chunk with another tag (4 letters) and only a payload.
  void AddChunk(const std::string& tag, std::span<const std::uint8_t> payload,
                SgChunkLayout layout = {});
  // Raw bytes appended after the chunks so far (not a chunk).
  void AddBytes(std::span<const std::uint8_t> bytes);

  // The file; total overrides the size the header states.
  std::vector<std::uint8_t> Finish(std::optional<std::uint32_t> total = std::nullopt) const;

 private:
  void AddFramedChunk(const char* tag, std::span<const std::uint8_t> fields,
                      std::span<const std::uint8_t> payload, const SgChunkLayout& layout);
  std::vector<std::uint8_t> body_;
};

// One call for the common case: a file of one frame of the picture in the given type.
std::optional<std::vector<std::uint8_t>> WriteSgFile(int storage_type, bool with_alpha,
                                                     const SgPicture& picture);

}  // namespace tools
