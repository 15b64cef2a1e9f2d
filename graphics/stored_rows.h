// Bounded decoders of the stored row forms of image frames: RLE units, palette RLE units and
// Huffman-coded palette deltas. Each stops at the end of its input and at its pixel count.
#pragma once

#include <algorithm>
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
inline std::optional<RleControl> ReadRleControl(BoundedReader& reader) {
  const auto control = reader.Byte();
  if (!control) return std::nullopt;
  RleControl out{(*control & 0x80) != 0, static_cast<std::size_t>(*control & 0x3F)};
  if ((*control & 0x40) != 0) {
    const auto low = reader.Byte();
    if (!low) return std::nullopt;
    out.count = out.count * 256 + *low;
  }
  return out;
}

// Decodes one plane of planar RLE into out (exactly out.size() values when the stream holds
// them); returns the number of values written.
std::size_t DecodeRlePlane(BoundedReader& reader, std::span<std::uint8_t> out);

// Walks the pixel RLE row of bytes_per_pixel-byte pixels (3 or 4) from pixel `skip` on, for
// at most `count` pixels, handing each stretch to the drawer as it is stored: run(n, pixel)
// repeats one stored pixel n times, literal(n, pixels) gives n stored pixels one after
// another. The stretches follow one another without gaps; the walk ends where the stream
// does. Returns the pixels handed over.
template <typename Run, typename Literal>
std::size_t WalkPixelRleRow(std::span<const std::uint8_t> stream, int bytes_per_pixel,
                            std::size_t skip, std::size_t count, Run run, Literal literal);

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

// The pixels of a palette RLE literal as stored, from pixel `start` on: without alpha one
// index byte each; with alpha three nibbles each (alpha, low and high index nibble), the
// first alpha being the control's top nibble and the rest following in the bytes after the
// control, low nibble first.
struct PaletteRleLiteral {
  std::span<const std::uint8_t> bytes;
  unsigned first_nibble = 0;
  bool has_alpha = false;
  std::size_t start = 0;

  PaletteRlePixel Pixel(std::size_t k) const {
    const std::size_t i = start + k;
    if (!has_alpha) return {255, bytes[i]};
    const std::size_t j = 3 * i;
    return {ExpandAlphaNibble(Nibble(j)),
            static_cast<std::uint8_t>(Nibble(j + 1) | (Nibble(j + 2) << 4))};
  }
  unsigned Nibble(std::size_t j) const {
    if (j == 0) return first_nibble;
    const std::uint8_t byte = bytes[(j - 1) / 2];
    return (j - 1) % 2 == 0 ? byte & 0x0Fu : static_cast<unsigned>(byte >> 4);
  }
  // Hands Pixel(0) to Pixel(n - 1) to visit(pixel) in order, reading only their bytes: with
  // alpha, the pixels after the first come in pairs of three bytes.
  template <typename Visit>
  void ForEach(std::size_t n, Visit visit) const;
};

// Walks a palette RLE row from pixel `skip` on, for at most `count` pixels: run(n, pixel)
// repeats one pixel n times, literal(n, literal) gives n pixels of a literal (its Pixel(0)
// first). The stretches follow one another without gaps; the walk ends where the stream
// does. Returns the pixels handed over.
template <typename Run, typename Literal>
std::size_t WalkPaletteRleRow(std::span<const std::uint8_t> stream, bool has_alpha,
                              std::size_t skip, std::size_t count, Run run, Literal literal);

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

// The walkers, inline so that each drawer's stretch handlers are compiled into them.

template <typename Visit>
void PaletteRleLiteral::ForEach(std::size_t n, Visit visit) const {
  const std::uint8_t* b = bytes.data();
  std::size_t i = start;
  const std::size_t end = start + n;
  if (!has_alpha) {
    for (; i < end; ++i) visit(PaletteRlePixel{255, b[i]});
    return;
  }
  if (i == end) return;
  if (i == 0) {
    visit(PaletteRlePixel{ExpandAlphaNibble(first_nibble), b[0]});
    ++i;
  }
  // Pixels 2m + 1 and 2m + 2 are the bytes 3m + 1 to 3m + 3: alpha, low index nibble; high
  // index nibble, alpha; index.
  const std::uint8_t* q = b + 1 + 3 * ((i - 1) / 2);
  auto first_of_pair = [&] {
    visit(PaletteRlePixel{ExpandAlphaNibble(q[0] & 0x0Fu),
                          static_cast<std::uint8_t>((q[0] >> 4) | ((q[1] & 0x0Fu) << 4))});
  };
  auto second_of_pair = [&] { visit(PaletteRlePixel{ExpandAlphaNibble(q[1] >> 4u), q[2]}); };
  if (i < end && (i - 1) % 2 == 1) {
    second_of_pair();
    ++i;
    q += 3;
  }
  for (; i + 2 <= end; i += 2, q += 3) {
    first_of_pair();
    second_of_pair();
  }
  if (i < end) first_of_pair();
}

namespace stored_rows_detail {

// A stored unit as its control gives it: a run or a literal of n pixels, and (palette RLE
// with alpha) the alpha nibble of its first pixel.
struct StoredUnit {
  bool run = false;
  std::size_t n = 0;
  unsigned nibble = 15;
};

// The pixel RLE form of kBpp-byte pixels: bit 7 of the control a run, bit 6 a 14-bit count;
// a run holds one stored pixel, a literal n of them.
template <std::size_t kBpp>
struct PixelRleForm {
  [[gnu::always_inline]] static bool ReadControl(const std::uint8_t*& p, const std::uint8_t* stop,
                                                 StoredUnit& u) {
    if (p == stop) return false;
    const unsigned control = *p++;
    u.run = (control & 0x80) != 0;
    u.n = control & 0x3F;
    if ((control & 0x40) != 0) {
      if (p == stop) return false;
      u.n = u.n * 256 + *p++;
    }
    return true;
  }
  static std::size_t BodyBytes(const StoredUnit& u) { return u.run ? kBpp : u.n * kBpp; }
  // The pixels of a literal whose body the stream cuts short at `remaining` bytes.
  static std::size_t HeldPixels(std::size_t remaining) { return remaining / kBpp; }
  static const std::uint8_t* RunPixel(const std::uint8_t* body, const StoredUnit&) { return body; }
  static const std::uint8_t* Literal(const std::uint8_t* body, std::size_t, const StoredUnit&,
                                     std::size_t passed) {
    return body + passed * kBpp;
  }
};

// The palette RLE form: bit 0 of the control a run, bit 1 a second control byte; with alpha a
// count of 2 or 10 bits and the alpha nibble at the top, without it 6 or 14 bits. A run holds
// one index; a literal one index a pixel, or three nibbles a pixel with alpha, the first in
// the control, so that n pixels are 3n / 2 bytes.
template <bool kAlpha>
struct PaletteRleForm {
  [[gnu::always_inline]] static bool ReadControl(const std::uint8_t*& p, const std::uint8_t* stop,
                                                 StoredUnit& u) {
    if (p == stop) return false;
    unsigned control = *p++;
    unsigned last = control;
    if ((control & 2) != 0) {
      if (p == stop) return false;
      last = *p++;
      control |= last << 8;
    }
    u.run = (control & 1) != 0;
    if constexpr (kAlpha) {
      u.n = (control & 2) != 0 ? (control >> 2) & 0x3FF : (control >> 2) & 3;
      u.nibble = last >> 4;
    } else {
      u.n = control >> 2;
    }
    return true;
  }
  static std::size_t BodyBytes(const StoredUnit& u) {
    return u.run ? 1 : kAlpha ? 3 * u.n / 2 : u.n;
  }
  // A pixel is held when its last nibble is: pixel i ends in byte (3i + 1) / 2.
  static std::size_t HeldPixels(std::size_t remaining) {
    return kAlpha ? (1 + 2 * remaining) / 3 : remaining;
  }
  static PaletteRlePixel RunPixel(const std::uint8_t* body, const StoredUnit& u) {
    return {kAlpha ? ExpandAlphaNibble(u.nibble) : std::uint8_t{255}, *body};
  }
  static PaletteRleLiteral Literal(const std::uint8_t* body, std::size_t remaining,
                                   const StoredUnit& u, std::size_t passed) {
    return {std::span<const std::uint8_t>(body, remaining), u.nibble, kAlpha, passed};
  }
};

// Walks the units of the stream from pixel `skip` on for at most `count` pixels, in the form
// Form. The walk runs once per stored unit of every drawn row, so it reads the stream through
// a cursor and its end rather than a reader: every read checks what remains first.
template <typename Form, typename Run, typename Literal>
std::size_t WalkUnits(std::span<const std::uint8_t> stream, std::size_t skip, std::size_t count,
                      Run& run, Literal& literal) {
  if (count == 0) return 0;
  const std::uint8_t* p = stream.data();
  const std::uint8_t* const stop = p + stream.size();
  const std::size_t end = skip + count;
  std::size_t at = 0;
  StoredUnit u;
  // Units that end at or before `skip` are only read past; one the stream cuts short there
  // ends the row before anything is handed over.
  for (;;) {
    if (!Form::ReadControl(p, stop, u)) return 0;
    if (at + u.n > skip) break;
    const std::size_t bytes = Form::BodyBytes(u);
    if (bytes > static_cast<std::size_t>(stop - p)) return 0;
    p += bytes;
    at += u.n;
  }
  // From here every unit is handed over up to `end`, the first from pixel `passed` on.
  std::size_t passed = skip - at;
  for (;;) {
    const auto remaining = static_cast<std::size_t>(stop - p);
    const std::size_t bytes = Form::BodyBytes(u);
    if (u.run) {
      if (bytes > remaining) break;
      const std::size_t give = std::min(u.n, end - at) - passed;
      if (give > 0) run(give, Form::RunPixel(p, u));
      p += bytes;
      at += u.n;
    } else {
      // A literal the stream cuts short gives the pixels it holds, and ends the row.
      const std::size_t held = bytes <= remaining ? u.n : Form::HeldPixels(remaining);
      const std::size_t to = std::min(held, end - at);
      if (to > passed) literal(to - passed, Form::Literal(p, remaining, u, passed));
      at += held;
      if (held < u.n) break;
      p += bytes;
    }
    passed = 0;
    if (at >= end || !Form::ReadControl(p, stop, u)) break;
  }
  // The units follow one another without gaps: what was handed over ends at `at`.
  return at > skip ? std::min(at, end) - skip : 0;
}

}  // namespace stored_rows_detail

template <typename Run, typename Literal>
std::size_t WalkPixelRleRow(std::span<const std::uint8_t> stream, int bytes_per_pixel,
                            std::size_t skip, std::size_t count, Run run, Literal literal) {
  using namespace stored_rows_detail;
  return bytes_per_pixel == 4 ? WalkUnits<PixelRleForm<4>>(stream, skip, count, run, literal)
                              : WalkUnits<PixelRleForm<3>>(stream, skip, count, run, literal);
}

template <typename Run, typename Literal>
std::size_t WalkPaletteRleRow(std::span<const std::uint8_t> stream, bool has_alpha,
                              std::size_t skip, std::size_t count, Run run, Literal literal) {
  using namespace stored_rows_detail;
  return has_alpha ? WalkUnits<PaletteRleForm<true>>(stream, skip, count, run, literal)
                   : WalkUnits<PaletteRleForm<false>>(stream, skip, count, run, literal);
}
