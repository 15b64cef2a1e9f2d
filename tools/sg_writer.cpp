// The .sg writer, built from the file's tables: header, chunk headers, frame fields and the
// coding of every storage type.
#include "tools/sg_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <queue>

#include <jpeglib.h>

#include "foundation/scrambler.h"
#include "tools/little_endian.h"

namespace tools {

namespace {

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Four bytes a pixel, blue first and alpha last, with no padding between rows. The cast keeps a
// large picture from overflowing int; x and y are not checked.
const std::uint8_t* PixelAt(const SgPicture& p, int x, int y) {
  return &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4];
}

// Length of the run of equal items starting at i.
template <typename Equal>
std::size_t RunLength(std::size_t i, std::size_t n, std::size_t limit, Equal equal) {
  // Every item is compared with item i, which must exist, so the result is at least 1. The limit
  // keeps the count within what the caller's control can store.
  std::size_t length = 1;
  while (i + length < n && length < limit && equal(i, i + length)) ++length;
  return length;
}

// Type 1 and 3 control: bit 7 run, bit 6 long (14-bit count, low byte next).
void PutRleControl(std::vector<std::uint8_t>& out, bool run, std::size_t count) {
  const unsigned flag = run ? 0x80 : 0;
  // Counts up to 63 fit one byte. A run of 300 (0x12C) becomes 0xC1 0x2C: both flags with the high
  // bits, then the low byte. A count above 0x3FFF would spill into the flags.
  if (count < 64) {
    out.push_back(static_cast<std::uint8_t>(flag | count));
  } else {
    out.push_back(static_cast<std::uint8_t>(flag | 0x40 | (count >> 8)));
    out.push_back(static_cast<std::uint8_t>(count & 0xFF));
  }
}

// Units of items (each item_bytes long) in the type 1 / type 3 coding.
void EncodeRleUnits(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> items,
                    std::size_t item_bytes) {
  // Items are whole pixels or single channel bytes. For A A B B B the run of two is too short, so
  // a literal of two is written and then a run of three: 02 A A 83 B.
  const std::size_t n = items.size() / item_bytes;
  constexpr std::size_t kMaxCount = 0x3FFF;
  auto equal = [&](std::size_t a, std::size_t b) {
    return std::memcmp(&items[a * item_bytes], &items[b * item_bytes], item_bytes) == 0;
  };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = RunLength(i, n, kMaxCount, equal);
    if (run >= 3) {
      PutRleControl(out, true, run);
      Append(out, items.subspan(i * item_bytes, item_bytes));
      i += run;
      continue;
    }
    // Grows until three equal items start or the count is full. The item at i has already failed
    // the run test, so at least one is taken and the loop advances.
    std::size_t end = i;
    while (end < n && end - i < kMaxCount && RunLength(end, n, 3, equal) < 3) ++end;
    PutRleControl(out, false, end - i);
    Append(out, items.subspan(i * item_bytes, (end - i) * item_bytes));
    i = end;
  }
}

std::vector<std::uint8_t> StraightRow(const SgPicture& p, int y, bool alpha) {
  std::vector<std::uint8_t> row;
  for (int x = 0; x < p.width; ++x) {
    const std::uint8_t* px = PixelAt(p, x, y);
    row.insert(row.end(), px, px + (alpha ? 4 : 3));
  }
  return row;
}

std::vector<std::uint8_t> EncodeRaw(const SgPicture& p, bool alpha) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < p.height; ++y) Append(out, StraightRow(p, y, alpha));
  return out;
}

std::vector<std::uint8_t> EncodePlanar(const SgPicture& p, bool alpha) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < p.height; ++y) {
    for (int channel = 0; channel < (alpha ? 4 : 3); ++channel) {
      // Each channel of each row is coded by itself, so no run or literal crosses from one to the
      // next.
      std::vector<std::uint8_t> plane;
      for (int x = 0; x < p.width; ++x) plane.push_back(PixelAt(p, x, y)[channel]);
      EncodeRleUnits(out, plane, 1);
    }
  }
  return out;
}

unsigned AlphaNibble(unsigned a) {
  if (a < 8) return 0;
  // The sum is a + 9; the unsigned wrap-around for a below 15 cancels out. 255 gives 264 / 16 - 1
  // = 15, 128 gives 7, and 8 gives 0, which the clamp raises to 1 so that 0 is left for alpha
  // below 8.
  return std::clamp((a - 15 + 8 + 16) / 16 - 1, 1u, 15u);
}

// The palette of the picture's colours (fourth byte 0) and each pixel's index.
struct Indexed {
  std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(1024, 0);
  std::vector<std::uint8_t> index;
};

std::optional<Indexed> IndexColours(const SgPicture& p) {
  Indexed out;
  std::map<std::uint32_t, std::uint8_t> seen;
  for (std::size_t i = 0; i < p.bgra.size() / 4; ++i) {
    // Alpha is left out of the key, so pixels that differ just in alpha share an entry.
    const std::uint32_t colour =
        p.bgra[i * 4] | (p.bgra[i * 4 + 1] << 8) | (p.bgra[i * 4 + 2] << 16);
    auto found = seen.find(colour);
    if (found == seen.end()) {
      // Checked before a 257th colour is added, so an index fits one byte.
      if (seen.size() == 256) return std::nullopt;
      const auto index = static_cast<std::uint8_t>(seen.size());
      std::memcpy(&out.palette[index * 4u], &p.bgra[i * 4], 3);
      found = seen.emplace(colour, index).first;
    }
    out.index.push_back(found->second);
  }
  return out;
}

// Type 2 with alpha: controls of 1 byte (count 0-3) or 2 bytes (count 0-1023), the unit's
// first alpha nibble in the top 4 bits of the control's last byte.
void PutPaletteControl(std::vector<std::uint8_t>& out, bool alpha, bool run, std::size_t count,
                       unsigned nibble) {
  // Bit 0 marks a run and bit 1 the two-byte form, with the count from bit 2. A run of 100 without
  // alpha is 1 | 2 | 400 = 0x193; a literal of 5 with alpha nibble 15 is 0xF016.
  const unsigned low_bits = run ? 1 : 0;
  if (alpha) {
    if (count < 4) {
      out.push_back(static_cast<std::uint8_t>(low_bits | (count << 2) | (nibble << 4)));
    } else {
      AppendU16(out, low_bits | 2 | (static_cast<unsigned>(count) << 2) | (nibble << 12));
    }
  } else if (count < 64) {
    out.push_back(static_cast<std::uint8_t>(low_bits | (count << 2)));
  } else {
    AppendU16(out, low_bits | 2 | (static_cast<unsigned>(count) << 2));
  }
}

std::vector<std::uint8_t> EncodePaletteRleRow(std::span<const std::uint8_t> index,
                                              std::span<const unsigned> nibble, bool alpha) {
  std::vector<std::uint8_t> out;
  const std::size_t n = index.size();
  // The largest counts the two-byte control can hold: 10 bits below the alpha nibble, or 14 bits
  // without it.
  const std::size_t max_count = alpha ? 1023 : 16383;
  auto equal = [&](std::size_t a, std::size_t b) {
    return index[a] == index[b] && nibble[a] == nibble[b];
  };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = RunLength(i, n, max_count, equal);
    if (run >= 2) {
      PutPaletteControl(out, alpha, true, run, nibble[i]);
      out.push_back(index[i]);
      i += run;
      continue;
    }
    std::size_t end = i;
    while (end < n && end - i < max_count && RunLength(end, n, 2, equal) < 2) ++end;
    PutPaletteControl(out, alpha, false, end - i, nibble[i]);
    if (!alpha) {
      Append(out, index.subspan(i, end - i));
    } else {
      // Nibbles after the control: index low, index high, then each next pixel's alpha,
      // low, high; packed low nibble first.
      std::vector<unsigned> nibbles;
      // The first pixel's alpha is already in the control. Pixels 0x12 and 0x34 with a second
      // alpha of 7 give the nibbles 2 1 7 4 3 and the bytes 12 47 03; an even number of pixels
      // leaves a zero nibble at the end.
      for (std::size_t k = i; k < end; ++k) {
        if (k != i) nibbles.push_back(nibble[k]);
        nibbles.push_back(index[k] & 0x0Fu);
        nibbles.push_back(index[k] >> 4u);
      }
      for (std::size_t k = 0; k < nibbles.size(); k += 2) {
        const unsigned high = k + 1 < nibbles.size() ? nibbles[k + 1] : 0;
        out.push_back(static_cast<std::uint8_t>(nibbles[k] | (high << 4)));
      }
    }
    i = end;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> EncodePaletteRle(const SgPicture& p, bool alpha) {
  auto indexed = IndexColours(p);
  if (!indexed) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> rows;
  const auto width = static_cast<std::size_t>(p.width);
  for (int y = 0; y < p.height; ++y) {
    std::vector<unsigned> nibbles(width, 15);
    if (alpha) {
      for (std::size_t x = 0; x < width; ++x)
        nibbles[x] = AlphaNibble(PixelAt(p, static_cast<int>(x), y)[3]);
    }
    // The indices of the whole picture lie in one array, from which each row takes its own slice
    // of `width` entries.
    rows.push_back(
        EncodePaletteRleRow(std::span(indexed->index).subspan(y * width, width), nibbles, alpha));
  }
  return BuildRowTablePayload(indexed->palette, rows);
}

std::vector<std::uint8_t> EncodePixelRle(const SgPicture& p, bool alpha) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < p.height; ++y) {
    std::vector<std::uint8_t> row;
    EncodeRleUnits(row, StraightRow(p, y, alpha), alpha ? 4 : 3);
    rows.push_back(std::move(row));
  }
  return BuildRowTablePayload({}, rows);
}

// Huffman coding of palette-index deltas: symbols 0-255 and 256 (end of a literal run).
class BitWriter {
 public:
  void Put(unsigned bit) {
    // Bits fill a byte from the top: 1, 0, 1 gives 0xA0. A new byte starts as zero, so unused bits
    // at the end of a row are 0.
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit != 0) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
    ++used_;
  }
  void PutField(std::uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) Put((value >> i) & 1u);
  }
  void PutCode(const std::vector<unsigned>& code) {
    for (unsigned bit : code) Put(bit);
  }
  // Leaves used_ as it was, so this must be the last call on a writer.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

constexpr unsigned kEndOfLiteral = 256;

struct HuffmanCode {
  std::vector<std::uint16_t> table;          // pairs of entries; the root pair first
  std::vector<std::vector<unsigned>> codes;  // bits of each symbol
};

HuffmanCode BuildHuffmanCode(std::vector<std::size_t> counts) {
  // Two symbols at least, so that the root pair has two children.
  if (std::count_if(counts.begin(), counts.end(), [](std::size_t c) { return c > 0; }) < 2) {
    // A one-colour picture has delta 0 alone and an empty one has no symbols; these additions give
    // the tree its second leaf.
    counts[0] += 1;
    counts[kEndOfLiteral] += 1;
  }
  struct Node {
    int symbol = -1;
    int child[2] = {-1, -1};
  };
  std::vector<Node> nodes;
  using Entry = std::pair<std::size_t, int>;  // weight, node
  // Smallest weight on top, and among equal weights the lowest node number, so the same counts
  // give the same tree.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] == 0) continue;
    nodes.push_back({static_cast<int>(s), {-1, -1}});
    queue.push({counts[s], static_cast<int>(nodes.size() - 1)});
  }
  while (queue.size() > 1) {
    const Entry a = queue.top();
    queue.pop();
    const Entry b = queue.top();
    queue.pop();
    // The two lightest nodes become children 0 and 1 of a new inner node. Weights 5, 1, 1 for
    // symbols 0, 1, 2 lead to the codes 1, 00 and 01 and to the table 2, 0xFFFF, 0xFFFE, 0xFFFD.
    nodes.push_back({-1, {a.second, b.second}});
    queue.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
  }
  HuffmanCode code;
  code.codes.resize(counts.size());
  // Breadth first: each inner node's pair of entries is placed, and its parent's entry
  // names the pair's first index; a leaf's entry is 0xFFFF - symbol.
  struct Pending {
    int node;
    std::vector<unsigned> prefix;
  };
  // The one node left is the root. Having at least two leaves makes it an inner node, so its
  // children can be read.
  std::vector<Pending> layer{{queue.top().second, {}}};
  while (!layer.empty()) {
    std::vector<Pending> next;
    for (const Pending& inner : layer) {
      const std::size_t pair = code.table.size();
      code.table.resize(pair + 2);
      for (unsigned bit = 0; bit < 2; ++bit) {
        const int child = nodes[static_cast<std::size_t>(inner.node)].child[bit];
        std::vector<unsigned> prefix = inner.prefix;
        prefix.push_back(bit);
        const Node& c = nodes[static_cast<std::size_t>(child)];
        if (c.symbol >= 0) {
          // Symbols reach 256, so leaf entries are 0xFEFF or more. 257 leaves need 256 pairs, with
          // indices up to 510, so the two kinds of entry cannot be confused.
          code.table[pair + bit] = static_cast<std::uint16_t>(0xFFFF - c.symbol);
          code.codes[static_cast<std::size_t>(c.symbol)] = prefix;
        } else {
          // 0 can serve as the mark because the root's pair sits there and no entry points to it.
          code.table[pair + bit] = 0;  // patched below once the child's pair is placed
          next.push_back({child, prefix});
        }
      }
    }
    // Pairs of the next layer are appended in order: patch the parents' entries.
    std::size_t place = code.table.size();
    for (std::size_t pair = 0, k = 0; pair < code.table.size() && k < next.size(); ++pair) {
      if (code.table[pair] == 0) {
        code.table[pair] = static_cast<std::uint16_t>(place);
        place += 2;
        ++k;
      }
    }
    layer = std::move(next);
  }
  return code;
}

// A unit of a row: a repeat of one delta, or a literal run of deltas.
struct DeltaUnit {
  bool literal = false;
  std::size_t start = 0, length = 0;
};

std::vector<DeltaUnit> SplitRow(std::span<const unsigned> deltas) {
  // A repeat stores its length less 3 in at most 16 bits. Literals need no limit, as they end with
  // a symbol or with the row.
  constexpr std::size_t kMaxRepeat = 0xFFFF + 3;
  const std::size_t n = deltas.size();
  auto equal = [&](std::size_t a, std::size_t b) { return deltas[a] == deltas[b]; };
  std::vector<DeltaUnit> units;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = RunLength(i, n, kMaxRepeat, equal);
    if (run >= 3) {
      units.push_back({false, i, run});
      i += run;
      continue;
    }
    // Stops where three equal deltas begin, so what follows a literal is a repeat; the bit coding
    // in EncodeHuffman relies on that.
    std::size_t end = i;
    while (end < n && RunLength(end, n, 3, equal) < 3) ++end;
    units.push_back({true, i, end - i});
    i = end;
  }
  return units;
}

std::optional<std::vector<std::uint8_t>> EncodeHuffman(const SgPicture& p) {
  auto indexed = IndexColours(p);
  if (!indexed) return std::nullopt;
  const auto width = static_cast<std::size_t>(p.width);
  std::vector<std::vector<unsigned>> row_deltas;
  std::vector<std::vector<DeltaUnit>> row_units;
  // The first pass counts the symbols that the second will write. If the two disagreed, a symbol
  // could lack a code and vanish from the output.
  std::vector<std::size_t> counts(257, 0);
  for (int y = 0; y < p.height; ++y) {
    std::vector<unsigned> deltas;
    // Starting each row from 0 lets it be decoded alone. Indices 5, 5, 3 give the deltas 5, 0,
    // 254, the last being -2 modulo 256.
    unsigned previous = 0;
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned index = indexed->index[y * width + x];
      deltas.push_back((index - previous) & 0xFF);
      previous = index;
    }
    auto units = SplitRow(deltas);
    for (std::size_t u = 0; u < units.size(); ++u) {
      if (units[u].literal) {
        for (std::size_t k = 0; k < units[u].length; ++k) ++counts[deltas[units[u].start + k]];
        // A literal that ends the row gets no end symbol, as the row width already bounds it.
        if (u + 1 < units.size()) ++counts[kEndOfLiteral];
      } else {
        ++counts[deltas[units[u].start]];
      }
    }
    row_deltas.push_back(std::move(deltas));
    row_units.push_back(std::move(units));
  }
  const HuffmanCode code = BuildHuffmanCode(counts);
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::size_t y = 0; y < row_units.size(); ++y) {
    BitWriter bits;
    bool after_literal = false;
    const auto& units = row_units[y];
    for (std::size_t u = 0; u < units.size(); ++u) {
      const DeltaUnit& unit = units[u];
      if (unit.literal) {
        bits.Put(1);
        for (std::size_t k = 0; k < unit.length; ++k)
          bits.PutCode(code.codes[row_deltas[y][unit.start + k]]);
        if (u + 1 < units.size()) bits.PutCode(code.codes[kEndOfLiteral]);
        after_literal = true;
        continue;
      }
      // A repeat after a literal needs no flag bit, since nothing else can follow; elsewhere 0
      // means repeat and 1 literal.
      if (!after_literal) bits.Put(0);
      after_literal = false;
      const std::uint32_t field = static_cast<std::uint32_t>(unit.length - 3);
      // Picks a field of 2, 4, 8 or 16 bits. A length of 23 stores 20, too large for 2 or 4 bits,
      // so the selector is 2 and the field 8 bits wide. The largest value, 0xFFFF, fits selector
      // 3, where the loop stops at the latest.
      unsigned selector = 0;
      while (field >= (1u << (2u << selector))) ++selector;
      bits.PutField(selector, 2);
      bits.PutField(field, 2u << selector);
      bits.PutCode(code.codes[row_deltas[y][unit.start]]);
    }
    rows.push_back(bits.Take());
  }
  std::vector<std::uint8_t> table;
  for (std::uint16_t entry : code.table) AppendU16(table, entry);
  return BuildRowTablePayload(indexed->palette, rows, table);
}

}  // namespace

std::vector<std::uint8_t> BuildRowTablePayload(
    std::span<const std::uint8_t> before_table, std::span<const std::vector<std::uint8_t>> rows,
    std::span<const std::uint8_t> between_table_and_rows) {
  std::vector<std::uint8_t> out(before_table.begin(), before_table.end());
  // Offsets count from the end of the offset table. With 8 bytes in between and rows of 5 and 7
  // bytes they are 8 and 13; before_table does not shift them.
  std::uint32_t offset = static_cast<std::uint32_t>(between_table_and_rows.size());
  for (const auto& row : rows) {
    AppendU32(out, offset);
    offset += static_cast<std::uint32_t>(row.size());
  }
  Append(out, between_table_and_rows);
  for (const auto& row : rows) Append(out, row);
  return out;
}

std::optional<std::vector<std::uint8_t>> EncodeSgPayload(int storage_type, bool with_alpha,
                                                         const SgPicture& picture) {
  // The encoders do not check their pixel access, so the picture must hold exactly four bytes a
  // pixel. Zero width or height passes.
  if (picture.width < 0 || picture.height < 0 ||
      picture.bgra.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
    return std::nullopt;
  }
  switch (storage_type) {
    case 0:
      return EncodeRaw(picture, with_alpha);
    case 1:
      return EncodePlanar(picture, with_alpha);
    case 2:
      return EncodePaletteRle(picture, with_alpha);
    case 3:
      return EncodePixelRle(picture, with_alpha);
    case 4:
      // This coding has no place for alpha, so the request fails instead of dropping it.
      if (with_alpha) return std::nullopt;
      return EncodeHuffman(picture);
    default:
      return std::nullopt;
  }
}

namespace {

struct JpegCompressor {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegCompressor() {
    // Must come before the create call, which can already report errors. info keeps a pointer to
    // `errors`, so the object must stay where it is.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
  }
  ~JpegCompressor() {
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const SgPicture& picture, int quality) {
  // Our own pictures only: the library's default error exit (which ends the process) is
  // acceptable in a tool.
  JpegCompressor c;
  jpeg_mem_dest(&c.info, &c.buffer, &c.size);
  c.info.image_width = static_cast<JDIMENSION>(picture.width);
  c.info.image_height = static_cast<JDIMENSION>(picture.height);
  c.info.input_components = 3;
  c.info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality then replaces the
  // default tables.
  jpeg_set_defaults(&c.info);
  jpeg_set_quality(&c.info, quality, TRUE);
  jpeg_start_compress(&c.info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 3);
  // jpeg_write_scanlines advances next_scanline, which also picks the source row. The input is
  // declared as RGB, so blue and red change places and alpha is dropped.
  while (c.info.next_scanline < c.info.image_height) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* px = PixelAt(picture, x, static_cast<int>(c.info.next_scanline));
      row[x * 3u] = px[2];
      row[x * 3u + 1] = px[1];
      row[x * 3u + 2] = px[0];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c.info, rows, 1);
  }
  jpeg_finish_compress(&c.info);
  // The size is final after jpeg_finish_compress, and the copy is made before `c` frees the
  // buffer.
  return std::vector<std::uint8_t>(c.buffer, c.buffer + c.size);
}

void SgFileWriter::AddFramedChunk(const char* tag, std::span<const std::uint8_t> fields,
                                  std::span<const std::uint8_t> payload,
                                  const SgChunkLayout& layout) {
  const std::size_t start = body_.size();
  body_.insert(body_.end(), tag, tag + 4);
  // Three words are held open for chunk size, payload offset and payload size, and filled in by
  // position once the payload is in.
  AppendU32(body_, 0);
  AppendU32(body_, 0);
  AppendU32(body_, 0);
  Append(body_, fields);
  body_.insert(body_.end(), layout.gap_before_payload, 0xCC);
  // Counted from the chunk's start: 16 head bytes and 20 of fields put the payload at 36 when
  // there is no gap. The chunk size covers both gaps too. Overrides alter the stored numbers, not
  // the layout.
  const std::size_t payload_offset = body_.size() - start;
  Append(body_, payload);
  body_.insert(body_.end(), layout.gap_after_payload, 0xDD);
  SetU32(body_, start + 4,
         layout.chunk_size.value_or(static_cast<std::uint32_t>(body_.size() - start)));
  SetU32(body_, start + 8,
         layout.payload_offset.value_or(static_cast<std::uint32_t>(payload_offset)));
  SetU32(body_, start + 12,
         layout.payload_size.value_or(static_cast<std::uint32_t>(payload.size())));
}

void SgFileWriter::AddRgbFrame(const SgRgbFields& f, std::span<const std::uint8_t> payload,
                               SgChunkLayout layout) {
  std::vector<std::uint8_t> fields;
  // Ten 16-bit fields, 20 bytes in all; the second and ninth are stored as zero.
  for (unsigned v : {unsigned{f.storage_type}, 0u, unsigned{f.full_width}, unsigned{f.full_height},
                     unsigned{f.x}, unsigned{f.y}, unsigned{f.width}, unsigned{f.height}, 0u,
                     unsigned{f.bits_per_pixel}}) {
    AppendU16(fields, v);
  }
  AddFramedChunk("cRGB", fields, payload, layout);
}

void SgFileWriter::AddJpegFrame(const SgJpegFields& f, std::span<const std::uint8_t> jpeg,
                                SgChunkLayout layout) {
  std::vector<std::uint8_t> fields;
  for (unsigned v : {unsigned{f.full_width}, unsigned{f.full_height}, unsigned{f.x}, unsigned{f.y},
                     unsigned{f.width}, unsigned{f.height}}) {
    AppendU16(fields, v);
  }
  AppendU32(fields, 0);
  AppendU32(fields, f.seed);
  // A copy is scrambled, so the caller's bytes stay as they are; the seed goes into the fields in
  // plain.
  std::vector<std::uint8_t> scrambled(jpeg.begin(), jpeg.end());
  ScrambleWords(scrambled, f.seed);
  AddFramedChunk("cJPG", fields, scrambled, layout);
}

void SgFileWriter::AddChunk(const std::string& tag, std::span<const std::uint8_t> payload,
                            SgChunkLayout layout) {
  std::string four = tag;
  // Pads a short tag with spaces and cuts a long one, as AddFramedChunk reads exactly four
  // characters.
  four.resize(4, ' ');
  AddFramedChunk(four.c_str(), {}, payload, layout);
}

// No head is added, so the bytes land between chunks exactly as given; they still count in the
// file's total.
void SgFileWriter::AddBytes(std::span<const std::uint8_t> bytes) { Append(body_, bytes); }

std::vector<std::uint8_t> SgFileWriter::Finish(std::optional<std::uint32_t> total) const {
  std::vector<std::uint8_t> out = {'f', 'S', 'G', ' '};
  AppendU32(out, total.value_or(static_cast<std::uint32_t>(body_.size() + 8)));
  Append(out, body_);
  return out;
}

std::optional<std::vector<std::uint8_t>> WriteSgFile(int storage_type, bool with_alpha,
                                                     const SgPicture& picture) {
  auto payload = EncodeSgPayload(storage_type, with_alpha, picture);
  if (!payload) return std::nullopt;
  SgRgbFields fields;
  fields.storage_type = static_cast<std::uint16_t>(storage_type);
  fields.full_width = fields.width = static_cast<std::uint16_t>(picture.width);
  fields.full_height = fields.height = static_cast<std::uint16_t>(picture.height);
  fields.bits_per_pixel = with_alpha ? 32 : 24;
  SgFileWriter writer;
  writer.AddRgbFrame(fields, *payload);
  return writer.Finish();
}

}  // namespace tools
