// TFormattedText: one text of script cells, laid out into lines with the Japanese breaking
// rules and revealed character by character as Shift-JIS line strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/savable.h"
#include "script/text_cells.h"

struct TSettings;

namespace formatted_text {

// Sizes a text may be allocated with, in characters per line and in lines.
inline constexpr int kMaxWidth = 256;
inline constexpr int kMaxLines = 256;

// The cells of the two breaking sets: none of the first may start a line, none of the
// second may end one.
std::span<const uint16_t> NoLineStartCells();
std::span<const uint16_t> NoLineEndCells();
bool IsNoLineStart(uint16_t cell);
bool IsNoLineEnd(uint16_t cell);

// The cells of Shift-JIS bytes: a lead byte takes the next byte as its trail, any other
// byte is a single-byte cell. The bytes end at a NUL, or at a lead byte with no trail.
std::vector<uint16_t> CellsOfBytes(std::string_view bytes);

}  // namespace formatted_text

class TFormattedText : public TSavableObject {
 public:
  TFormattedText() = default;
  // Empty, then Allocate.
  TFormattedText(int width, int lines);
  TFormattedText(const TFormattedText&) = delete;
  TFormattedText& operator=(const TFormattedText&) = delete;
  TFormattedText(TFormattedText&&) noexcept = default;
  TFormattedText& operator=(TFormattedText&&) noexcept = default;
  ~TFormattedText() override = default;

  // Release, then buffers for `lines` lines of `width` characters, all empty. False, and
  // the text left released, for a width or line count outside 1..256.
  bool Allocate(int width, int lines);
  // Frees every buffer; the sizes become 0.
  void Release();
  bool IsAllocated() const { return width_ > 0; }

  // Append to the raw text until its end or until the raw buffer is full (one cell is kept
  // for the ending 0); the revealed count becomes 0. Cells are copied as they are.
  void AppendBytes(std::string_view bytes);
  void AppendCells(std::span<const uint16_t> cells);
  void AppendCells(const TTextCells& cells);
  // The same after emptying the raw text.
  void SetBytes(std::string_view bytes);
  void SetCells(std::span<const uint16_t> cells);
  void SetCells(const TTextCells& cells);

  // Expands the control cells (the settings give the inserted name texts), breaks the text
  // into lines, measures them and hides the text (Reveal(0)).
  void Layout(const TSettings& settings);
  void SetCellsAndLayout(const TSettings& settings, const TTextCells& cells);

  // Shows the first n characters (a single-byte space is free). True when the whole text
  // shows: the walk met a line with no cells, or ran to the end of the last line.
  bool Reveal(int n);

  // Line i's revealed Shift-JIS text; "" outside the laid-out lines.
  std::string_view LineText(int i) const;
  // Line i's cells, a hanging character included; 0 outside the laid-out lines.
  int LineLength(int i) const;
  int LineCount() const { return lineCount_; }
  int LongestLine() const { return longest_; }
  int RevealedCount() const { return revealed_; }
  int Width() const { return width_; }
  int Lines() const { return lines_; }
  // The raw text as appended, without its ending 0.
  std::span<const uint16_t> RawCells() const;
  // Line i's laid-out cells without the ending 0 (empty outside the laid-out lines).
  std::span<const uint16_t> LineCells(int i) const;

  // i32 width, i32 lines, then the whole raw buffer when allocated.
  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // Lays the stored text out again, unrevealed. A width or line count outside 1..256
  // (unless both are 0: an empty text) or cells past the bytes given are refused.
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

 private:
  int CellCapacity() const { return lines_ * (width_ + 1); }
  int LineStride() const { return width_ + 2; }
  int OutputStride() const { return 2 * width_ + 3; }
  uint16_t* LineAt(int i) { return &lineCells_[static_cast<size_t>(i) * LineStride()]; }
  const uint16_t* LineAt(int i) const { return &lineCells_[static_cast<size_t>(i) * LineStride()]; }
  void AppendCell(uint16_t cell);
  void LayoutWithNameText(std::string_view nameText);
  void Expand(std::string_view nameText);
  void BreakLines();
  void MeasureLines(int linesWritten);

  int width_ = 0;
  int lines_ = 0;
  int lineCount_ = 0;
  int longest_ = 0;
  int revealed_ = 0;
  int rawLength_ = 0;
  std::vector<int32_t> lineLengths_;
  std::vector<uint16_t> raw_;
  std::vector<uint16_t> expanded_;
  std::vector<uint16_t> lineCells_;
  std::vector<char> output_;
};
