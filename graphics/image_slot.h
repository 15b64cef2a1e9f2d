// Image slots: a numbered picture held as frames (plain pixels or kept stored forms), each with
// its coverage map, plus the clipping every drawing operation goes through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/blit_context.h"
#include "graphics/stored_rows.h"

class TImage;

// How a frame keeps its pixels.
enum FrameStorage : int {
  StoragePlain = 0,       // width x height BgrtPixels
  StoragePaletteRle = 1,  // palette, row table, palette RLE rows
  StoragePalette = 2,     // palette, then one index byte per pixel
  StorageRle = 3,         // row table, pixel RLE rows (premultiplied when with alpha)
  StorageHuffman = 4,     // palette, row table, code table, Huffman-coded rows
};

// Coverage of one 16 x 16 block of a frame.
enum BlockCoverage : std::uint8_t {
  BlockTransparent = 0,
  BlockMixed = 128,
  BlockOpaque = 255,
};

// The decoded rows of a Huffman-coded frame: each row is decoded at its first draw and kept
// until the frame is released, reloaded or changed, so a frame drawn tile by tile, and frame
// after frame, decodes each row once.
struct TRowCache {
  // width x height BgrtPixels, allocated at the first draw.
  std::vector<std::uint8_t> pixels;
  // One flag a row: 1 once the row is in `pixels`.
  std::vector<std::uint8_t> decoded;

  void Drop() { *this = TRowCache{}; }
};

// One picture of a slot: the stored rectangle inside its full picture, in one storage form.
struct TFrame {
  // The pixel data in the form of `storage`; empty when the frame has no pixels.
  std::vector<std::uint8_t> data;
  int x = 0, y = 0;
  int width = 0, height = 0;
  int full_width = 0, full_height = 0;
  bool has_alpha = false;
  int storage = StoragePlain;
  int block_width = 0, block_height = 0;
  int blocks_across = 0, blocks_down = 0;
  // One BlockCoverage a block, row by row; empty when the frame has no map.
  std::vector<std::uint8_t> coverage;
  TRowCache row_cache;
  // Kept forms: where the palette, each row and the code table start inside `data`.
  std::size_t palette_offset = 0;
  std::vector<std::size_t> row_starts;
  std::size_t code_table_offset = 0;
  std::size_t code_table_bytes = 0;
  std::vector<CodePrefix> code_prefixes;
  // Rows decoded into the row cache so far (how often drawing had to decode).
  std::size_t rows_decoded = 0;

  void Reset() { *this = TFrame{}; }
  void Free() { Reset(); }
  // Whoever changes the pixel data of a kept form in place drops the decoded rows with it.
  void DropRowCache() { row_cache.Drop(); }
  bool HasPixels() const { return !data.empty() && width > 0 && height > 0; }
  // The palette of a kept form (1,024 bytes), valid for storage 1, 2 and 4.
  std::span<const std::uint8_t> Palette() const {
    return std::span(data).subspan(palette_offset, 1024);
  }
  // The code table of a Huffman-coded frame.
  CodeTable Codes() const {
    return CodeTable(std::span(data).subspan(code_table_offset, code_table_bytes), code_prefixes);
  }
  // The bytes of stored row r, from its start to the end of the data.
  std::span<const std::uint8_t> StoredRow(int r) const {
    return std::span(data).subspan(row_starts[static_cast<std::size_t>(r)]);
  }
};

// The source and destination rectangle of a draw, as Clip cuts it.
struct ClipRect {
  int dx = 0, dy = 0;
  int sx = 0, sy = 0;
  int w = 0, h = 0;
};

class TImageSlot {
 public:
  TImageSlot() = default;
  TImageSlot(const TImageSlot&) = delete;
  TImageSlot& operator=(const TImageSlot&) = delete;

  void Release();
  bool HasFrames() const { return !frames_.empty(); }
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  // Frame i, or the empty frame that stands for a missing one.
  const TFrame& GetFrame(int i) const;
  TFrame& MutableFrame(int i);
  bool HasAlpha() const { return GetFrame(0).has_alpha; }
  const SlotBlitState& BlitState() const { return blit_; }

  // Cuts a draw of the first frame to the stored rectangle and the screen; source coordinates
  // in full-picture space come back in stored-pixel space. True when something is left.
  bool Clip(ClipRect& rect, int screen_width, int screen_height) const;
  bool IsOpaque(int x, int y, int w, int h) const;
  bool IsTransparent(int x, int y, int w, int h) const;

  // Sets the block counts and, for a frame with alpha, builds its coverage map by the file
  // storage type it came from.
  static void BuildCoverage(int file_storage_type, TFrame& frame);
  static void ClassifyBlocks(TFrame& frame, std::span<const std::uint8_t> alpha);

  // Screen captures: width x height 32-bit pixels at the origin, T bytes forced to 0. The
  // frame is written into `storage` (its contents are ignored), so a capture that replaces an
  // earlier one can keep that one's allocation.
  void LoadFromPixels(const TBlitContext& context, int width, int height,
                      std::span<const std::uint8_t> pixels, bool with_alpha,
                      std::vector<std::uint8_t> storage = {});
  // Moves the first frame's pixel buffer out, for the next load to write into; the slot must
  // be released or reloaded after it.
  std::vector<std::uint8_t> TakeFrameStorage();
  // Replaces the frames by those of an .sg file; a file it cannot use leaves the slot empty.
  void LoadSg(const TBlitContext& context, std::span<const std::uint8_t> file);
  // One plain frame of the image's visible pixels (alpha not 0); nothing when it has none.
  void LoadFromImage(const TBlitContext& context, const TImage& image);
  // Writes a plain frame (the first unless told) into the image at its offset, over
  // transparency: size (x + width) x (y + height), A = 255 - T, colours as stored. False
  // (the image untouched) when the frame is missing, has no pixels or is not plain.
  bool ExportTo(TImage& image, int frame_index = 0) const;
  // Converts frame i from a kept form to plain pixels; plain frames are left alone.
  void Unpack(int i);

  // Effects: each rewrites pixels in place for good (until the next load) and marks the slot
  // changed; one that cannot run changes nothing. Rectangles are in full-picture coordinates.
  // Opacity edits of the first frame (it must be plain); a frame without alpha gains it.
  void SetOpacityRect(int x, int y, int w, int h, float opacity);
  void FadeHorizontal(int x, int y, int w, int h, float from, float to, float gamma,
                      bool include_start, bool include_end);
  void FadeVertical(int x, int y, int w, int h, float from, float to, float gamma,
                    bool include_start, bool include_end);
  // Per-frame effects: every frame is unpacked first; a frame that stays kept is left alone.
  void Mirror(bool horizontally, bool vertically);
  // Colours 0xRRGGBB; noise 0 (or NaN, or negative) draws no spots.
  void ApplyTone(int low, int middle, int high, float noise);
  void ApplyGamma(float red, float green, float blue);
  // Called on the mask slot (palette RLE): the destination's first frame becomes the source's
  // cut by the mask's luminance ramp from low to high. False, with nothing changed, when one
  // of the three frames is of the wrong kind.
  bool ApplyRuleMask(TImageSlot& destination, const TImageSlot& source, int low, int high) const;
  // Called on the destination: count levels of 2 x 2 block sums from the source (which may be
  // this slot), then blocks of 2^(first + count) filled from their corners.
  void Mosaic(const TImageSlot& source, int first_level, int count);

  // Whether the pixels changed in place since composition last looked (effects and loads).
  bool Changed() const { return changed_; }
  void MarkChanged();
  void ClearChanged() { changed_ = false; }
  // Names what the slot holds: every change (load, release, capture, effect) gives it a number
  // no slot of any compositor has had before, so whoever keeps what it drew from the slot
  // knows that still holds while the number stays. 0 for a slot never changed.
  std::uint64_t ContentSerial() const { return content_serial_; }
  // The newest serial any slot of the process was given: while it stays, no slot changed.
  static std::uint64_t LastSerial();

  // The block order of the dissolve wipe: kept through releases and reloads, since a
  // transition recaptures the slot it dissolves while it runs.
  std::array<int, 64>& DissolveOrder() { return dissolve_order_; }
  const std::array<int, 64>& DissolveOrder() const { return dissolve_order_; }

 private:
  template <typename Test>
  bool EveryBlock(int x, int y, int w, int h, Test test) const;
  // The plain first frame an opacity edit may write, or null.
  TFrame* PlainFirstFrame();
  // Unpacks every frame and calls edit on each that is plain and has pixels.
  template <typename Edit>
  void EachPlainFrame(Edit edit);
  // The fades along columns (across) or rows.
  void Fade(bool across, int x, int y, int w, int h, float from, float to, float gamma,
            bool include_start, bool include_end);

  std::vector<TFrame> frames_;
  TFrame missing_;
  SlotBlitState blit_;
  bool changed_ = false;
  std::uint64_t content_serial_ = 0;
  std::array<int, 64> dissolve_order_{};
};

// Gives a plain frame without alpha its alpha: every pixel opaque, every block mixed.
void GiveAlpha(TFrame& frame);
// Sets every block of a frame's coverage map (when it has one) to mixed.
void MarkCoverageMixed(TFrame& frame);

// Decodes row r of a kept-form frame into width BgrtPixels (what Unpack stores). Pixels the
// stream does not reach stay transparent in frames with alpha and black in the others.
void DecodeStoredRow(const TFrame& frame, int r, std::span<std::uint8_t> out);
