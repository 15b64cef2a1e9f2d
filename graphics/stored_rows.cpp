// Decoders of the stored row forms; every loop is bounded by its input and its output.
#include "graphics/stored_rows.h"

#include <algorithm>
#include <cstring>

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

std::optional<RleControl> ReadRleControl(BoundedReader& reader) {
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
      const auto bytes = reader.Bytes(control->count);
      if (!bytes) break;
      std::copy_n(bytes->begin(), n, out.begin() + static_cast<std::ptrdiff_t>(done));
      done += n;
    }
  }
  return done;
}

namespace {

void PutStoredPixel(std::span<const std::uint8_t> pixel, std::uint8_t* out) {
  out[0] = pixel[0];
  out[1] = pixel[1];
  out[2] = pixel[2];
  out[3] = pixel.size() == 4 ? pixel[3] : 0;
}

}  // namespace

std::size_t DecodePixelRleRow(std::span<const std::uint8_t> stream, int bytes_per_pixel,
                              std::span<std::uint8_t> out) {
  const std::size_t count = out.size() / 4;
  const auto bpp = static_cast<std::size_t>(bytes_per_pixel);
  BoundedReader reader(stream);
  std::size_t done = 0;
  while (done < count) {
    const auto control = ReadRleControl(reader);
    if (!control) break;
    const std::size_t n = std::min(control->count, count - done);
    if (control->run) {
      const auto pixel = reader.Bytes(bpp);
      if (!pixel) break;
      for (std::size_t i = 0; i < n; ++i) PutStoredPixel(*pixel, &out[(done + i) * 4]);
      done += n;
      continue;
    }
    for (std::size_t i = 0; i < control->count; ++i) {
      const auto pixel = reader.Bytes(bpp);
      if (!pixel) return done;
      if (done < count) PutStoredPixel(*pixel, &out[done++ * 4]);
    }
  }
  return done;
}

namespace {

// The nibble stream of a literal with alpha: the control's top nibble, then the following
// bytes low nibble first.
class NibbleReader {
 public:
  NibbleReader(BoundedReader& reader, unsigned first)
      : reader_(reader), pending_(static_cast<int>(first)) {}
  // The next nibble, or -1 at the end of the stream.
  int Next() {
    if (pending_ >= 0) {
      const int value = pending_;
      pending_ = -1;
      return value;
    }
    const auto byte = reader_.Byte();
    if (!byte) return -1;
    pending_ = *byte >> 4;
    return *byte & 0x0F;
  }

 private:
  BoundedReader& reader_;
  int pending_;
};

struct PaletteRleUnit {
  bool run = false;
  std::size_t count = 0;
  unsigned alpha_nibble = 15;
};

std::optional<PaletteRleUnit> ReadPaletteRleControl(BoundedReader& reader, bool has_alpha) {
  const auto first = reader.Byte();
  if (!first) return std::nullopt;
  unsigned control = *first;
  unsigned last = *first;
  if ((*first & 2) != 0) {
    const auto second = reader.Byte();
    if (!second) return std::nullopt;
    control |= static_cast<unsigned>(*second) << 8;
    last = *second;
  }
  PaletteRleUnit unit;
  unit.run = (control & 1) != 0;
  if (has_alpha) {
    unit.count = (control & 2) != 0 ? (control >> 2) & 0x3FF : (control >> 2) & 3;
    unit.alpha_nibble = last >> 4;
  } else {
    unit.count = control >> 2;
  }
  return unit;
}

}  // namespace

std::size_t DecodePaletteRleRow(std::span<const std::uint8_t> stream, bool has_alpha,
                                std::span<PaletteRlePixel> out) {
  BoundedReader reader(stream);
  std::size_t done = 0;
  while (done < out.size()) {
    const auto unit = ReadPaletteRleControl(reader, has_alpha);
    if (!unit) break;
    const std::uint8_t unit_alpha = has_alpha ? ExpandAlphaNibble(unit->alpha_nibble) : 255;
    if (unit->run) {
      const auto index = reader.Byte();
      if (!index) break;
      const std::size_t n = std::min(unit->count, out.size() - done);
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), n,
                  PaletteRlePixel{unit_alpha, *index});
      done += n;
    } else if (!has_alpha) {
      for (std::size_t i = 0; i < unit->count; ++i) {
        const auto index = reader.Byte();
        if (!index) return done;
        if (done < out.size()) out[done++] = {255, *index};
      }
    } else {
      NibbleReader nibbles(reader, unit->alpha_nibble);
      for (std::size_t i = 0; i < unit->count; ++i) {
        const int alpha = nibbles.Next();
        const int low = nibbles.Next();
        const int high = nibbles.Next();
        if (alpha < 0 || low < 0 || high < 0) return done;
        if (done < out.size()) {
          out[done++] = {ExpandAlphaNibble(static_cast<unsigned>(alpha)),
                         static_cast<std::uint8_t>(low | (high << 4))};
        }
      }
    }
  }
  return done;
}

std::optional<unsigned> CodeBitReader::PeekByte() const {
  if (bytes_.size() * 8 - bit_ < 8) return std::nullopt;
  const std::size_t at = bit_ / 8;
  const unsigned shift = bit_ % 8;
  const unsigned high = static_cast<unsigned>(bytes_[at]) << shift;
  const unsigned low = shift == 0 ? 0u : static_cast<unsigned>(bytes_[at + 1]) >> (8 - shift);
  return (high | low) & 0xFFu;
}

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
      mode_bit_next = false;
      continue;
    }
    const auto selector = bits.Bits(2);
    if (!selector) break;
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
