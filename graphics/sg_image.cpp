// Reading .sg files into image slots: the bounded chunk walk, the plain conversions of types 0
// and 1, and the checks that let the kept forms (types 2, 3, 4) be drawn without further bounds.
#include "graphics/sg_image.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/bounded_reader.h"
#include "foundation/chunk_tag.h"
#include "graphics/image_slot.h"
#include "graphics/jpeg_frame.h"
#include "graphics/stored_rows.h"

namespace {

constexpr std::size_t kChunkHeader = 16;
constexpr std::size_t kFrameFieldsEnd = 36;
constexpr std::size_t kPaletteBytes = 1024;

std::optional<SgFrameHeader> ReadFrameChunk(std::span<const std::uint8_t> chunk) {
  BoundedReader reader(chunk);
  const std::uint32_t tag = reader.U32();
  const bool rgb = tag == ChunkTag("cRGB");
  if ((!rgb && tag != ChunkTag("cJPG")) || chunk.size() < kFrameFieldsEnd) return std::nullopt;
  reader.U32();  // the chunk's size, already walked
  const std::uint64_t offset = reader.U32();
  const std::uint64_t size = reader.U32();
  if (offset < kChunkHeader || offset + size > chunk.size()) return std::nullopt;
  SgFrameHeader h;
  BoundedReader payload(chunk);
  payload.Skip(static_cast<std::size_t>(offset));
  h.payload = *payload.Bytes(static_cast<std::size_t>(size));
  // At 16, the cRGB's storage type; the geometry follows at 20 (cRGB) or 16 (cJPG).
  if (rgb) {
    h.file_storage_type = reader.U16();
    reader.Skip(2);
  }
  // Both frame chunks hold full width, full height, x, y, width, height in this order.
  for (int* field : {&h.full_width, &h.full_height, &h.x, &h.y, &h.width, &h.height}) {
    *field = reader.U16();
  }
  // Then, at 34, the cRGB's bits per pixel; at 32, the cJPG's seed.
  reader.Skip(rgb ? 2 : 4);
  if (rgb) {
    h.bits_per_pixel = reader.U16();
    if (h.bits_per_pixel < 24) return std::nullopt;
  } else {
    h.jpeg = true;
    h.seed = reader.U32();
  }
  return h;
}

std::uint8_t Premultiply(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>(c * a / 255);
}

void StraightToBgrt(const std::uint8_t* straight, bool alpha, std::uint8_t* out) {
  const std::uint8_t a = alpha ? straight[3] : 255;
  for (int c = 0; c < 3; ++c) out[c] = Premultiply(straight[c], a);
  out[3] = static_cast<std::uint8_t>(255 - a);
}

// Sets the row table (and palette, code table) of a kept form; false when any of them or any
// row start lies outside the payload.
bool LayOutKeptForm(TFrame& frame, bool has_palette) {
  const std::uint64_t palette = has_palette ? kPaletteBytes : 0;
  const std::uint64_t base = palette + 4ull * static_cast<std::uint64_t>(frame.height);
  if (base > frame.data.size()) return false;
  const std::uint64_t rows_bytes = frame.data.size() - base;
  frame.row_starts.resize(static_cast<std::size_t>(frame.height));
  BoundedReader table(frame.data);
  table.Skip(static_cast<std::size_t>(palette));
  for (int r = 0; r < frame.height; ++r) {
    const std::uint64_t offset = table.U32();
    if (offset >= rows_bytes) return false;
    frame.row_starts[static_cast<std::size_t>(r)] = base + offset;
  }
  frame.palette_offset = 0;
  frame.code_table_offset = base;
  frame.code_table_bytes = rows_bytes;
  return true;
}

// Premultiplies every stored pixel of a type-3 frame with alpha, each stored pixel once even
// where rows of the table share bytes.
void PremultiplyStoredPixels(TFrame& frame) {
  std::vector<bool> done(frame.data.size(), false);
  for (int r = 0; r < frame.height; ++r) {
    const std::size_t start = frame.row_starts[static_cast<std::size_t>(r)];
    BoundedReader reader(frame.StoredRow(r));
    std::size_t pixels = 0;
    auto premultiply_next = [&] {
      const std::size_t at = start + reader.Position();
      if (!reader.Bytes(4)) return false;
      if (!done[at]) {
        done[at] = true;
        std::uint8_t straight[4];
        std::memcpy(straight, &frame.data[at], 4);
        StraightToBgrt(straight, true, &frame.data[at]);
      }
      return true;
    };
    while (pixels < static_cast<std::size_t>(frame.width)) {
      const auto control = ReadRleControl(reader);
      if (!control) break;
      const std::size_t stored = control->run ? 1 : control->count;
      bool ok = true;
      for (std::size_t i = 0; i < stored && ok; ++i) ok = premultiply_next();
      if (!ok) break;
      pixels += control->count;
    }
  }
}

bool FillPixelFrame(const SgFrameHeader& h, TFrame& frame) {
  switch (h.file_storage_type) {
    case 0:
    case 1:
      frame.storage = StoragePlain;
      return DecodeSgPlainFrame(h, frame.data);
    case 2:
    case 3:
    case 4: {
      if (h.file_storage_type == 4 && frame.has_alpha) return false;
      frame.data.assign(h.payload.begin(), h.payload.end());
      const bool palette = h.file_storage_type != 3;
      if (!LayOutKeptForm(frame, palette)) return false;
      if (h.file_storage_type == 2) frame.storage = StoragePaletteRle;
      if (h.file_storage_type == 3) {
        frame.storage = StorageRle;
        if (frame.has_alpha) PremultiplyStoredPixels(frame);
      }
      if (h.file_storage_type == 4) {
        frame.storage = StorageHuffman;
        frame.code_prefixes = frame.Codes().ResolvePrefixes();
      }
      return true;
    }
    default:
      return false;
  }
}

TFrame MakeFrame(const SgFrameHeader& h) {
  TFrame frame;
  frame.x = h.x;
  frame.y = h.y;
  frame.width = h.width;
  frame.height = h.height;
  frame.full_width = h.full_width;
  frame.full_height = h.full_height;
  frame.has_alpha = h.HasAlpha();
  frame.block_width = frame.block_height = 16;
  if (!h.SizeAllowed()) return frame;
  if (h.jpeg) {
    DecodeScrambledJpeg(h.width, h.height, frame.data, h.payload, h.seed);
  } else if (!FillPixelFrame(h, frame)) {
    frame.data.clear();
    frame.row_starts.clear();
    frame.DropRowCache();
  }
  TImageSlot::BuildCoverage(h.file_storage_type, frame);
  return frame;
}

}  // namespace

bool SgFrameHeader::SizeAllowed() const {
  return width > 0 && height > 0 && width <= kSgMaxSide && height <= kSgMaxSide &&
         std::int64_t{width} * height <= kSgMaxPixels;
}

std::vector<SgFrameHeader> ReadSgFrameHeaders(std::span<const std::uint8_t> file) {
  std::vector<SgFrameHeader> frames;
  const ChunkHead head = ReadChunkHead(file);
  if (file.size() < 8 || head.tag != ChunkTag("fSG ")) return frames;
  // The walk ends at the stated total or the end of the bytes, whichever comes first.
  BoundedReader chunks(file.first(std::min<std::size_t>(head.size, file.size())));
  chunks.Skip(8);
  while (chunks.Remaining() >= kChunkHeader) {
    const std::uint64_t size = ReadChunkHead(chunks.Rest()).size;
    if (size < kChunkHeader || size > chunks.Remaining()) break;
    if (auto header = ReadFrameChunk(*chunks.Bytes(static_cast<std::size_t>(size))))
      frames.push_back(*header);
  }
  return frames;
}

bool DecodeSgPlainFrame(const SgFrameHeader& h, std::vector<std::uint8_t>& out) {
  if (!h.SizeAllowed()) return false;
  const bool alpha = h.HasAlpha();
  const std::size_t bpp = alpha ? 4 : 3;
  const auto width = static_cast<std::size_t>(h.width);
  const auto height = static_cast<std::size_t>(h.height);
  if (h.file_storage_type == 0 && h.payload.size() < width * height * bpp) return false;
  out.assign(width * height * 4, 0);
  if (h.file_storage_type == 0) {
    for (std::size_t i = 0; i < width * height; ++i)
      StraightToBgrt(&h.payload[i * bpp], alpha, &out[i * 4]);
    return true;
  }
  // Planar RLE: planes B, G, R (and A) of each row, one after the other.
  BoundedReader reader(h.payload);
  std::vector<std::uint8_t> planes(width * 4, 0);
  for (std::size_t r = 0; r < height; ++r) {
    if (reader.Position() == h.payload.size()) {
      // The stream is spent: every further pixel is the conversion of all-zero planes.
      for (std::size_t i = r * width * 4 + 3; alpha && i < out.size(); i += 4) out[i] = 255;
      break;
    }
    std::fill(planes.begin(), planes.end(), 0);
    for (std::size_t p = 0; p < bpp; ++p)
      DecodeRlePlane(reader, std::span(planes).subspan(p * width, width));
    const std::uint8_t* b = planes.data();
    const std::uint8_t* g = b + width;
    const std::uint8_t* red = g + width;
    const std::uint8_t* a = red + width;
    std::uint8_t* o = &out[r * width * 4];
    for (std::size_t i = 0; i < width; ++i, o += 4) {
      const std::uint8_t straight[4] = {b[i], g[i], red[i], a[i]};
      StraightToBgrt(straight, alpha, o);
    }
  }
  return true;
}

void TImageSlot::LoadSg(const TBlitContext& context, std::span<const std::uint8_t> file) {
  Release();
  blit_ = context.SlotState();
  for (const SgFrameHeader& header : ReadSgFrameHeaders(file)) frames_.push_back(MakeFrame(header));
}
