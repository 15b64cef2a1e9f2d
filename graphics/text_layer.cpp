// Text layers: the glyph cache filled from the platform's fonts, user glyphs, and the
// measuring, clipping and drawing of texts.
#include "graphics/text_layer.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "foundation/library/cp932.h"
#include "graphics/image.h"
#include "graphics/screen_clip.h"

namespace {

// The em of a layer's font is this share of four times its cell, and so is the baseline.
constexpr float kFontHeightFactor = 0.9f;
// Cache entries, user glyphs and the two reserved map values share 16 bits.
constexpr int kMaxMapValue = 0xffff;
// Even with this many user glyphs, 0xffff - 1 - 0x7fff = 0x7fff map values remain for the cache,
// so the limits of the clamp in Create never cross.
constexpr int kMaxUserGlyphs = 0x7fff;

// The bytes of the character that starts at i: two after a lead byte, else one. Empty at
// the end of the text: its NUL, its last byte, or a lead byte with nothing after it.
std::string_view CharacterAt(std::string_view text, std::size_t i) {
  if (i >= text.size() || text[i] == '\0') return {};
  if (!IsLeadByte(static_cast<unsigned char>(text[i]))) return text.substr(i, 1);
  if (i + 1 >= text.size() || text[i + 1] == '\0') return {};
  return text.substr(i, 2);
}

// Walks the characters of a text, giving each with its line and pen position; a line feed
// starts the next line and is not given.
template <typename Visit>
void ForEachCharacter(std::string_view text, int pitch, Visit visit) {
  // Kept in 64 bits so that a long text with a large pitch does not overflow the pen position.
  std::int64_t line = 0, pen_x = 0;
  for (std::size_t i = 0;;) {
    const std::string_view character = CharacterAt(text, i);
    if (character.empty()) return;
    i += character.size();
    if (character == "\n") {
      ++line;
      pen_x = 0;
      continue;
    }
    visit(character, line, pen_x);
    // Single-byte characters advance by half the pitch, rounded down: a pitch of 25 moves the pen
    // by 12.
    pen_x += character.size() == 1 ? pitch / 2 : pitch;
  }
}

// Gives nothing for bytes that do not convert or that become more than one UTF-16 unit; RenderInto
// then leaves the picture blank.
std::optional<char32_t> CodePointOf(std::string_view character) {
  const auto utf16 = duzaz::Cp932ToUtf16(character);
  if (!utf16 || utf16->size() != 1) return std::nullopt;
  return static_cast<char32_t>((*utf16)[0]);
}

// Strikes 0, 1, 2, 3, 4 ... land at 0, +1, -1, +2, -2 ... from the centre.
int StrikeOffset(int strike) { return strike % 2 == 1 ? (strike + 1) / 2 : -(strike / 2); }

bool ColumnHasInk(std::span<const std::uint8_t> canvas, int width, int height, int column) {
  for (int row = 0; row < height; ++row) {
    if (canvas[static_cast<std::size_t>(row) * width + column] != 0) return true;
  }
  return false;
}

// A half-width character is drawn centred in the full-width picture. Its ink moves into
// the left half: as it is when it fits into the middle half, else squeezed from the
// outermost inked column inwards.
void NarrowToLeftHalf(std::span<std::uint8_t> canvas, int w, int h) {
  const int width = 4 * w, height = 4 * h;
  // The outer quarter on each side is searched, w samples rounded up to a multiple of 4: for w =
  // 10 that is 12 of the 40 columns. Both edges are tested at the same distance, so first_ink is
  // the margin of the side that reaches further out.
  const int search = std::min((w + 3) / 4 * 4, width);
  int first_ink = -1;
  for (int j = 0; j < search && first_ink < 0; ++j) {
    if (ColumnHasInk(canvas, width, height, j) ||
        ColumnHasInk(canvas, width, height, width - 1 - j)) {
      first_ink = j;
    }
  }
  // Unsqueezed, the middle 2 * w samples are kept. Squeezed ink fills only whole cell pixels, so w
  // = 15 gives 4 * 7 = 28 samples rather than 30.
  const int filled = first_ink < 0 ? 2 * w : 4 * (w / 2);
  const std::int64_t span = width - 2 * std::int64_t{first_ink};
  // The samples are read from a copy of the row, so columns already rewritten cannot feed later
  // ones.
  std::vector<std::uint8_t> row_copy(static_cast<std::size_t>(width));
  for (int row = 0; row < height; ++row) {
    const auto line = canvas.subspan(static_cast<std::size_t>(row) * width, width);
    std::copy(line.begin(), line.end(), row_copy.begin());
    for (int k = 0; k < width; ++k) {
      std::int64_t from = -1;
      // For w = 16 and first_ink = 6, filled is 32 and span is 52, so k = 31 reads column 6 + 31 *
      // 52 / 32 = 56. When w is 1 and there is ink, filled is 0, no k passes the test and the
      // division is not reached.
      if (k < filled) from = first_ink < 0 ? w + k : first_ink + k * span / filled;
      // Columns from filled on become 0, which also clears what the full-width picture had in the
      // right half.
      line[k] = from >= 0 && from < width ? row_copy[from] : 0;
    }
  }
}

// Each cell pixel counts the inked samples of its 4 x 4 block: 17 levels of coverage.
void ReduceToCell(std::span<const std::uint8_t> canvas, std::span<std::uint8_t> cell, int w,
                  int h) {
  const std::size_t width = 4 * static_cast<std::size_t>(w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int inked = 0;
      for (int dy = 0; dy < 4; ++dy) {
        const std::uint8_t* samples =
            &canvas[(4 * static_cast<std::size_t>(y) + dy) * width + 4 * x];
        for (int dx = 0; dx < 4; ++dx) inked += samples[dx] != 0 ? 1 : 0;
      }
      // The share is rounded down: 8 inked samples give 127, all 16 give 255.
      cell[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(inked * 255 / 16);
    }
  }
}

}  // namespace

// The gap between the two ranges, 0xa0 to 0xdf, holds single bytes, among them the half-width
// katakana of CP932.
bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

CharacterCode CodeOfCharacter(std::string_view character) {
  if (character.empty()) return 0;
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() < 2 || !IsLeadByte(lead)) return lead;
  // Closes the gap between the two lead ranges: 0x81 to 0x9f become rows 1 to 0x1f, and 0xe0 to
  // 0xfc become rows 0x20 to 0x3c. The bytes 82 a0 give 0x2a0. The highest code is thus 0x3cff,
  // and code_map_ must reach that far because Rasterise indexes it directly.
  const int row = lead <= 0x9f ? lead - 0x80 : lead - 0xc0;
  return static_cast<CharacterCode>(row * 256 + static_cast<unsigned char>(character[1]));
}

// The inverse of CodeOfCharacter. Codes from 0x2000 on belong to the upper lead range, since 0xe0
// - 0xc0 is 0x20; 0x2a0 gives back 82 a0.
std::string CharacterOfCode(CharacterCode code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  const int row = code / 256;
  const int lead = row + (code < 0x2000 ? 0x80 : 0xc0);
  return {static_cast<char>(lead), static_cast<char>(code % 256)};
}

// Set-up.

void TTextLayer::Create(int width, int height, int weight, int decoration, int cache_capacity,
                        std::string_view face, int user_glyph_capacity) {
  // Everything from an earlier set-up goes first, including the old font, so face must not be a
  // view into that font's data.
  Destroy();
  cell_width_ = std::max(width, 0);
  cell_height_ = std::max(height, 0);
  weight_ = weight;
  decoration_ = decoration;
  // An empty cache or user list would have no entry to fill; both must fit the map.
  user_capacity_ = std::clamp(user_glyph_capacity, 1, kMaxUserGlyphs);
  // A map value of 0 means not prepared, 1 to cache_capacity_ are cache entries, and the user
  // glyphs follow directly after. The last user glyph has the value cache_capacity_ +
  // user_capacity_, which this limit keeps at 0xfffe or below.
  cache_capacity_ = std::clamp(cache_capacity, 1, kMaxMapValue - 1 - user_capacity_);
  // A map that is not empty is also the sign that the layer has been created: Rasterise and
  // AddUserGlyph do nothing without one.
  code_map_.assign(kCharacterCodeCount, 0);
  user_codes_.assign(static_cast<std::size_t>(user_capacity_), 0);
  user_.coverage.assign(static_cast<std::size_t>(user_capacity_) * CellBytes(), 0);
  if (HasFrame())
    user_.outline.assign(static_cast<std::size_t>(user_capacity_) * PaddedCellBytes(), 0);
  // The canvas holds 4 x 4 samples for each cell pixel. It is a work area that every RenderInto
  // call clears and reuses.
  canvas_.assign(16 * CellBytes(), 0);
  OpenFont(face);
}

void TTextLayer::OpenFont(std::string_view face) {
  font_.reset();
  if (service_ == nullptr || CellBytes() == 0) return;
  // The em is measured in canvas samples, four to a cell pixel: a 24 x 24 cell gives 96 * 0.9, cut
  // to 86.
  const int em = static_cast<int>(static_cast<float>(4 * std::max(cell_width_, cell_height_)) *
                                  kFontHeightFactor);
  if (em < 1 || em > platform::kMaxEmHeight) return;
  // A name that is not CP932 names no installed face: the default one stands in.
  const std::string utf8 = duzaz::Cp932ToUtf8(face).value_or(std::string{});
  // The layer's weight is not asked of the font, because RenderInto produces it with repeated
  // strikes. If no font is held, characters still get cells, but blank ones.
  font_ = service_->OpenFont(platform::FontRequest{utf8, em, platform::kWeightDontCare});
}

void TTextLayer::Destroy() {
  platform::FontService* service = service_;
  const std::uint64_t changes = changes_;
  *this = TTextLayer{};
  service_ = service;
  // The count goes on instead of starting again at 0, so a count remembered from before Destroy
  // does not match the new state.
  changes_ = changes + 1;
}

void TTextLayer::ChangeFont(int weight, int decoration, int cache_capacity, std::string_view face) {
  // The map and the user glyphs are moved out first because Create begins with Destroy, which
  // would discard them.
  const std::vector<std::uint16_t> known = std::move(code_map_);
  std::vector<std::uint8_t> user_coverage = std::move(user_.coverage);
  std::vector<CharacterCode> user_codes = std::move(user_codes_);
  const int user_count = user_count_;
  // The sizes are passed by value and therefore survive the reset inside Create. As cell size and
  // user capacity stay the same, the saved user data fits back in unchanged.
  Create(cell_width_, cell_height_, weight, decoration, cache_capacity, face, user_capacity_);
  user_.coverage = std::move(user_coverage);
  user_codes_ = std::move(user_codes);
  user_count_ = user_count;
  RebuildUserOutlines();
  // The old map values are only used as a list of the known characters: new ones are assigned
  // here, since a different cache capacity also shifts the values of user glyphs. If the new cache
  // is too small for all of them, Rasterise flushes on the way and only the last ones stay
  // prepared.
  for (int code = 0; code < static_cast<int>(known.size()); ++code) {
    if (known[code] != 0) Rasterise(CharacterOfCode(static_cast<CharacterCode>(code)));
  }
}

std::size_t TTextLayer::CellBytes() const {
  return static_cast<std::size_t>(cell_width_) * static_cast<std::size_t>(cell_height_);
}

// One radius is added on each side: a 24 x 24 cell with radius 2 takes 28 * 28 = 784 bytes.
std::size_t TTextLayer::PaddedCellBytes() const {
  const std::size_t pad = 2 * static_cast<std::size_t>(OutlineRadius());
  return (cell_width_ + pad) * (cell_height_ + pad);
}

std::span<std::uint8_t> TTextLayer::Cell(std::vector<std::uint8_t>& store, int index,
                                         std::size_t bytes) {
  const std::size_t end = (static_cast<std::size_t>(index) + 1) * bytes;
  // The store grows on demand and never shrinks. Growing may move it, so a span taken earlier from
  // the same store must not be used after this call.
  if (store.size() < end) store.resize(end, 0);
  return std::span(store).subspan(end - bytes, bytes);
}

// The glyph cache.

void TTextLayer::Prepare(std::string_view text) {
  // The pitch is 0 because the positions are ignored. Drawing only looks cells up, so a text has
  // to be prepared first; if it has more different characters than the cache holds, a flush on the
  // way leaves its earlier ones blank.
  ForEachCharacter(text, 0, [this](std::string_view character, std::int64_t, std::int64_t) {
    Rasterise(character);
  });
}

// Forgets the mapping of user glyphs as well, though not their pictures; Rasterise maps them again
// when it next meets them. The cached cells are not cleared, because each is fully rewritten when
// its entry is reused.
void TTextLayer::Flush() {
  ++changes_;
  cache_fill_ = 0;
  std::fill(code_map_.begin(), code_map_.end(), 0);
}

int TTextLayer::UserIndexOf(CharacterCode code) const {
  const auto used = std::span(user_codes_).first(static_cast<std::size_t>(user_count_));
  const auto it = std::find(used.begin(), used.end(), code);
  return it == used.end() ? -1 : static_cast<int>(it - used.begin());
}

void TTextLayer::Rasterise(std::string_view character) {
  if (code_map_.empty() || character.empty()) return;
  const CharacterCode code = CodeOfCharacter(character);
  if (code_map_[code] != 0) return;
  // A character of a text drawn blank so far now draws.
  ++changes_;
  // A user picture takes precedence over the font and uses no cache entry.
  if (const int user = UserIndexOf(code); user >= 0) {
    code_map_[code] = static_cast<std::uint16_t>(cache_capacity_ + 1 + user);
    return;
  }
  // A full cache is emptied as a whole, not entry by entry, so every character mapped before has
  // to be prepared again.
  if (cache_fill_ >= cache_capacity_) Flush();
  const int entry = cache_fill_++;
  code_map_[code] = static_cast<std::uint16_t>(entry + 1);
  const auto cell = Cell(cache_.coverage, entry, CellBytes());
  RenderInto(cell, CharacterOfCode(code));
  if (HasFrame()) {
    const auto outline = Cell(cache_.outline, entry, PaddedCellBytes());
    // Spread adds to what is already there, and after a flush this entry may still hold another
    // character's outline.
    std::fill(outline.begin(), outline.end(), 0);
    Spread(cell, outline);
  }
}

void TTextLayer::RenderInto(std::span<std::uint8_t> cell, std::string_view character) {
  std::fill(canvas_.begin(), canvas_.end(), 0);
  const int width = 4 * cell_width_, height = 4 * cell_height_;
  const std::optional<char32_t> code_point = CodePointOf(character);
  // Without a font, a code point or a weight of at least 0, nothing is stamped. The blank canvas
  // is still reduced into the cell, which wipes what a reused entry held.
  if (font_ != nullptr && code_point && weight_ >= 0) {
    const platform::Glyph glyph = font_->Rasterise(*code_point);
    const int baseline = static_cast<int>(static_cast<float>(cell_height_) * kFontHeightFactor * 4);
    // Each strike lands beside the last: that is how the layer emboldens.
    for (int strike = 0; strike <= weight_; ++strike) {
      // 2 * cell_width_ is the middle of the canvas. Offsets count canvas samples, so each is a
      // quarter of a cell pixel: weight 2 makes three strikes at 0, +1 and -1.
      platform::StampGlyph(glyph, canvas_, width, height, 2 * cell_width_ + StrikeOffset(strike),
                           baseline);
    }
  }
  if (character.size() == 1) NarrowToLeftHalf(canvas_, cell_width_, cell_height_);
  ReduceToCell(canvas_, cell, cell_width_, cell_height_);
}

// The outline adds the coverage of every glyph pixel within the radius, saturating.
void TTextLayer::Spread(std::span<const std::uint8_t> cell, std::span<std::uint8_t> outline) const {
  const int r = OutlineRadius();
  const std::size_t padded_width = cell_width_ + 2 * static_cast<std::size_t>(r);
  for (int y = 0; y < cell_height_; ++y) {
    for (int x = 0; x < cell_width_; ++x) {
      const int c = cell[static_cast<std::size_t>(y) * cell_width_ + x];
      if (c == 0) continue;
      for (int dy = -r; dy <= r; ++dy) {
        // Points at the glyph pixel's own column in the padded picture. As dx and dy run from -r
        // to r, the columns touched are x to x + 2r and the rows y to y + 2r, which stay inside
        // the padding.
        std::uint8_t* row = &outline[(static_cast<std::size_t>(y) + r + dy) * padded_width + x + r];
        for (int dx = -r; dx <= r; ++dx)
          row[dx] = static_cast<std::uint8_t>(std::min(255, row[dx] + c));
      }
    }
  }
}

// ChangeFont carries over only the coverage of user glyphs, so their outlines must be worked out
// again under the new settings, after coverage and count are back in place.
void TTextLayer::RebuildUserOutlines() {
  if (!HasFrame()) return;
  const std::size_t bytes = PaddedCellBytes();
  user_.outline.assign(static_cast<std::size_t>(user_capacity_) * bytes, 0);
  for (int i = 0; i < user_count_; ++i) {
    Spread(std::span(user_.coverage).subspan(i * CellBytes(), CellBytes()),
           std::span(user_.outline).subspan(i * bytes, bytes));
  }
}

void TTextLayer::AddUserGlyph(std::string_view character, const TImage& picture) {
  if (code_map_.empty() || character.empty() || CellBytes() == 0) return;
  ++changes_;
  const CharacterCode code = CodeOfCharacter(character);
  int index = UserIndexOf(code);
  if (index < 0) {
    // A full list starts over at slot 0: with a capacity of 3, the fourth new character takes the
    // place of the first.
    if (user_count_ >= user_capacity_) user_count_ = 0;
    index = user_count_++;
    // A character still pointing at the picture this one replaces goes back to its font.
    const auto replaced = static_cast<std::uint16_t>(cache_capacity_ + 1 + index);
    std::replace(code_map_.begin(), code_map_.end(), replaced, std::uint16_t{0});
    user_codes_[index] = code;
  }
  TImage cell;
  cell.Create(cell_width_, cell_height_);
  // Resizing is done on a copy, so the caller's picture keeps its size.
  TImage resized = picture;
  if (resized.Resize(cell_width_, cell_height_)) {
    cell.Composite(0, 0, resized, TImageBlend::kNormal, 0, 0, 0, 0);
  }
  const auto coverage = Cell(user_.coverage, index, CellBytes());
  const std::uint8_t* bgra = cell.GetPixelData();
  for (std::size_t i = 0; i < coverage.size(); ++i, bgra += 4) {
    // The weights 1, 4 and 2 for blue, green and red add up to the divisor 7, so white gives 255
    // and pure green 145. Brightness thus becomes coverage, and black parts stay transparent.
    coverage[i] = static_cast<std::uint8_t>((bgra[0] + 4 * bgra[1] + 2 * bgra[2]) / 7);
  }
  if (HasFrame()) {
    const auto outline = Cell(user_.outline, index, PaddedCellBytes());
    std::fill(outline.begin(), outline.end(), 0);
    Spread(coverage, outline);
  }
}

std::uint16_t TTextLayer::MapEntry(CharacterCode code) const {
  return code < code_map_.size() ? code_map_[code] : 0;
}

std::span<const std::uint8_t> TTextLayer::CellOf(std::string_view character, bool outline) const {
  const int entry = MapEntry(CodeOfCharacter(character));
  if (entry == 0 || character.empty()) return {};
  const bool user = entry > cache_capacity_;
  // With a cache capacity of 100, value 1 is cache cell 0, value 100 is cell 99 and value 101 is
  // user glyph 0.
  const int index = user ? entry - cache_capacity_ - 1 : entry - 1;
  const Cells& cells = user ? user_ : cache_;
  const std::vector<std::uint8_t>& store = outline ? cells.outline : cells.coverage;
  const std::size_t bytes = outline ? PaddedCellBytes() : CellBytes();
  const std::size_t start = static_cast<std::size_t>(index) * bytes;
  // A layer without a frame has no outline store, so asking for an outline ends here with an empty
  // span and DrawGlyph draws nothing.
  if (bytes == 0 || store.size() < start + bytes) return {};
  return std::span(store).subspan(start, bytes);
}

std::string_view TTextLayer::FamilyName() const {
  return font_ != nullptr ? font_->FamilyName() : std::string_view{};
}

// Geometry.

bool TTextLayer::GetOutlineOffset(int& dx, int& dy) const {
  // The outline picture starts one radius further up and left than the glyph, so moving it by this
  // offset puts it evenly around the text. Without a frame dx and dy are left untouched.
  if (!HasFrame()) return false;
  dx = -OutlineRadius();
  dy = -OutlineRadius();
  return true;
}

void TTextLayer::Measure(int& width, int& height, std::string_view text, int pitch, int line_step,
                         bool outline) const {
  std::int64_t w = 0;
  ForEachCharacter(text, pitch, [&](std::string_view character, std::int64_t, std::int64_t pen_x) {
    const int extent = character.size() == 1 ? cell_width_ / 2 : cell_width_;
    // The width is the furthest right edge of any character, so the last one counts with its cell
    // and not with its pitch.
    w = std::max(w, pen_x + extent);
  });
  // Every line feed followed by more text starts a line, even one that holds only feeds.
  std::int64_t lines = 0;
  for (std::size_t i = 0;;) {
    const std::string_view character = CharacterAt(text, i);
    if (character.empty()) break;
    i += character.size();
    // "A\n" stays one line, "A\n\n" makes two and "A\n\nB" three. An empty text still measures one
    // line step in height.
    if (character == "\n" && !CharacterAt(text, i).empty()) ++lines;
  }
  std::int64_t h = (lines + 1) * std::int64_t{line_step};
  if (outline) {
    w += 2 * OutlineRadius();
    h += 2 * OutlineRadius();
  }
  width = ScreenCut::Narrow(w);
  height = ScreenCut::Narrow(h);
}

bool TTextLayer::ClipText(int& x, int& y, int& source_x, int& source_y, int& width, int& height,
                          int screen_width, int screen_height, std::string_view text, int pitch,
                          int line_step, bool outline) const {
  ScreenCut cut{x, y, width, height, source_x, source_y};
  // A width or height of 0 asks for the whole text. If either one is 0 both are replaced, by the
  // measured size less the part skipped by the source offset.
  if (width == 0 || height == 0) {
    int measured_width = 0, measured_height = 0;
    Measure(measured_width, measured_height, text, pitch, line_step, outline);
    cut.width = measured_width - cut.source_x;
    cut.height = measured_height - cut.source_y;
  }
  const bool visible = cut.ToScreen(screen_width, screen_height);
  // The cut values are written back even when nothing is visible, so callers must go by the result
  // and not by the sizes they passed in.
  cut.Store(x, y, width, height);
  source_x = ScreenCut::Narrow(cut.source_x);
  source_y = ScreenCut::Narrow(cut.source_y);
  return visible;
}

std::vector<platform::Rect> TTextLayer::CellsPast(int x, int y, std::string_view text,
                                                  std::size_t kept, int pitch, int line_step,
                                                  bool outline) const {
  const int pad = outline ? 2 * OutlineRadius() : 0;
  const std::int64_t full_width = cell_width_ + pad, cell_height = cell_height_ + pad;
  std::vector<platform::Rect> cells;
  std::int64_t last_line = -1;
  ForEachCharacter(
      text, pitch, [&](std::string_view character, std::int64_t line, std::int64_t pen_x) {
        // Each character is a view into text, so the distance between the two pointers is its byte
        // offset. One that ends at or before kept is skipped; one that kept cuts in half is
        // included.
        const auto offset = static_cast<std::size_t>(character.data() - text.data());
        if (offset + character.size() <= kept) return;
        const std::int64_t left = x + pen_x, top = y + line * line_step;
        const std::int64_t cell_width = character.size() == 1 ? full_width / 2 : full_width;
        const platform::Rect cell{ScreenCut::Narrow(left), ScreenCut::Narrow(top),
                                  ScreenCut::Narrow(left + cell_width),
                                  ScreenCut::Narrow(top + cell_height)};
        if (line != last_line || cells.empty()) {
          cells.push_back(cell);
          last_line = line;
          return;
        }
        platform::Rect& merged = cells.back();
        // Later characters of a line widen its one rectangle, so the result holds at most one
        // rectangle for each line.
        merged = {std::min(merged.left, cell.left), std::min(merged.top, cell.top),
                  std::max(merged.right, cell.right), std::max(merged.bottom, cell.bottom)};
      });
  return cells;
}

// Drawing.

void TTextLayer::DrawString(const TBlitContext& context, std::uint8_t* pixels, int screen_width,
                            int screen_height, int x, int y, int source_x, int source_y, int width,
                            int height, std::string_view text, int colour, float opacity, int pitch,
                            int line_step, bool outline) const {
  if (!ClipText(x, y, source_x, source_y, width, height, screen_width, screen_height, text, pitch,
                line_step, outline)) {
    return;
  }
  const int pad = outline ? 2 * OutlineRadius() : 0;
  const std::int64_t full_width = cell_width_ + pad, cell_height = cell_height_ + pad;
  // The window is in text coordinates, the same as pen_x and line_top, so each character's cell
  // can be intersected with it directly.
  const std::int64_t window_right = std::int64_t{source_x} + width;
  const std::int64_t window_bottom = std::int64_t{source_y} + height;
  ForEachCharacter(
      text, pitch, [&](std::string_view character, std::int64_t line, std::int64_t pen_x) {
        const std::int64_t line_top = line * line_step;
        const std::int64_t cell_width = character.size() == 1 ? full_width / 2 : full_width;
        const std::int64_t left = std::max<std::int64_t>(pen_x, source_x);
        const std::int64_t right = std::min(pen_x + cell_width, window_right);
        const std::int64_t top = std::max<std::int64_t>(line_top, source_y);
        const std::int64_t bottom = std::min(line_top + cell_height, window_bottom);
        if (left >= right || top >= bottom) return;
        // Turns the intersection into a screen position and an offset within the glyph. With x =
        // 100, source_x = 30, pen_x = 24 and a 24 pixel cell in a wide window, left is 30: 18
        // columns are drawn at screen column 100, from glyph column 6 on.
        DrawGlyph(context, pixels, screen_width, screen_height,
                  ScreenCut::Narrow(x + left - source_x), ScreenCut::Narrow(y + top - source_y),
                  ScreenCut::Narrow(left - pen_x), ScreenCut::Narrow(top - line_top),
                  ScreenCut::Narrow(right - left), ScreenCut::Narrow(bottom - top), character,
                  colour, opacity, outline);
      });
}

void TTextLayer::DrawGlyph(const TBlitContext& context, std::uint8_t* pixels, int screen_width,
                           int screen_height, int x, int y, int glyph_x, int glyph_y, int width,
                           int height, std::string_view character, int colour, float opacity,
                           bool outline) const {
  const std::span<const std::uint8_t> cell = CellOf(character, outline);
  if (cell.empty() || context.tables == nullptr || pixels == nullptr) return;
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  // Written as a negation so that an opacity that is not a number, which clamp passes through, is
  // rejected as well.
  if (!(opacity > 0.0f)) return;
  const int pad = outline ? 2 * OutlineRadius() : 0;
  const int cell_width = cell_width_ + pad, cell_height = cell_height_ + pad;
  // Cut to the cell (moving the destination with it), then to the screen.
  ScreenCut in_cell{glyph_x, glyph_y, width, height, x, y};
  if (!in_cell.ToScreen(cell_width, cell_height)) return;
  // The first cut treated the cell as the screen and the destination as the source, so the two
  // swap places here for the cut to the real screen.
  ScreenCut on_screen{in_cell.source_x, in_cell.source_y, in_cell.width,
                      in_cell.height,   in_cell.x,        in_cell.y};
  if (!on_screen.ToScreen(screen_width, screen_height)) return;

  const ProductTables& m = *context.tables;
  const std::uint8_t alpha = opacity < 1.0f ? static_cast<std::uint8_t>(opacity * 255) : 255;
  // colour holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest byte, while the
  // target stores blue first.
  const std::uint8_t blue = colour & 0xff, green = (colour >> 8) & 0xff,
                     red = (colour >> 16) & 0xff;
  for (std::int64_t row = 0; row < on_screen.height; ++row) {
    const std::uint8_t* coverage =
        &cell[static_cast<std::size_t>(on_screen.source_y + row) * cell_width + on_screen.source_x];
    // The pixels are taken as rows of exactly screen_width * 4 bytes, with no padding between
    // rows.
    std::uint8_t* target =
        pixels + (static_cast<std::size_t>(on_screen.y + row) * screen_width + on_screen.x) * 4;
    for (std::int64_t column = 0; column < on_screen.width; ++column, target += 4) {
      std::uint8_t c = coverage[column];
      if (alpha != 255) c = m.Multiply(alpha, c);
      if (c == 0) continue;
      const auto rest = static_cast<std::uint8_t>(255 - c);
      // Blends by coverage c: the colour gets the share c and the old pixel the share 255 - c. The
      // fourth byte of the target is not written.
      target[0] = static_cast<std::uint8_t>(m.Multiply(c, blue) + m.Multiply(rest, target[0]));
      target[1] = static_cast<std::uint8_t>(m.Multiply(c, green) + m.Multiply(rest, target[1]));
      target[2] = static_cast<std::uint8_t>(m.Multiply(c, red) + m.Multiply(rest, target[2]));
    }
  }
}
