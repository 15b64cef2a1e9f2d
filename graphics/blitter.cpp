// The blitter's paths, one per stored form, opacity class and blend mode.
#include "graphics/blitter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/blend_kernels.h"
#include "graphics/stored_rows.h"

namespace {

std::uint8_t Sat(unsigned v) { return static_cast<std::uint8_t>(std::min(v, 255u)); }
std::uint8_t Byte(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Everything one draw needs once the rectangle is clipped.
struct Draw {
  TFrame& frame;
  const ProductTables& t;
  std::uint16_t cpu_flags;
  BlitTarget target;
  ClipRect rect;
  bool full;  // opacity 1
  unsigned o8;
  unsigned o256;
  float opacity;
  int mode;

  std::uint8_t* DstRow(int r) const {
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

void AddScaled(const Draw& d, std::uint8_t* dst, const std::uint8_t* src) {
  for (int c = 0; c < 3; ++c) dst[c] = Sat(dst[c] + (d.full ? src[c] : d.Mul(d.o8, src[c])));
  dst[3] = src[3];
}

void CrossfadeRow(const Draw& d, std::uint8_t* dst, const std::uint8_t* src) {
  const std::size_t n = d.Width();
  if ((d.cpu_flags & CpuSse2) != 0) {
    blend::CrossfadeSse2Simd(dst, src, n, d.o256);
  } else if ((d.cpu_flags & CpuMmx) != 0) {
    blend::CrossfadeMmxSimd(dst, src, n, d.o8, d.t);
  } else {
    for (std::size_t i = 0; i < n; ++i, dst += 4, src += 4) {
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
      if ((d.cpu_flags & CpuMmx) != 0) {
        blend::AlphaBlendMmxSimd(d.DstRow(r), src_row(r), d.Width(), d.t);
      } else {
        AlphaBlendPlainRow(d, d.DstRow(r), src_row(r));
      }
    }
    return;
  }
  for (int r = 0; r < d.rect.h; ++r)
    blend::AlphaFadeSimd(d.DstRow(r), src_row(r), d.Width(), d.o8, d.t);
}

// add_c + mul(keep, dst_c) over a run of n pixels, the T byte as BlendConstant takes it: short
// runs inline, long ones four pixels at a step.
void BlendRun(const Draw& d, std::uint8_t* dst, std::size_t n, const std::uint8_t (&add)[3],
              unsigned keep, int t_byte) {
  if (n >= 8) {
    blend::BlendConstantSimd(dst, n, add, keep, t_byte, d.t);
    return;
  }
  const std::uint8_t* kept = &d.t.MultiplyTable()[keep * 256u];
  for (std::size_t i = 0; i < n; ++i, dst += 4) {
    for (int c = 0; c < 3; ++c) dst[c] = Byte(add[c] + kept[dst[c]]);
    if (t_byte != blend::kKeepT) dst[3] = static_cast<std::uint8_t>(t_byte);
  }
}

// What a palette RLE pixel does to the destination, given its palette colour p and its
// alpha nibble: One for a single pixel, Run for n pixels of one colour. Each keeps the
// arithmetic of the path it stands for to the byte.

// The alpha of each nibble at the draw's opacity.
using NibbleAlphas = std::array<std::uint8_t, 16>;

// Opaque frame, opacity 1, normal: the palette entry, all four bytes.
struct PaletteCopy {
  void One(std::uint8_t* dst, const std::uint8_t* p, unsigned) const { std::memcpy(dst, p, 4); }
  void Run(std::uint8_t* dst, std::size_t n, const std::uint8_t* p, unsigned) const {
    blend::StorePixels(dst, n, p);
  }
};

// Opacity 1, add: sat(dst + mul(a, p)); a 255 adds the colour, a 0 adds nothing.
struct PaletteAdd {
  const Draw& d;
  const NibbleAlphas& alpha_at;
  void One(std::uint8_t* dst, const std::uint8_t* p, unsigned nibble) const {
    const unsigned a = alpha_at[nibble];
    if (a == 0) return;
    for (int c = 0; c < 3; ++c) dst[c] = Sat(dst[c] + (a == 255 ? p[c] : d.Mul(a, p[c])));
  }
  void Run(std::uint8_t* dst, std::size_t n, const std::uint8_t* p, unsigned nibble) const {
    const unsigned a = alpha_at[nibble];
    if (a == 0) return;
    std::uint8_t k[3];
    for (int c = 0; c < 3; ++c) k[c] = a == 255 ? p[c] : d.Mul(a, p[c]);
    if ((k[0] | k[1] | k[2]) == 0) return;
    for (std::size_t i = 0; i < n; ++i, dst += 4) {
      for (int c = 0; c < 3; ++c) dst[c] = Sat(dst[c] + k[c]);
    }
  }
};

// Opaque frame below opacity 1, normal: floor((p * o256 + dst * (256 - o256)) / 256).
struct PaletteFade {
  const Draw& d;
  void One(std::uint8_t* dst, const std::uint8_t* p, unsigned) const { Run(dst, 1, p, 15); }
  void Run(std::uint8_t* dst, std::size_t n, const std::uint8_t* p, unsigned) const {
    const unsigned keep = 256 - d.o256;
    const unsigned k[3] = {p[0] * d.o256, p[1] * d.o256, p[2] * d.o256};
    for (std::size_t i = 0; i < n; ++i, dst += 4) {
      for (int c = 0; c < 3; ++c) dst[c] = Byte((k[c] + dst[c] * keep) >> 8);
    }
  }
};

// Frame with alpha, normal, the alpha a already at the draw's opacity: 0 keeps the
// destination, 255 stores the entry, otherwise mul(255 - a, dst) + mul(a, p) with T untouched:
// one formula, whose weights per nibble hold all three.
struct PaletteOver {
  const Draw& d;
  const NibbleAlphas& alpha_at;
  std::array<blend::OverWeights, 16> weights;

  PaletteOver(const Draw& draw, const NibbleAlphas& alphas) : d(draw), alpha_at(alphas) {
    for (unsigned n = 0; n < 16; ++n) weights[n] = blend::OverWeights::ForAlpha(alpha_at[n]);
  }
  void One(std::uint8_t* dst, const std::uint8_t* p, unsigned nibble) const {
    blend::OverPixel(dst, p, weights[nibble]);
  }
  void Run(std::uint8_t* dst, std::size_t n, const std::uint8_t* p, unsigned nibble) const {
    const unsigned a = alpha_at[nibble];
    if (a == 0) return;
    if (a == 255) {
      blend::StorePixels(dst, n, p);
      return;
    }
    if (n < 8) {
      for (std::size_t i = 0; i < n; ++i, dst += 4) blend::OverPixel(dst, p, weights[nibble]);
      return;
    }
    const std::uint8_t k[3] = {d.Mul(a, p[0]), d.Mul(a, p[1]), d.Mul(a, p[2])};
    blend::BlendConstantSimd(dst, n, k, 255 - a, blend::kKeepT, d.t);
  }
};

// Where an opaque frame's stream ends before the drawn width, the pixels it never reaches
// are black, as an unpacked frame has them; frames with alpha leave them transparent.
constexpr std::uint8_t kBlack[4] = {0, 0, 0, 0};

// The nibble of an expanded alpha (n * 16 + 15, or 0).
constexpr unsigned NibbleOf(std::uint8_t alpha) { return alpha >> 4u; }

// Draws each row of a palette RLE frame straight from its stored units.
template <typename Op>
void DrawPaletteRleRows(const Draw& d, const Op& op) {
  const TFrame& f = d.frame;
  const std::uint8_t* palette = f.Palette().data();
  for (int r = 0; r < d.rect.h; ++r) {
    std::uint8_t* dst = d.DstRow(r);
    const std::size_t given = WalkPaletteRleRow(
        f.StoredRow(d.rect.sy + r), f.has_alpha, static_cast<std::size_t>(d.rect.sx), d.Width(),
        [&](std::size_t n, PaletteRlePixel pixel) {
          op.Run(dst, n, palette + pixel.index * 4u, NibbleOf(pixel.alpha));
          dst += n * 4;
        },
        [&](std::size_t n, const PaletteRleLiteral& literal) {
          literal.ForEach(n, [&](PaletteRlePixel pixel) {
            op.One(dst, palette + pixel.index * 4u, NibbleOf(pixel.alpha));
            dst += 4;
          });
        });
    if (!f.has_alpha && given < d.Width()) op.Run(dst, d.Width() - given, kBlack, 15);
  }
}

void BlitPaletteRle(const Draw& d) {
  const TFrame& f = d.frame;
  if (d.mode != BlendNormal && d.mode != BlendAdd) return;
  const bool add = d.mode == BlendAdd;
  if (!d.full && (add || (!f.has_alpha && d.o256 == 0))) return;
  NibbleAlphas alpha_at{};
  for (unsigned n = 0; n < 16; ++n) {
    const unsigned a = ExpandAlphaNibble(n);
    alpha_at[n] =
        d.full ? static_cast<std::uint8_t>(a)
               : static_cast<std::uint8_t>(std::clamp(static_cast<int>(a * d.opacity), 0, 255));
  }
  if (add) {
    DrawPaletteRleRows(d, PaletteAdd{d, alpha_at});
  } else if (f.has_alpha) {
    DrawPaletteRleRows(d, PaletteOver(d, alpha_at));
  } else if (d.full) {
    DrawPaletteRleRows(d, PaletteCopy{});
  } else {
    DrawPaletteRleRows(d, PaletteFade{d});
  }
}

void BlitPalette(const Draw& d) {
  if (!d.full) return;
  const TFrame& f = d.frame;
  const auto palette = f.Palette();
  for (int r = 0; r < d.rect.h; ++r) {
    const std::uint8_t* index =
        &f.data[1024 + static_cast<std::size_t>(d.rect.sy + r) * f.width + d.rect.sx];
    std::uint8_t* dst = d.DstRow(r);
    for (std::size_t i = 0; i < d.Width(); ++i)
      std::memcpy(dst + i * 4, &palette[index[i] * 4u], 4);
  }
}

// What a stored pixel of a pixel RLE frame does to the destination: Run for n pixels of one
// stored pixel, Literal for n stored pixels one after another (by One, a single pixel, where
// the op has no wider form). The stored pixel has bpp bytes.

// A literal pixel by pixel.
template <typename Op>
void EachStoredPixel(const Op& op, std::uint8_t* dst, std::size_t n, const std::uint8_t* src,
                     std::size_t bpp) {
  for (std::size_t i = 0; i < n; ++i, dst += 4, src += bpp) op.One(dst, src);
}

// Opaque frame (3-byte pixels), opacity 1: B, G, R and a T byte of 0.
struct RleCopy {
  void One(std::uint8_t* dst, const std::uint8_t* src) const {
    std::memcpy(dst, src, 3);
    dst[3] = 0;
  }
  void Run(std::uint8_t* dst, std::size_t n, const std::uint8_t* src) const {
    std::uint8_t v[4];
    One(v, src);
    blend::StorePixels(dst, n, v);
  }
  void Literal(std::uint8_t* dst, std::size_t n, const std::uint8_t* src) const {
    EachStoredPixel(*this, dst, n, src, 3);
  }
};

// Opaque frame below opacity 1: mul(o8, src) + mul(255 - o8, dst), T untouched.
struct RleMix {
  const Draw& d;
  void One(std::uint8_t* dst, const std::uint8_t* src) const { MixColour(d, dst, src); }
  void Run(std::uint8_t* dst, std::size_t n, const std::uint8_t* src) const {
    const std::uint8_t k[3] = {d.Mul(d.o8, src[0]), d.Mul(d.o8, src[1]), d.Mul(d.o8, src[2])};
    BlendRun(d, dst, n, k, 255 - d.o8, blend::kKeepT);
  }
  void Literal(std::uint8_t* dst, std::size_t n, const std::uint8_t* src) const {
    EachStoredPixel(*this, dst, n, src, 3);
  }
};

// Premultiplied pixels with alpha, scaled to the opacity first below 1: T 255 skips, T 0
// stores the pixel, otherwise mul(T, dst) + src with the T byte the source's (0 below 1):
// blend::PremultipliedOverScalar's formula.
struct RleOver {
  const Draw& d;
  // The stored pixel at the draw's opacity.
  void Scale(const std::uint8_t* src, std::uint8_t* scaled) const {
    if (d.full) {
      std::memcpy(scaled, src, 4);
      return;
    }
    for (int c = 0; c < 3; ++c) scaled[c] = d.Mul(d.o8, src[c]);
    scaled[3] = static_cast<std::uint8_t>(255 - d.Mul(d.o8, 255u - src[3]));
  }
  void Run(std::uint8_t* dst, std::size_t n, const std::uint8_t* src) const {
    std::uint8_t scaled[4];
    Scale(src, scaled);
    if (scaled[3] == 255) return;
    if (scaled[3] == 0) {
      blend::StorePixels(dst, n, scaled);
      return;
    }
    const std::uint8_t colour[3] = {scaled[0], scaled[1], scaled[2]};
    BlendRun(d, dst, n, colour, scaled[3], d.full ? scaled[3] : 0);
  }
  // The same formula, four pixels at a step.
  void Literal(std::uint8_t* dst, std::size_t n, const std::uint8_t* src) const {
    blend::PremultipliedOverSimd(dst, src, n, d.o8, d.full, d.t);
  }
};

// Draws each row of a pixel RLE frame straight from its stored units.
template <typename Op>
void DrawPixelRleRows(const Draw& d, const Op& op) {
  const TFrame& f = d.frame;
  const std::size_t bpp = f.has_alpha ? 4 : 3;
  for (int r = 0; r < d.rect.h; ++r) {
    std::uint8_t* dst = d.DstRow(r);
    const std::size_t given = WalkPixelRleRow(
        f.StoredRow(d.rect.sy + r), static_cast<int>(bpp), static_cast<std::size_t>(d.rect.sx),
        d.Width(),
        [&](std::size_t n, const std::uint8_t* pixel) {
          op.Run(dst, n, pixel);
          dst += n * 4;
        },
        [&](std::size_t n, const std::uint8_t* pixels) {
          op.Literal(dst, n, pixels);
          dst += n * 4;
        });
    if (!f.has_alpha && given < d.Width()) op.Run(dst, d.Width() - given, kBlack);
  }
}

// Every blend mode draws as normal.
void BlitRle(const Draw& d) {
  const TFrame& f = d.frame;
  if (f.has_alpha) {
    DrawPixelRleRows(d, RleOver{d});
  } else if (d.full) {
    DrawPixelRleRows(d, RleCopy{});
  } else {
    DrawPixelRleRows(d, RleMix{d});
  }
}

// Source row r from the frame's decoded rows, decoding it there at its first draw.
const std::uint8_t* CachedHuffmanRow(TFrame& f, int r) {
  TRowCache& cache = f.row_cache;
  const std::size_t row_bytes = static_cast<std::size_t>(f.width) * 4;
  if (cache.decoded.empty()) {
    cache.pixels.assign(row_bytes * static_cast<std::size_t>(f.height), 0);
    cache.decoded.assign(static_cast<std::size_t>(f.height), 0);
  }
  const auto row = static_cast<std::size_t>(r);
  const std::span<std::uint8_t> pixels =
      std::span(cache.pixels).subspan(row * row_bytes, row_bytes);
  if (cache.decoded[row] == 0) {
    DecodeHuffmanRow(pixels, f.StoredRow(r), f.Codes(), f.Palette(),
                     static_cast<std::size_t>(f.width));
    cache.decoded[row] = 1;
    ++f.rows_decoded;
  }
  return pixels.data();
}

void BlitHuffman(const Draw& d) {
  TFrame& f = d.frame;
  if (f.has_alpha) return;
  for (int r = 0; r < d.rect.h; ++r) {
    const std::uint8_t* src =
        CachedHuffmanRow(f, d.rect.sy + r) + static_cast<std::size_t>(d.rect.sx) * 4;
    std::uint8_t* dst = d.DstRow(r);
    if (d.full) {
      std::memcpy(dst, src, d.Width() * 4);
      continue;
    }
    blend::MixSimd(dst, src, d.Width(), d.o8, d.t);
  }
}

}  // namespace

void Blit(TImageSlot& slot, BlitTarget target, int dx, int dy, int sx, int sy, int w, int h,
          float opacity, int mode) {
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
