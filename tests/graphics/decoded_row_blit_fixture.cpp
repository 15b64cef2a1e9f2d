// The blitter as it drew before stored frames were drawn run by run: every kept row decoded
// into a temporary row first, Huffman rows decoded afresh on every draw. Its decoders are
// frozen copies too, so the run-by-run draw is compared with code it shares nothing with.
// One change from the old draw: an opaque frame whose stream ends early draws black there.
#include "graphics/decoded_row_blit_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/bounded_reader.h"
#include "graphics/blend_kernels.h"
#include "graphics/stored_rows.h"

namespace {

// Widens a stored pixel of three or four bytes to the four-byte layout the blits work on. A
// three-byte pixel gets 0 in the last byte, which the blits read as transparency, so 0 means
// opaque there and 255 means clear.
void PutStoredPixel(std::span<const std::uint8_t> pixel, std::uint8_t* out) {
  out[0] = pixel[0];
  out[1] = pixel[1];
  out[2] = pixel[2];
  out[3] = pixel.size() == 4 ? pixel[3] : 0;
}

// Returns how many pixels were written, which is less than the row holds when the stream ends
// early. The callers need that count, because whatever lies past it in `out` is not touched here.
std::size_t OldDecodePixelRleRow(std::span<const std::uint8_t> stream, int bytes_per_pixel,
                                 std::span<std::uint8_t> out) {
  const std::size_t count = out.size() / 4;
  const auto bpp = static_cast<std::size_t>(bytes_per_pixel);
  BoundedReader reader(stream);
  std::size_t done = 0;
  while (done < count) {
    const auto control = ReadRleControl(reader);
    if (!control) break;
    // A run may claim more pixels than the row has left, so it is cut to keep the writes inside
    // `out`.
    const std::size_t n = std::min(control->count, count - done);
    if (control->run) {
      const auto pixel = reader.Bytes(bpp);
      if (!pixel) break;
      for (std::size_t i = 0; i < n; ++i) PutStoredPixel(*pixel, &out[(done + i) * 4]);
      done += n;
      continue;
    }
    // A literal steps through its full count, but pixels past the row's end are read and not
    // stored. If the stream breaks off inside it, the pixels already stored still count.
    for (std::size_t i = 0; i < control->count; ++i) {
      const auto pixel = reader.Bytes(bpp);
      if (!pixel) return done;
      if (done < count) PutStoredPixel(*pixel, &out[done++ * 4]);
    }
  }
  return done;
}

// The nibble stream of a literal with alpha: the control's top nibble, then the following
// bytes low nibble first.
class NibbleReader {
 public:
  // `first` is the nibble that came with the control and is handed out before any byte is read.
  // With first 0xA and a next byte of 0x21 the sequence is A, 1, 2, which makes one pixel of alpha
  // A and index 0x21.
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
    // The high nibble waits for the next call. A literal of two pixels takes six nibbles, one from
    // the control and five from three bytes, so the last high nibble is dropped along with the
    // reader and the next control starts on a whole byte.
    pending_ = *byte >> 4;
    return *byte & 0x0F;
  }

 private:
  BoundedReader& reader_;
  int pending_;
};

struct OldPaletteRleUnit {
  bool run = false;
  std::size_t count = 0;
  unsigned alpha_nibble = 15;
};

// Bit 0 marks a run and bit 1 a second control byte. With alpha, the top nibble of the last
// control byte is the alpha: 0xAD is a run of 3 with alpha nibble A, and 0x07 0xF1 is a run of 65
// with alpha nibble F. A missing second byte gives no unit at all.
std::optional<OldPaletteRleUnit> OldReadPaletteRleControl(BoundedReader& reader, bool has_alpha) {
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
  OldPaletteRleUnit unit;
  unit.run = (control & 1) != 0;
  if (has_alpha) {
    unit.count = (control & 2) != 0 ? (control >> 2) & 0x3FF : (control >> 2) & 3;
    unit.alpha_nibble = last >> 4;
  } else {
    // Without alpha the whole remainder is the count, up to 63 from one byte or 16383 from two.
    unit.count = control >> 2;
  }
  return unit;
}

// Fills `out` from the start of the row and returns the number of pixels decoded. Entries past
// that number keep what they held before, so a caller that reuses the buffer must not read them.
std::size_t OldDecodePaletteRleRow(std::span<const std::uint8_t> stream, bool has_alpha,
                                   std::span<PaletteRlePixel> out) {
  BoundedReader reader(stream);
  std::size_t done = 0;
  while (done < out.size()) {
    const auto unit = OldReadPaletteRleControl(reader, has_alpha);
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
      // Each literal needs a fresh reader, since its first alpha comes from its own control and no
      // half byte may carry over from the literal before.
      NibbleReader nibbles(reader, unit->alpha_nibble);
      for (std::size_t i = 0; i < unit->count; ++i) {
        const int alpha = nibbles.Next();
        const int low = nibbles.Next();
        const int high = nibbles.Next();
        // A pixel needs all three nibbles; one cut short by the end of the stream is dropped and
        // ends the row.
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

// Additive blends clamp with Sat, so a sum of 300 becomes 255; the other blends cut to the low
// byte with Byte, where 300 would become 44.
std::uint8_t Sat(unsigned v) { return static_cast<std::uint8_t>(std::min(v, 255u)); }
std::uint8_t Byte(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Everything one draw needs once the rectangle is clipped.
struct Draw {
  TFrame& frame;
  const ProductTables& t;
  std::uint16_t cpu_flags;
  BlitTarget target;
  ClipRect rect;
  // Kept apart from the scaled factors because full opacity takes its own paths, with straight
  // copies or unscaled sums. An opacity of 0.999 is not full and gives o8 254 and o256 255.
  bool full;  // opacity 1
  unsigned o8;
  unsigned o256;
  float opacity;
  int mode;

  std::uint8_t* DstRow(int r) const {
    // Relies on the rectangle being clipped to the target already, since the offsets are turned
    // into unsigned values without a check.
    return &target.pixels[(static_cast<std::size_t>(rect.dy + r) * target.width + rect.dx) * 4];
  }
  std::uint8_t Mul(unsigned factor, unsigned value) const {
    return t.Multiply(static_cast<std::uint8_t>(factor), static_cast<std::uint8_t>(value));
  }
  std::size_t Width() const { return static_cast<std::size_t>(rect.w); }
};

// Calls pixel(dst, src) for each pixel of each row, src rows coming from source_row(r).
template <typename SourceRow, typename Pixel>
void ForEachPixel(const Draw& d, SourceRow source_row, Pixel pixel) {
  for (int r = 0; r < d.rect.h; ++r) {
    std::uint8_t* dst = d.DstRow(r);
    const std::uint8_t* src = source_row(r);
    for (std::size_t i = 0; i < d.Width(); ++i) pixel(dst + i * 4, src + i * 4);
  }
}

// B, G, R at the draw's opacity over the destination's; T is left as it is.
void MixColour(const Draw& d, std::uint8_t* dst, const std::uint8_t* src) {
  for (int c = 0; c < 3; ++c) dst[c] = Byte(d.Mul(d.o8, src[c]) + d.Mul(255 - d.o8, dst[c]));
}

// Unlike MixColour, this also overwrites the destination's fourth byte with the source's. At full
// opacity the source is added as it is, without going through the product table.
void AddScaled(const Draw& d, std::uint8_t* dst, const std::uint8_t* src) {
  for (int c = 0; c < 3; ++c) dst[c] = Sat(dst[c] + (d.full ? src[c] : d.Mul(d.o8, src[c])));
  dst[3] = src[3];
}

void CrossfadeRow(const Draw& d, std::uint8_t* dst, const std::uint8_t* src) {
  const std::size_t n = d.Width();
  // The flags choose the arithmetic as well as the speed: the SSE2 kernel takes the opacity in
  // 256ths, while the MMX kernel and the plain loop take it in 255ths with the product table. SSE2
  // is tested first and wins when both bits are set.
  if ((d.cpu_flags & CpuSse2) != 0) {
    blend::CrossfadeSse2Simd(dst, src, n, d.o256);
  } else if ((d.cpu_flags & CpuMmx) != 0) {
    blend::CrossfadeMmxSimd(dst, src, n, d.o8, d.t);
  } else {
    for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
      // A pixel whose colour already matches is left alone, fourth byte included; only pixels that
      // are really mixed have that byte set to 0.
      if (src[0] == dst[0] && src[1] == dst[1] && src[2] == dst[2]) continue;
      MixColour(d, dst, src);
      dst[3] = 0;
    }
  }
}

void AlphaBlendPlainRow(const Draw& d, std::uint8_t* dst, const std::uint8_t* src) {
  for (std::size_t i = 0; i < d.Width(); ++i, dst += 4, src += 4) {
    const unsigned t = src[3];
    if (t == 255) continue;
    if (t == 0) {
      std::memcpy(dst, src, 4);
      continue;
    }
    // The source colour is added unscaled, so it must already be multiplied by its own coverage;
    // only the destination is weighted, by the source's transparency.
    for (int c = 0; c < 3; ++c) dst[c] = Byte(src[c] + d.Mul(t, dst[c]));
    dst[3] = Byte(src[3] + dst[3]);
  }
}

void BlitPlain(const Draw& d) {
  const TFrame& f = d.frame;
  if (d.mode != BlendNormal && d.mode != BlendAdd) return;
  const bool add = d.mode == BlendAdd;
  auto src_row = [&](int r) {
    return &f.data[(static_cast<std::size_t>(d.rect.sy + r) * f.width + d.rect.sx) * 4];
  };
  if (!f.has_alpha) {
    if (add) {
      ForEachPixel(d, src_row,
                   [&](std::uint8_t* dst, const std::uint8_t* src) { AddScaled(d, dst, src); });
    } else {
      for (int r = 0; r < d.rect.h; ++r) {
        if (d.full) {
          std::memcpy(d.DstRow(r), src_row(r), d.Width() * 4);
        } else {
          CrossfadeRow(d, d.DstRow(r), src_row(r));
        }
      }
    }
    return;
  }
  if (add) {
    ForEachPixel(d, src_row, [&](std::uint8_t* dst, const std::uint8_t* src) {
      if (src[3] != 255) AddScaled(d, dst, src);
    });
    return;
  }
  if (d.full) {
    for (int r = 0; r < d.rect.h; ++r) {
      // Only the MMX bit counts here, so a slot with the SSE2 bit set as well still goes through
      // the MMX kernel.
      if ((d.cpu_flags & CpuMmx) != 0) {
        blend::AlphaBlendMmxSimd(d.DstRow(r), src_row(r), d.Width(), d.t);
      } else {
        AlphaBlendPlainRow(d, d.DstRow(r), src_row(r));
      }
    }
    return;
  }
  ForEachPixel(d, src_row, [&](std::uint8_t* dst, const std::uint8_t* src) {
    if (src[3] == 255) return;
    // Opacity scales the coverage, which is 255 minus the transparency, and the result is turned
    // back into a transparency. Scaling the stored byte directly would make a faded pixel hide
    // more of the destination instead of less.
    const unsigned t_scaled = 255u - d.Mul(d.o8, 255u - src[3]);
    for (int c = 0; c < 3; ++c) dst[c] = Byte(d.Mul(d.o8, src[c]) + d.Mul(t_scaled, dst[c]));
  });
}

void BlitPaletteRle(const Draw& d) {
  const TFrame& f = d.frame;
  if (d.mode != BlendNormal && d.mode != BlendAdd) return;
  const bool add = d.mode == BlendAdd;
  // Below full opacity this storage has no additive draw, and an opaque frame whose opacity is
  // under 1/256 has a weight of zero, so both leave the target as it is.
  if (!d.full && (add || (!f.has_alpha && d.o256 == 0))) return;
  // Alpha of each expanded nibble at this opacity.
  std::array<std::uint8_t, 256> alpha_at{};
  for (unsigned n = 0; n < 16; ++n) {
    const unsigned a = ExpandAlphaNibble(n);
    // Alpha here is coverage, 0 for clear and 255 for opaque, the reverse of the fourth byte in
    // the other storages. The product is truncated: 255 at opacity 0.5 gives 127.
    alpha_at[a] =
        d.full ? static_cast<std::uint8_t>(a)
               : static_cast<std::uint8_t>(std::clamp(static_cast<int>(a * d.opacity), 0, 255));
  }
  const auto palette = f.Palette();
  // A stream can only be decoded from its start, so the buffer also holds the `sx` columns left of
  // the rectangle, which are decoded and then skipped.
  std::vector<PaletteRlePixel> row(static_cast<std::size_t>(d.rect.sx) + d.Width());
  for (int r = 0; r < d.rect.h; ++r) {
    const std::size_t decoded =
        OldDecodePaletteRleRow(f.StoredRow(d.rect.sy + r), f.has_alpha, row);
    std::uint8_t* dst = d.DstRow(r);
    // The mend: an opaque frame draws black where its stream ends early.
    const std::size_t end = f.has_alpha ? decoded : row.size();
    static const std::uint8_t black[4] = {0, 0, 0, 0};
    for (std::size_t i = static_cast<std::size_t>(d.rect.sx); i < end; ++i, dst += 4) {
      // The buffer is shared by all rows and not cleared, so an entry past `decoded` may belong to
      // the row before; the test keeps it from being drawn.
      const std::uint8_t* p = i < decoded ? &palette[row[i].index * 4u] : black;
      if (!f.has_alpha) {
        if (add) {
          for (int c = 0; c < 3; ++c) dst[c] = Sat(dst[c] + p[c]);
        } else if (d.full) {
          std::memcpy(dst, p, 4);
        } else {
          // This mix uses 256ths and a shift whatever the CPU flags say: source 200 over 100 at
          // weight 128 gives (25600 + 12800) >> 8 = 150.
          for (int c = 0; c < 3; ++c) dst[c] = Byte((p[c] * d.o256 + dst[c] * (256 - d.o256)) >> 8);
        }
        continue;
      }
      const unsigned a = alpha_at[row[i].alpha];
      if (row[i].alpha == 0 || a == 0) continue;
      if (add) {
        for (int c = 0; c < 3; ++c) dst[c] = Sat(dst[c] + (a == 255 ? p[c] : d.Mul(a, p[c])));
      } else if (a == 255) {
        std::memcpy(dst, p, 4);
      } else {
        for (int c = 0; c < 3; ++c) dst[c] = Byte(d.Mul(255 - a, dst[c]) + d.Mul(a, p[c]));
      }
    }
  }
}

// Draws at full opacity only and does not look at the mode, so an additive request also ends up as
// a plain copy.
void BlitPalette(const Draw& d) {
  if (!d.full) return;
  const TFrame& f = d.frame;
  const auto palette = f.Palette();
  for (int r = 0; r < d.rect.h; ++r) {
    // The palette takes the first 1024 bytes, 256 entries of four, and one index byte per pixel
    // follows, row after row.
    const std::uint8_t* index =
        &f.data[1024 + static_cast<std::size_t>(d.rect.sy + r) * f.width + d.rect.sx];
    std::uint8_t* dst = d.DstRow(r);
    for (std::size_t i = 0; i < d.Width(); ++i)
      std::memcpy(dst + i * 4, &palette[index[i] * 4u], 4);
  }
}

// The blend mode plays no part here: opaque frames are copied or mixed and frames with alpha are
// blended over the target, even when BlendAdd is asked for.
void BlitRle(const Draw& d) {
  const TFrame& f = d.frame;
  std::vector<std::uint8_t> row((static_cast<std::size_t>(d.rect.sx) + d.Width()) * 4);
  for (int r = 0; r < d.rect.h; ++r) {
    const std::size_t decoded =
        OldDecodePixelRleRow(f.StoredRow(d.rect.sy + r), f.has_alpha ? 4 : 3, row);
    std::uint8_t* dst = d.DstRow(r);
    // The mend: an opaque frame draws black where its stream ends early.
    if (!f.has_alpha)
      std::fill(row.begin() + static_cast<std::ptrdiff_t>(decoded * 4), row.end(), 0);
    // With alpha, the pixels the stream did not deliver leave the target showing; an opaque frame
    // covers the full width, using the black filled in above.
    const std::size_t end = f.has_alpha ? decoded : row.size() / 4;
    for (std::size_t i = static_cast<std::size_t>(d.rect.sx); i < end; ++i, dst += 4) {
      const std::uint8_t* src = &row[i * 4];
      if (!f.has_alpha) {
        if (d.full) {
          std::memcpy(dst, src, 4);
        } else {
          MixColour(d, dst, src);
        }
        continue;
      }
      std::uint8_t scaled[4];
      if (d.full) {
        std::memcpy(scaled, src, 4);
      } else {
        // Colours are stored already multiplied by coverage, so fading scales both the colour and
        // the coverage, and the blend below can then treat the pixel as if it had been stored that
        // way.
        for (int c = 0; c < 3; ++c) scaled[c] = d.Mul(d.o8, src[c]);
        scaled[3] = static_cast<std::uint8_t>(255 - d.Mul(d.o8, 255u - src[3]));
      }
      const unsigned t = scaled[3];
      if (t == 255) continue;
      if (t == 0) {
        std::memcpy(dst, scaled, 4);
        continue;
      }
      for (int c = 0; c < 3; ++c) dst[c] = Byte(d.Mul(t, dst[c]) + scaled[c]);
      dst[3] = d.full ? src[3] : 0;
    }
  }
}

// Source row r decoded afresh on every draw.
const std::uint8_t* DecodedHuffmanRow(const TFrame& f, int r, std::vector<std::uint8_t>& row) {
  // Zeroing the whole row first clears what the previous row left in the shared buffer. The
  // returned pointer is good only until the next call with the same buffer.
  row.assign(static_cast<std::size_t>(f.width) * 4, 0);
  DecodeHuffmanRow(row, f.StoredRow(r), f.Codes(), f.Palette(), static_cast<std::size_t>(f.width));
  return row.data();
}

// Frames with alpha draw nothing in this storage, and the mode is not consulted. Each row is
// decoded over its full width before the offset `sx` is applied.
void BlitHuffman(const Draw& d) {
  TFrame& f = d.frame;
  if (f.has_alpha) return;
  std::vector<std::uint8_t> spare;
  for (int r = 0; r < d.rect.h; ++r) {
    const std::uint8_t* src =
        DecodedHuffmanRow(f, d.rect.sy + r, spare) + static_cast<std::size_t>(d.rect.sx) * 4;
    std::uint8_t* dst = d.DstRow(r);
    if (d.full) {
      std::memcpy(dst, src, d.Width() * 4);
      continue;
    }
    for (std::size_t i = 0; i < d.Width(); ++i) MixColour(d, dst + i * 4, src + i * 4);
  }
}

}  // namespace

// Draws frame 0 of the slot into the target in place: the request is checked and clipped, the
// opacity is turned into its fixed factors once, and the frame's storage then picks a single blit.
void ReferenceBlit(TImageSlot& slot, BlitTarget target, int dx, int dy, int sx, int sy, int w,
                   int h, float opacity, int mode) {
  // The width is tested before it is used as a divisor, and dividing avoids a product that could
  // overflow. A 10 x 4 target needs 160 bytes; with 159 the division gives 3 rows and the draw is
  // refused.
  if (target.width <= 0 || target.height <= 0 ||
      target.pixels.size() / 4 / static_cast<std::size_t>(target.width) <
          static_cast<std::size_t>(target.height)) {
    return;
  }
  const SlotBlitState& state = slot.BlitState();
  if (!state.tables) return;
  ClipRect rect{dx, dy, sx, sy, w, h};
  if (!slot.Clip(rect, target.width, target.height)) return;
  TFrame& frame = slot.MutableFrame(0);
  if (!frame.HasPixels()) return;
  // NaN and everything at or below 0 draw nothing.
  if (!(opacity > 0.0f)) return;
  // The cap keeps o8 within 255, so that the 255 - o8 in the blends cannot wrap around.
  opacity = std::min(opacity, 1.0f);
  const Draw draw{frame,
                  *state.tables,
                  state.cpu_flags,
                  target,
                  rect,
                  opacity >= 1.0f,
                  static_cast<unsigned>(opacity * 255.0f),
                  static_cast<unsigned>(opacity * 256.0f),
                  opacity,
                  mode};
  // A storage without a case here leaves the target untouched.
  switch (frame.storage) {
    case StoragePlain:
      BlitPlain(draw);
      break;
    case StoragePaletteRle:
      BlitPaletteRle(draw);
      break;
    case StoragePalette:
      BlitPalette(draw);
      break;
    case StorageRle:
      BlitRle(draw);
      break;
    case StorageHuffman:
      BlitHuffman(draw);
      break;
    default:
      break;
  }
}
