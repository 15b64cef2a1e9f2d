// A text layer of the compositor: the font of one kind of text, its glyph cache and user
// glyphs, how its texts measure, and the drawing of a text cue's part into a run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/blit_context.h"
#include "platform/fonts.h"
#include "platform/geometry.h"

class TImage;

enum TextDecoration : int {
  DecorationNone = 0,
  DecorationShadow = 1,
  DecorationFrame = 2,
};

// What one text layer is built from; one per layer, given to the compositor at set-up.
struct TFontParameter {
  int width = 24;
  int height = 24;
  // Extra strikes when rasterising: a glyph is drawn weight + 1 times (none when negative).
  int weight = 0;
  int cache_capacity = 2048;
  // CP932. Empty: the default Gothic face.
  std::string face;
  int decoration = DecorationShadow;
};

inline constexpr int kUserGlyphCapacity = 256;

// The index of a character in a layer's code map: a single byte is itself; a double-byte
// character folds its lead byte into 0x01..0x3C above the trail byte.
using CharacterCode = std::uint16_t;
inline constexpr int kCharacterCodeCount = 0x4000;

bool IsLeadByte(unsigned char byte);
// The code of the character the bytes begin with (one byte, or two after a lead byte).
CharacterCode CodeOfCharacter(std::string_view character);
// The CP932 bytes of a code: one byte below 0x100, else a lead and a trail byte.
std::string CharacterOfCode(CharacterCode code);

// The installed faces the font menu offers, named in CP932.
struct TFontNameList {
  std::vector<std::string> names;

  int Count() const { return static_cast<int>(names.size()); }
  // Forgets every name and makes count empty ones for the caller to fill.
  void Reset(int count) { names.assign(static_cast<std::size_t>(count > 0 ? count : 0), {}); }
};

class TTextLayer {
 public:
  TTextLayer() = default;
  TTextLayer(TTextLayer&&) noexcept = default;
  TTextLayer& operator=(TTextLayer&&) noexcept = default;

  // Where the layer's fonts come from; kept across Create and Destroy, not owned. Without
  // one every glyph is blank.
  void SetFontService(platform::FontService* service) { service_ = service; }

  void Create(int width, int height, int weight, int decoration, int cache_capacity,
              std::string_view face, int user_glyph_capacity);
  // Keeps the cell size and the user glyphs, and rasterises again, with the new font,
  // every character the layer knew.
  void ChangeFont(int weight, int decoration, int cache_capacity, std::string_view face);
  void Destroy();

  // Makes every character of the text known to the glyph cache.
  void Prepare(std::string_view text);
  // Makes the character the bytes begin with known. A full cache is emptied first: every
  // glyph is forgotten, also those of texts already listed, which draw blank until they
  // are prepared again.
  void Rasterise(std::string_view character);
  // The picture (any size, resized to the cell) becomes the glyph of the character once
  // the character is next made known; beyond the capacity the list starts again.
  void AddUserGlyph(std::string_view character, const TImage& picture);

  void GetCellSize(int& width, int& height) const {
    width = cell_width_;
    height = cell_height_;
  }
  bool HasFrame() const { return decoration_ == DecorationFrame; }
  int OutlineRadius() const { return weight_ < 2 ? 1 : 2; }
  // Where an outline cue goes relative to its text; false without a frame decoration.
  bool GetOutlineOffset(int& dx, int& dy) const;

  // The extent of the text. An outline reaches its radius past the glyphs on every side,
  // so it measures twice the radius wider and taller than the text it frames.
  void Measure(int& width, int& height, std::string_view text, int pitch, int line_step,
               bool outline) const;
  // Measures when width or height is 0 (less the source offset), then cuts the rectangle
  // to the screen, moving the source with a cut left or top edge. True when something is
  // left.
  bool ClipText(int& x, int& y, int& source_x, int& source_y, int& width, int& height,
                int screen_width, int screen_height, std::string_view text, int pitch,
                int line_step, bool outline) const;
  // Draws the window (source x, y, width, height) of the text, in text coordinates, at
  // (x, y) of a width x height BgrtPixel screen. Characters the cache does not know draw
  // nothing.
  void DrawString(const TBlitContext& context, std::uint8_t* pixels, int screen_width,
                  int screen_height, int x, int y, int source_x, int source_y, int width,
                  int height, std::string_view text, int colour, float opacity, int pitch,
                  int line_step, bool outline) const;
  // Blends the colour through the rectangle at (glyph x, glyph y) of the character's cell
  // (its outline cell with outline) at (x, y); the rectangle is cut to the cell and screen.
  void DrawGlyph(const TBlitContext& context, std::uint8_t* pixels, int screen_width,
                 int screen_height, int x, int y, int glyph_x, int glyph_y, int width, int height,
                 std::string_view character, int colour, float opacity, bool outline) const;

  // The cells, on the screen, of the characters of a text at (x, y) that do not lie wholly in
  // its first `kept` bytes, merged line by line: what the text draws that a text of only those
  // bytes does not, within its measured extent.
  std::vector<platform::Rect> CellsPast(int x, int y, std::string_view text, std::size_t kept,
                                        int pitch, int line_step, bool outline) const;
  // Counts every change to what the layer's characters draw (font, cache, user glyphs); a
  // composition may keep pixels drawn from the layer only while it stays the same.
  std::uint64_t Changes() const { return changes_; }

  // What the cache holds, for the font menu's tests and a trace.
  int CacheCapacity() const { return cache_capacity_; }
  int CacheFill() const { return cache_fill_; }
  int UserGlyphCount() const { return user_count_; }
  // 0 unknown; 1 ... capacity a cache entry + 1; above that capacity + 1 + user glyph.
  std::uint16_t MapEntry(CharacterCode code) const;
  // The coverage cell (w x h, or the padded outline cell) the character draws from; empty
  // when the character is not known.
  std::span<const std::uint8_t> CellOf(std::string_view character, bool outline) const;
  // The family the layer's font resolved to; empty without a font.
  std::string_view FamilyName() const;

 private:
  struct Cells {
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint8_t> outline;
  };

  std::size_t CellBytes() const;
  std::size_t PaddedCellBytes() const;
  std::span<std::uint8_t> Cell(std::vector<std::uint8_t>& store, int index, std::size_t bytes);
  void OpenFont(std::string_view face);
  void Flush();
  int UserIndexOf(CharacterCode code) const;
  void RenderInto(std::span<std::uint8_t> cell, std::string_view character);
  void Spread(std::span<const std::uint8_t> cell, std::span<std::uint8_t> outline) const;
  void RebuildUserOutlines();

  platform::FontService* service_ = nullptr;
  std::unique_ptr<platform::Font> font_;
  int cell_width_ = 0, cell_height_ = 0;
  int weight_ = 0;
  int decoration_ = DecorationNone;
  int cache_capacity_ = 0;
  int cache_fill_ = 0;
  std::vector<std::uint16_t> code_map_;
  // Grown as the cache fills; entry e at e cells.
  Cells cache_;
  int user_capacity_ = 0;
  int user_count_ = 0;
  std::vector<CharacterCode> user_codes_;
  Cells user_;
  // The 4w x 4h picture a character is drawn into before it is reduced to its cell.
  std::vector<std::uint8_t> canvas_;
  // Kept across Destroy, so that no set-up repeats an earlier count.
  std::uint64_t changes_ = 0;
};
