// Image slots and frames: clipping, coverage maps, loads from memory and unpacking.
#include "graphics/image_slot.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "graphics/blend_kernels.h"
#include "graphics/image.h"
#include "graphics/stored_rows.h"

namespace {

constexpr int kBlockSize = 16;

// Rounds up for a value of 0 or more: 17 over 16 gives 2, 16 over 16 gives 1. EveryBlock raises
// negatives to 0 before calling it.
int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

// Process-wide, so that a serial names one content even across compositors.
std::atomic<std::uint64_t> last_serial{0};

}  // namespace

// fetch_add returns the number before the addition, so the first serial is 1 and 0 stays free for
// an unchanged slot. Relaxed order is enough because the numbers need only be unique; no other
// data is handed over with them.
void TImageSlot::MarkChanged() {
  changed_ = true;
  content_serial_ = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t TImageSlot::LastSerial() { return last_serial.load(std::memory_order_relaxed); }

// A release changes what the slot shows, so composition must not trust pixels it drew from it.
void TImageSlot::Release() {
  frames_.clear();
  MarkChanged();
}

const TFrame& TImageSlot::GetFrame(int i) const {
  if (i < 0 || i >= FrameCount()) return missing_;
  return frames_[static_cast<std::size_t>(i)];
}

TFrame& TImageSlot::MutableFrame(int i) {
  if (i < 0 || i >= FrameCount()) {
    // Wipes what an earlier caller may have written, since missing frames share this one object.
    missing_.Reset();
    return missing_;
  }
  return frames_[static_cast<std::size_t>(i)];
}

bool TImageSlot::Clip(ClipRect& rect, int screen_width, int screen_height) const {
  const TFrame& f = GetFrame(0);
  // 64-bit throughout: callers pass screen coordinates that may lie far outside.
  std::int64_t dx = rect.dx, dy = rect.dy, sx = rect.sx, sy = rect.sy, w = rect.w, h = rect.h;
  // A width of 0 reaches to the stored rectangle's right edge: f.x 10, f.width 50 and sx 20 leave
  // 40.
  if (w == 0) w = std::int64_t{f.x} + f.width - sx;
  if (h == 0) h = std::int64_t{f.y} + f.height - sy;
  // Moves a source start from full-picture to stored space. A start before the origin skips the
  // unstored margin in source and destination alike: s 4, d 100 and size 30 with origin 10 become
  // s 0, d 106 and size 24.
  auto into_stored = [](std::int64_t& s, std::int64_t& d, std::int64_t& size, int origin) {
    if (s >= origin) {
      s -= origin;
    } else {
      d += origin - s;
      size -= origin - s;
      s = 0;
    }
  };
  into_stored(sx, dx, w, f.x);
  into_stored(sy, dy, h, f.y);
  // Cutting at the left screen edge moves the source along: dx -5 adds 5 to sx and takes 5 from w.
  // This must precede the far-edge limits, which use the final sx and dx.
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  w = std::min({w, f.width - sx, screen_width - dx});
  h = std::min({h, f.height - sy, screen_height - dy});
  const bool visible = w > 0 && h > 0 && sx < f.width && sy < f.height;
  auto narrow = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Written back even when nothing is visible, when w or h may be 0 or negative, so callers must
  // look at the result first.
  rect = {narrow(dx), narrow(dy), narrow(sx), narrow(sy), narrow(w), narrow(h)};
  return visible;
}

// Asks test about the blocks the rectangle touches, even in part, until one fails: x 10 with w 10
// covers blocks 0 and 1, as CeilDiv(20, 16) is 2. Blocks beyond the map are skipped, so a
// rectangle touching none gives true.
template <typename Test>
bool TImageSlot::EveryBlock(int x, int y, int w, int h, Test test) const {
  const TFrame& f = GetFrame(0);
  const int bx0 = std::max(x, 0) / kBlockSize;
  const int by0 = std::max(y, 0) / kBlockSize;
  const int bx1 = std::min(CeilDiv(std::max(x + w, 0), kBlockSize), f.blocks_across);
  const int by1 = std::min(CeilDiv(std::max(y + h, 0), kBlockSize), f.blocks_down);
  for (int by = by0; by < by1; ++by) {
    for (int bx = bx0; bx < bx1; ++bx) {
      if (!test(f.coverage[static_cast<std::size_t>(by * f.blocks_across + bx)])) return false;
    }
  }
  return true;
}

bool TImageSlot::IsOpaque(int x, int y, int w, int h) const {
  const TFrame& f = GetFrame(0);
  // A frame that cannot draw covers nothing.
  if (!f.HasPixels()) return false;
  // BuildCoverage makes no map for a frame without alpha, so pixels with no map count as opaque.
  if (f.coverage.empty()) return true;
  return EveryBlock(x, y, w, h, [](std::uint8_t c) { return c == BlockOpaque; });
}

bool TImageSlot::IsTransparent(int x, int y, int w, int h) const {
  const TFrame& f = GetFrame(0);
  if (!f.HasPixels()) return true;
  if (f.coverage.empty()) return false;
  return EveryBlock(x, y, w, h, [](std::uint8_t c) { return c == BlockTransparent; });
}

// Expects opacity, where 255 is opaque, as width x height bytes without row padding, and a
// coverage map already sized to the block counts.
void TImageSlot::ClassifyBlocks(TFrame& frame, std::span<const std::uint8_t> alpha) {
  for (int by = 0; by < frame.blocks_down; ++by) {
    for (int bx = 0; bx < frame.blocks_across; ++bx) {
      // Blocks at the right and bottom edges may be smaller: in a frame 40 wide the third one
      // spans columns 32 to 39.
      const int x_end = std::min((bx + 1) * kBlockSize, frame.width);
      const int y_end = std::min((by + 1) * kBlockSize, frame.height);
      auto at = [&](int x, int y) { return alpha[static_cast<std::size_t>(y) * frame.width + x]; };
      const std::uint8_t first = at(bx * kBlockSize, by * kBlockSize);
      // The first pixel sets the one verdict the block can keep besides mixed. A uniform 128 is
      // mixed from the start.
      std::uint8_t verdict = first == 0     ? BlockTransparent
                             : first == 255 ? BlockOpaque
                                            : BlockMixed;
      for (int y = by * kBlockSize; y < y_end && verdict != BlockMixed; ++y) {
        for (int x = bx * kBlockSize; x < x_end; ++x) {
          if (at(x, y) != first) {
            verdict = BlockMixed;
            break;
          }
        }
      }
      frame.coverage[static_cast<std::size_t>(by * frame.blocks_across + bx)] = verdict;
    }
  }
}

void TImageSlot::BuildCoverage(int file_storage_type, TFrame& frame) {
  frame.blocks_across = CeilDiv(frame.width, kBlockSize);
  frame.blocks_down = CeilDiv(frame.height, kBlockSize);
  if (!frame.has_alpha || frame.blocks_across <= 0 || frame.blocks_down <= 0) return;
  // Zero equals BlockTransparent, so a path below that writes nothing leaves a map that reads as
  // transparent.
  frame.coverage.assign(static_cast<std::size_t>(frame.blocks_across) * frame.blocks_down, 0);
  switch (file_storage_type) {
    case 0:
    case 1:
      // Mixed claims nothing about a block, so no pixel has to be read; IsOpaque and IsTransparent
      // both answer false for such blocks.
      std::fill(frame.coverage.begin(), frame.coverage.end(), BlockMixed);
      break;
    case 2:
    case 3: {
      if (!frame.HasPixels()) break;
      const auto width = static_cast<std::size_t>(frame.width);
      std::vector<std::uint8_t> alpha(width * frame.height);
      std::vector<std::uint8_t> row(width * 4);
      for (int r = 0; r < frame.height; ++r) {
        DecodeStoredRow(frame, r, row);
        // The fourth byte of a decoded pixel is transparency, while ClassifyBlocks wants opacity,
        // so 0 becomes 255.
        for (std::size_t i = 0; i < width; ++i) alpha[r * width + i] = 255 - row[i * 4 + 3];
      }
      ClassifyBlocks(frame, alpha);
      break;
    }
    default:
      break;
  }
}

void TImageSlot::LoadFromPixels(const TBlitContext& context, int width, int height,
                                std::span<const std::uint8_t> pixels, bool with_alpha,
                                std::vector<std::uint8_t> storage) {
  // The slot is emptied before the input is checked, so a bad size or a short span leaves it
  // empty. pixels must not point into this slot's own frames, which end here.
  Release();
  blit_ = context.SlotState();
  if (width <= 0 || height <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (pixels.size() < bytes) return;
  TFrame frame;
  frame.full_width = frame.width = width;
  frame.full_height = frame.height = height;
  frame.has_alpha = with_alpha;
  frame.block_width = frame.block_height = kBlockSize;
  frame.data = std::move(storage);
  // Reuses the handed-in allocation when its capacity suffices and allocates otherwise.
  frame.data.resize(bytes);
  blend::CopyClearingT(frame.data.data(), pixels.data(), bytes / 4);
  BuildCoverage(0, frame);
  frames_.push_back(std::move(frame));
}

std::vector<std::uint8_t> TImageSlot::TakeFrameStorage() {
  if (frames_.empty()) return {};
  // The frame stays in the slot with its size but without data, so the new serial warns whoever
  // kept something drawn from it.
  MarkChanged();
  return std::move(frames_.front().data);
}

void TImageSlot::LoadFromImage(const TBlitContext& context, const TImage& image) {
  Release();
  blit_ = context.SlotState();
  const TImage::TBox box = image.GetBoundingBox();
  if (box.width <= 0 || box.height <= 0) return;
  TFrame frame;
  frame.full_width = image.GetWidth();
  frame.full_height = image.GetHeight();
  frame.x = box.x;
  frame.y = box.y;
  frame.width = box.width;
  frame.height = box.height;
  // Judged over the whole image, so an opaque rectangle inside transparent margins still counts as
  // having alpha.
  frame.has_alpha = image.HasAlpha();
  frame.block_width = frame.block_height = kBlockSize;
  frame.data.resize(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height) * 4);
  const std::uint8_t* pixels = image.GetPixelData();
  std::uint8_t* out = frame.data.data();
  for (int y = 0; y < box.height; ++y) {
    const std::uint8_t* in =
        pixels + (static_cast<std::size_t>(box.y + y) * image.GetWidth() + box.x) * 4;
    for (int x = 0; x < box.width; ++x, in += 4, out += 4) {
      const unsigned a = in[3];
      // Straight colours become premultiplied: 200 at alpha 128 is stored as 25600 / 255 = 100,
      // with transparency 127.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(in[c] * a / 255);
      out[3] = static_cast<std::uint8_t>(255 - a);
    }
  }
  BuildCoverage(0, frame);
  frames_.push_back(std::move(frame));
}

bool TImageSlot::ExportTo(TImage& image, int frame_index) const {
  if (frame_index < 0 || frame_index >= FrameCount()) return false;
  const TFrame& f = frames_[static_cast<std::size_t>(frame_index)];
  if (f.storage != StoragePlain || !f.HasPixels()) return false;
  // Comes after the checks because Create drops the image's old pixels. The fill of 0 makes the
  // margin left of and above the frame transparent.
  if (!image.Create(f.x + f.width, f.y + f.height, 0)) return false;
  const auto image_width = static_cast<std::size_t>(image.GetWidth());
  for (int y = 0; y < f.height; ++y) {
    const std::uint8_t* in = &f.data[static_cast<std::size_t>(y) * f.width * 4];
    std::uint8_t* out =
        image.GetPixelData() + ((static_cast<std::size_t>(f.y + y)) * image_width + f.x) * 4;
    for (int x = 0; x < f.width; ++x, in += 4, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = static_cast<std::uint8_t>(255 - in[3]);
    }
  }
  return true;
}

void DecodeStoredRow(const TFrame& frame, int r, std::span<std::uint8_t> out) {
  const auto width = static_cast<std::size_t>(frame.width);
  for (std::size_t i = 0; i < width; ++i) {
    // Filled first because a decoder may stop before the row ends. The fourth byte is
    // transparency: 0xff shows nothing, 0 is opaque.
    std::memcpy(&out[i * 4], frame.has_alpha ? "\0\0\0\xff" : "\0\0\0\0", 4);
  }
  switch (frame.storage) {
    case StoragePaletteRle: {
      std::vector<PaletteRlePixel> pixels(width);
      const std::size_t done = DecodePaletteRleRow(frame.StoredRow(r), frame.has_alpha, pixels);
      const auto palette = frame.Palette();
      for (std::size_t i = 0; i < done; ++i) {
        const std::uint8_t* p = &palette[pixels[i].index * 4u];
        const unsigned a = frame.has_alpha ? pixels[i].alpha : 255;
        for (int c = 0; c < 3; ++c) out[i * 4 + c] = static_cast<std::uint8_t>(p[c] * a / 255);
        out[i * 4 + 3] = static_cast<std::uint8_t>(255 - a);
      }
      break;
    }
    case StoragePalette: {
      const auto palette = frame.Palette();
      // Indices follow the 1024-byte palette directly, with no row table: width 10 puts row 3 at
      // 1054.
      const auto indices =
          std::span(frame.data).subspan(1024 + static_cast<std::size_t>(r) * width, width);
      for (std::size_t i = 0; i < width; ++i)
        std::memcpy(&out[i * 4], &palette[indices[i] * 4u], 4);
      break;
    }
    case StorageRle:
      DecodePixelRleRow(frame.StoredRow(r), frame.has_alpha ? 4 : 3, out.first(width * 4));
      break;
    case StorageHuffman: {
      DecodeHuffmanRow(out, frame.StoredRow(r), frame.Codes(), frame.Palette(), width);
      break;
    }
    // A plain frame also lands here and yields just the fill, so call this for kept forms.
    default:
      break;
  }
}

void TImageSlot::Unpack(int i) {
  if (i < 0 || i >= FrameCount()) return;
  TFrame& frame = frames_[static_cast<std::size_t>(i)];
  if (frame.storage == StoragePlain || !frame.HasPixels()) return;
  // Such a frame stays in its kept form, so callers must check storage afterwards.
  if (frame.storage == StorageHuffman && frame.has_alpha) return;
  const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 4;
  // A separate buffer, since DecodeStoredRow still reads frame.data while the rows are written.
  std::vector<std::uint8_t> plain(row_bytes * static_cast<std::size_t>(frame.height), 0);
  for (int r = 0; r < frame.height; ++r) {
    DecodeStoredRow(frame, r,
                    std::span(plain).subspan(static_cast<std::size_t>(r) * row_bytes, row_bytes));
  }
  frame.data = std::move(plain);
  frame.storage = StoragePlain;
  // Row starts, code prefixes and offsets describe the replaced data, so they go with it. The
  // coverage map stays, as the picture itself is the same.
  frame.row_starts.clear();
  frame.DropRowCache();
  frame.code_prefixes.clear();
  frame.palette_offset = frame.code_table_offset = frame.code_table_bytes = 0;
}
