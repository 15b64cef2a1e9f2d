// Bounded decoders of the stored row forms of image frames: RLE units, palette RLE units and
// Huffman-coded palette deltas. Each stops at the end of its input and at its pixel count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/bounded_reader.h"

// One RLE control: a run repeats one value, a literal copies count values.
struct RleControl {
  bool run = false;
  std::size_t count = 0;
};

// Bits read from the most significant bit of each byte down, then the next byte.
class CodeBitReader {
 public:
  explicit CodeBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<unsigned> Bit();
  // A field of n bits, most significant first.
  std::optional<std::uint32_t> Bits(unsigned n);
  // The next eight bits without reading them, when that many remain.
  std::optional<unsigned> PeekByte() const;
  void Skip(unsigned n) { bit_ += n; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_ = 0;
};

// Control byte of the plane and pixel RLE forms: bit 7 run, bit 6 a 14-bit count.
std::optional<RleControl> ReadRleControl(BoundedReader& reader);

// Decodes one plane of planar RLE into out (exactly out.size() values when the stream holds
// them); returns the number of values written.
std::size_t DecodeRlePlane(BoundedReader& reader, std::span<std::uint8_t> out);

// Decodes a pixel RLE row of bytes_per_pixel-byte pixels (3 or 4) into out, 4 bytes a pixel:
// 4-byte pixels are copied, 3-byte pixels get a fourth byte of 0. Returns pixels written.
std::size_t DecodePixelRleRow(std::span<const std::uint8_t> stream, int bytes_per_pixel,
                              std::span<std::uint8_t> out);

// One pixel of a palette RLE row: its expanded alpha (255 without alpha) and palette index.
struct PaletteRlePixel {
  std::uint8_t alpha = 0;
  std::uint8_t index = 0;
};

// Expands a 4-bit alpha nibble: 0 stays 0, n becomes n * 16 + 15.
constexpr std::uint8_t ExpandAlphaNibble(unsigned nibble) {
  return nibble == 0 ? 0 : static_cast<std::uint8_t>(nibble * 16 + 15);
}

// Decodes a palette RLE row into out; returns the pixels written.
std::size_t DecodePaletteRleRow(std::span<const std::uint8_t> stream, bool has_alpha,
                                std::span<PaletteRlePixel> out);

// What the first eight bits of a code lead to: a leaf (its symbol, reached after `bits`
// bits), an inner node to go on from after all eight, or a node outside the table.
struct CodePrefix {
  enum Kind : std::uint8_t { Outside, Leaf, Inner };
  Kind kind = Outside;
  std::uint8_t bits = 0;
  std::uint16_t value = 0;
};

// The code table of Huffman-coded rows: little-endian u16 entries, optionally with the
// resolved prefixes of all 256 first bytes (which only save walking, never change a result).
class CodeTable {
 public:
  explicit CodeTable(std::span<const std::uint8_t> bytes, std::span<const CodePrefix> prefixes = {})
      : bytes_(bytes),
        prefixes_(prefixes.size() == 256 ? prefixes : std::span<const CodePrefix>()) {}
  std::size_t Size() const { return bytes_.size() / 2; }
  std::uint16_t Entry(std::size_t i) const {
    return static_cast<std::uint16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8));
  }
  // Walks the table from the root; nothing when a node leaves the table or the bits end.
  std::optional<unsigned> ReadSymbol(CodeBitReader& bits) const;
  // The prefixes of every first byte, for a table that is read many times.
  std::vector<CodePrefix> ResolvePrefixes() const;

 private:
  std::optional<unsigned> WalkFrom(unsigned node, CodeBitReader& bits) const;

  std::span<const std::uint8_t> bytes_;
  std::span<const CodePrefix> prefixes_;
};

// Decodes one Huffman-coded row of palette deltas into pixel_count 4-byte palette entries.
// Returns the pixels written; the rest of out is left alone.
std::size_t DecodeHuffmanRow(std::span<std::uint8_t> out, std::span<const std::uint8_t> row_bits,
                             const CodeTable& table, std::span<const std::uint8_t> palette,
                             std::size_t pixel_count);
