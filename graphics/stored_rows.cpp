// Decoders of the stored row forms; every loop is bounded by its input and its output.
#include "graphics/stored_rows.h"

#include <algorithm>
#include <cstring>

// Turns stored rows of image data into planes, 4-byte pixels or pairs of alpha and index, and
// reports how many values were written, so a count below the request tells the caller that the
// stream ended or broke. The pixel and palette RLE decoders hand two small handlers to the shared
// row walkers, which call them in stream order while a captured output pointer moves on. Huffman
// rows take their fields and their symbols from one bit position, so everything must be read in
// stored order. Where a read fails the row ends, and the rest of the output stays as it was.
std::optional<unsigned> CodeBitReader::Bit() {
  if (bit_ / 8 >= bytes_.size()) return std::nullopt;
  const unsigned value = (bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u;
  ++bit_;
  return value;
}

std::optional<std::uint32_t> CodeBitReader::Bits(unsigned n) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < n; ++i) {
    const auto bit = Bit();
    if (!bit) return std::nullopt;
    value = (value << 1) | *bit;
  }
  return value;
}

std::size_t DecodeRlePlane(BoundedReader& reader, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const auto control = ReadRleControl(reader);
    if (!control) break;
    const std::size_t n = std::min(control->count, out.size() - done);
    if (control->run) {
      const auto value = reader.Byte();
      if (!value) break;
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), n, *value);
      done += n;
    } else {
      // Takes the whole stored count rather than n, so the reader ends up behind the literal even
      // when out has less room. If the body is incomplete, nothing of it is copied.
      const auto bytes = reader.Bytes(control->count);
      if (!bytes) break;
      std::copy_n(bytes->begin(), n, out.begin() + static_cast<std::ptrdiff_t>(done));
      done += n;
    }
  }
  return done;
}

namespace {

void PutStoredPixel(const std::uint8_t* pixel, std::size_t bytes_per_pixel, std::uint8_t* out) {
  out[0] = pixel[0];
  out[1] = pixel[1];
  out[2] = pixel[2];
  out[3] = bytes_per_pixel == 4 ? pixel[3] : 0;
}

}  // namespace

std::size_t DecodePixelRleRow(std::span<const std::uint8_t> stream, int bytes_per_pixel,
                              std::span<std::uint8_t> out) {
  const auto bpp = static_cast<std::size_t>(bytes_per_pixel);
  std::uint8_t* next = out.data();
  // The walker is limited to out.size() / 4 pixels, which is why the handlers can advance next
  // without a check of their own.
  return WalkPixelRleRow(
      stream, bytes_per_pixel, 0, out.size() / 4,
      [&](std::size_t n, const std::uint8_t* pixel) {
        for (std::size_t i = 0; i < n; ++i, next += 4) PutStoredPixel(pixel, bpp, next);
      },
      [&](std::size_t n, const std::uint8_t* pixels) {
        for (std::size_t i = 0; i < n; ++i, next += 4) PutStoredPixel(pixels + i * bpp, bpp, next);
      });
}

std::size_t DecodePaletteRleRow(std::span<const std::uint8_t> stream, bool has_alpha,
                                std::span<PaletteRlePixel> out) {
  PaletteRlePixel* next = out.data();
  return WalkPaletteRleRow(
      stream, has_alpha, 0, out.size(),
      [&](std::size_t n, PaletteRlePixel pixel) { next = std::fill_n(next, n, pixel); },
      [&](std::size_t n, const PaletteRleLiteral& literal) {
        literal.ForEach(n, [&](PaletteRlePixel pixel) { *next++ = pixel; });
      });
}

std::optional<unsigned> CodeBitReader::PeekByte() const {
  // bit_ must not lie past the end, or this unsigned difference wraps; ReadSymbol keeps to that by
  // skipping at most eight bits after a successful peek.
  if (bytes_.size() * 8 - bit_ < 8) return std::nullopt;
  const std::size_t at = bit_ / 8;
  const unsigned shift = bit_ % 8;
  const unsigned high = static_cast<unsigned>(bytes_[at]) << shift;
  // At shift 0 the byte at + 1 may not exist, so it is not touched. At shift 3 the low five bits
  // of one byte come first and the top three of the next follow: 10110011 01000000 gives 10011010.
  const unsigned low = shift == 0 ? 0u : static_cast<unsigned>(bytes_[at + 1]) >> (8 - shift);
  return (high | low) & 0xFFu;
}

// A node below 0x8000 is the index of a pair of entries, and the next bit picks one of them. From
// 0x8000 up it is a leaf counted down from 0xFFFF, so 0xFFFE is symbol 1. A table that points back
// at itself still ends, since each step uses up a bit.
std::optional<unsigned> CodeTable::WalkFrom(unsigned node, CodeBitReader& bits) const {
  while (node < 0x8000) {
    const auto bit = bits.Bit();
    if (!bit) return std::nullopt;
    const std::size_t next = static_cast<std::size_t>(node) + *bit;
    if (next >= Size()) return std::nullopt;
    node = Entry(next);
  }
  return 0xFFFFu - node;
}

std::optional<unsigned> CodeTable::ReadSymbol(CodeBitReader& bits) const {
  if (!prefixes_.empty()) {
    // With fewer than eight bits left there is no peek, and the walk bit by bit below still
    // decodes the short codes at the end of a row.
    if (const auto byte = bits.PeekByte()) {
      const CodePrefix& prefix = prefixes_[*byte];
      if (prefix.kind == CodePrefix::Outside) return std::nullopt;
      bits.Skip(prefix.bits);
      if (prefix.kind == CodePrefix::Leaf) return prefix.value;
      return WalkFrom(prefix.value, bits);
    }
  }
  const auto bit = bits.Bit();
  if (!bit || *bit >= Size()) return std::nullopt;
  return WalkFrom(Entry(*bit), bits);
}

std::vector<CodePrefix> CodeTable::ResolvePrefixes() const {
  std::vector<CodePrefix> prefixes(256);
  for (unsigned byte = 0; byte < 256; ++byte) {
    CodePrefix& prefix = prefixes[byte];
    auto bit = [byte](unsigned k) { return (byte >> (7 - k)) & 1u; };
    if (bit(0) >= Size()) continue;
    unsigned node = Entry(bit(0));
    unsigned used = 1;
    bool outside = false;
    // Stops at a leaf or after eight bits; a leaf reached by the eighth bit still counts as a
    // leaf.
    while (node < 0x8000 && used < 8) {
      const std::size_t next = static_cast<std::size_t>(node) + bit(used++);
      if (next >= Size()) {
        outside = true;
        break;
      }
      node = Entry(next);
    }
    if (outside) continue;
    prefix.bits = static_cast<std::uint8_t>(used);
    prefix.kind = node < 0x8000 ? CodePrefix::Inner : CodePrefix::Leaf;
    prefix.value = static_cast<std::uint16_t>(node < 0x8000 ? node : 0xFFFFu - node);
  }
  return prefixes;
}

std::size_t DecodeHuffmanRow(std::span<std::uint8_t> out, std::span<const std::uint8_t> row_bits,
                             const CodeTable& table, std::span<const std::uint8_t> palette,
                             std::size_t pixel_count) {
  pixel_count = std::min(pixel_count, out.size() / 4);
  if (palette.size() < 1024) return 0;
  CodeBitReader bits(row_bits);
  unsigned p = 0;
  std::size_t done = 0;
  auto emit = [&](unsigned delta) {
    // Symbols are steps of the palette index modulo 256, so 255 moves back by one.
    p = (p + delta) & 0xFF;
    std::memcpy(&out[done * 4], &palette[p * 4], 4);
    ++done;
  };
  bool mode_bit_next = true;
  while (done < pixel_count) {
    bool literal = false;
    if (mode_bit_next) {
      const auto mode = bits.Bit();
      if (!mode) break;
      literal = *mode == 1;
    }
    if (literal) {
      while (done < pixel_count) {
        const auto symbol = table.ReadSymbol(bits);
        if (!symbol) return done;
        if (*symbol >= 256) break;
        emit(*symbol);
      }
      // A literal is followed by a run without a mode bit; only after a run is the mode bit read
      // again.
      mode_bit_next = false;
      continue;
    }
    const auto selector = bits.Bits(2);
    if (!selector) break;
    // The selector gives a field of 2, 4, 8 or 16 bits. Selector 1 with field 5 is a run of 8
    // pixels, and the delta is added at each of them, so only delta 0 repeats a colour.
    const auto field = bits.Bits(2u << *selector);
    if (!field) break;
    const auto delta = table.ReadSymbol(bits);
    if (!delta) break;
    const std::size_t length = std::min<std::size_t>(*field + 3u, pixel_count - done);
    for (std::size_t i = 0; i < length; ++i) emit(*delta);
    mode_bit_next = true;
  }
  return done;
}
