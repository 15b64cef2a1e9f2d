// Formatted text: control-cell expansion, Japanese line breaking, the reveal and the dump.
#include "game/formatted_text.h"

#include <algorithm>
#include <array>

#include "foundation/bounded_reader.h"
#include "foundation/settings.h"

namespace formatted_text {
namespace {

// A Shift-JIS double-byte character as a cell: the lead byte low, the trail byte high.
constexpr uint16_t Sjis(uint16_t code) {
  // 0x829F becomes the cell 0x9F82.
  return static_cast<uint16_t>((code >> 8) | ((code & 0xFF) << 8));
}

// Small kana, closing brackets and punctuation, the long-vowel mark and the wave dash.
constexpr std::array<uint16_t, 37> kNoLineStart = {
    Sjis(0x829F), Sjis(0x82A1), Sjis(0x82A3), Sjis(0x82A5), Sjis(0x82A7), Sjis(0x82C1),
    Sjis(0x82E1), Sjis(0x82E3), Sjis(0x82E5), Sjis(0x8340), Sjis(0x8342), Sjis(0x8344),
    Sjis(0x8346), Sjis(0x8348), Sjis(0x8362), Sjis(0x8383), Sjis(0x8385), Sjis(0x8387),
    Sjis(0x8141), Sjis(0x8142), Sjis(0x8143), Sjis(0x8144), Sjis(0x8148), Sjis(0x8149),
    Sjis(0x8176), Sjis(0x8178), Sjis(0x816A), Sjis(0x816C), Sjis(0x8170), Sjis(0x8172),
    Sjis(0x816E), Sjis(0x8174), Sjis(0x817A), Sjis(0x8184), Sjis(0x81E2), Sjis(0x815B),
    Sjis(0x8160)};
// Opening brackets and the yen mark.
constexpr std::array<uint16_t, 12> kNoLineEnd = {
    Sjis(0x8175), Sjis(0x8177), Sjis(0x8179), Sjis(0x8169), Sjis(0x816B), Sjis(0x816D),
    Sjis(0x816F), Sjis(0x8171), Sjis(0x8173), Sjis(0x8183), Sjis(0x81E1), Sjis(0x818F)};

constexpr uint16_t kFullWidthYen = Sjis(0x818F);
constexpr uint16_t kFullWidthSpace = Sjis(0x8140);
// Expand writes this cell for either case of the break code, and BreakLines consumes it, so it
// does not end up in a line.
constexpr uint16_t kLineBreak = ControlCell('n');

// The bytes between the two ranges, 0xA0 to 0xDF, are single-byte characters in Shift-JIS.
bool IsLead(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

std::span<const uint16_t> NoLineStartCells() { return kNoLineStart; }
std::span<const uint16_t> NoLineEndCells() { return kNoLineEnd; }
bool IsNoLineStart(uint16_t cell) {
  return std::find(kNoLineStart.begin(), kNoLineStart.end(), cell) != kNoLineStart.end();
}
bool IsNoLineEnd(uint16_t cell) {
  return std::find(kNoLineEnd.begin(), kNoLineEnd.end(), cell) != kNoLineEnd.end();
}

// A single byte goes into the high half with 0 below it, so 'A' becomes 0x4100. A zero byte ends
// the text.
std::vector<uint16_t> CellsOfBytes(std::string_view bytes) {
  std::vector<uint16_t> cells;
  for (size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (!IsLead(byte)) {
      cells.push_back(static_cast<uint16_t>(byte << 8));
      continue;
    }
    // A lead byte without its trail byte is dropped and ends the text.
    if (i + 1 >= bytes.size() || bytes[i + 1] == 0) break;
    cells.push_back(static_cast<uint16_t>(byte | (static_cast<uint8_t>(bytes[++i]) << 8)));
  }
  return cells;
}

}  // namespace formatted_text

using formatted_text::IsNoLineEnd;
using formatted_text::IsNoLineStart;

TFormattedText::TFormattedText(int width, int lines) { Allocate(width, lines); }

// The old text is released first, so a refused size leaves this object unallocated rather than as
// it was.
bool TFormattedText::Allocate(int width, int lines) {
  Release();
  if (width < 1 || width > formatted_text::kMaxWidth || lines < 1 ||
      lines > formatted_text::kMaxLines) {
    return false;
  }
  width_ = width;
  lines_ = lines;
  lineLengths_.assign(static_cast<size_t>(lines), 0);
  raw_.assign(static_cast<size_t>(CellCapacity()), 0);
  expanded_.assign(static_cast<size_t>(CellCapacity()), 0);
  // BreakLines may write up to index width + 1 of a line: a hanging mark at width and the end mark
  // behind it.
  lineCells_.assign(static_cast<size_t>(lines) * LineStride(), 0);
  output_.assign(static_cast<size_t>(lines) * OutputStride(), 0);
  return true;
}

void TFormattedText::Release() { *this = TFormattedText{}; }

// Needs room for the cell and the zero after it; AppendCells checks that before each call.
void TFormattedText::AppendCell(uint16_t cell) {
  raw_[static_cast<size_t>(rawLength_++)] = cell;
  raw_[static_cast<size_t>(rawLength_)] = 0;
}

void TFormattedText::AppendCells(std::span<const uint16_t> cells) {
  revealed_ = 0;
  if (!IsAllocated()) return;
  for (const uint16_t cell : cells) {
    // The last cell is kept for the end mark, and whatever does not fit is dropped silently.
    if (cell == 0 || rawLength_ >= CellCapacity() - 1) break;
    AppendCell(cell);
  }
}

void TFormattedText::AppendCells(const TTextCells& cells) {
  std::vector<uint16_t> copy(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) copy[i] = cells[i];
  AppendCells(copy);
}

void TFormattedText::AppendBytes(std::string_view bytes) {
  AppendCells(formatted_text::CellsOfBytes(bytes));
}

void TFormattedText::SetBytes(std::string_view bytes) {
  rawLength_ = 0;
  if (IsAllocated()) raw_[0] = 0;
  AppendBytes(bytes);
}

void TFormattedText::SetCells(std::span<const uint16_t> cells) {
  rawLength_ = 0;
  if (IsAllocated()) raw_[0] = 0;
  AppendCells(cells);
}

void TFormattedText::SetCells(const TTextCells& cells) {
  rawLength_ = 0;
  if (IsAllocated()) raw_[0] = 0;
  AppendCells(cells);
}

std::span<const uint16_t> TFormattedText::RawCells() const {
  return std::span<const uint16_t>(raw_).first(static_cast<size_t>(rawLength_));
}

// Control cells become what they stand for; the name digits insert the name texts. Codes
// that stand for nothing are dropped, so they are never drawn as bytes.
void TFormattedText::Expand(std::string_view nameText) {
  const int last = CellCapacity() - 1;
  const std::vector<uint16_t> name = formatted_text::CellsOfBytes(nameText);
  int out = 0;
  auto put = [&](uint16_t cell) {
    // Stops one cell short of the buffer so that the closing zero fits; a long name may be cut in
    // the middle.
    if (out < last) expanded_[static_cast<size_t>(out++)] = cell;
  };
  for (int k = 0; k < rawLength_ && out < last; ++k) {
    const uint16_t cell = raw_[static_cast<size_t>(k)];
    if (CellKind(cell) != TextCellKind::kControl) {
      put(cell);
      continue;
    }
    const char code = static_cast<char>(CellCode(cell));
    if (code == '\\') {
      put(formatted_text::kFullWidthYen);
    } else if (code == 's' || code == 'S') {
      put(formatted_text::kFullWidthSpace);
    } else if (code == 'n' || code == 'N') {
      put(formatted_text::kLineBreak);
    } else if (code >= '0' && code <= '9') {
      // All ten digits insert the same name text.
      for (const uint16_t c : name) put(c);
    }
  }
  expanded_[static_cast<size_t>(out)] = 0;
}

// The breaking walk over the expanded cells: k reads, c is the line, e the column.
void TFormattedText::BreakLines() {
  const int W = width_;
  const int L = lines_;
  const uint16_t* x = expanded_.data();
  int k = 0, c = 0, e = 0;
  while (c < L) {
    uint16_t* line = LineAt(c);
    const uint16_t cell = x[k++];
    if (cell == formatted_text::kLineBreak) {
      line[e] = 0;
      // A break in column 0 is swallowed, so several breaks in a row, or one right after a full
      // line, make no blank line.
      if (e > 0) ++c, e = 0;
      continue;
    }
    line[e] = cell;
    if (cell == 0) {
      // Counts the line even when it is empty; MeasureLines takes such a line off again.
      ++c;
      break;
    }
    if (++e < W) continue;
    const bool lastLine = c == L - 1;
    // With W = 4 and a line that ends in two opening brackets, m = 2: reading goes back two cells,
    // the line keeps two, and the brackets open the next one. At most W - 1 cells move, so a line
    // is never emptied. The last line keeps its brackets, having no next line to give them to.
    int m = 0;
    while (m < W - 1 && IsNoLineEnd(line[W - 1 - m])) ++m;
    if (m > 0) {
      // An opening bracket may not end the line: it starts the next one.
      if (!lastLine) k -= m, e -= m;
    } else {
      // Counts the marks waiting behind the full line; the closing zero is not among them, so the
      // count ends at the text's end.
      int n = 0;
      while (IsNoLineStart(x[k + n])) ++n;
      if (n == 1) {
        // One closing mark hangs past the line's end.
        line[W] = x[k++];
        e = W + 1;
      } else if (n >= 2) {
        // The last normal character moves down with the marks that follow it; a line that
        // is all marks but one breaks after its W characters instead of moving down whole.
        int moved = 1;
        while (moved < W && IsNoLineStart(line[W - moved])) ++moved;
        if (!lastLine && moved < W) k -= moved, e -= moved;
      }
    }
    line[e] = 0;
    ++c, e = 0;
  }
  // If the lines ran out first, the rest of the text is left out.
  MeasureLines(c);
}

void TFormattedText::MeasureLines(int linesWritten) {
  int count = linesWritten;
  // Only the last line written can be empty, for instance after a break at the end of the text.
  if (count > 0 && LineAt(count - 1)[0] == 0) --count;
  lineCount_ = count;
  longest_ = 0;
  for (int i = 0; i < lines_; ++i) {
    // Clears what a longer text left behind from an earlier layout.
    if (i >= linesWritten) LineAt(i)[0] = 0;
    int length = 0;
    if (i < count) {
      const uint16_t* line = LineAt(i);
      while (line[length] != 0) ++length;
    }
    lineLengths_[static_cast<size_t>(i)] = length;
    longest_ = std::max(longest_, length);
  }
}

void TFormattedText::Layout(const TSettings& settings) {
  LayoutWithNameText(settings.GetNameText(0).NarrowView());
}

void TFormattedText::LayoutWithNameText(std::string_view nameText) {
  if (!IsAllocated()) return;
  Expand(nameText);
  BreakLines();
  // Blanks the output, so nothing shows until a caller reveals it.
  Reveal(0);
}

void TFormattedText::SetCellsAndLayout(const TSettings& settings, const TTextCells& cells) {
  SetCells(cells);
  Layout(settings);
}

// Rebuilds the output from the first character each time, with n counted across all lines. True
// means the whole text is out. If n runs out exactly at the text's end and empty lines follow, the
// answer is still false; one more makes it true.
bool TFormattedText::Reveal(int n) {
  std::fill(output_.begin(), output_.end(), char{0});
  revealed_ = 0;
  for (int i = 0; i < lines_ && n > 0; ++i) {
    const uint16_t* line = LineAt(i);
    if (line[0] == 0) return true;
    char* out = &output_[static_cast<size_t>(i) * OutputStride()];
    int at = 0;
    for (; line[at] != 0 && n > 0; ++at) {
      const uint16_t cell = line[at];
      const auto low = static_cast<uint8_t>(cell & 0xFF);
      const auto high = static_cast<uint8_t>(cell >> 8);
      if (low == 0) {
        *out++ = static_cast<char>(high);
        // A half-width space costs nothing: n = 2 shows all of "A B".
        if (high == ' ') continue;
      } else {
        *out++ = static_cast<char>(low);
        *out++ = static_cast<char>(high);
      }
      --n, ++revealed_;
    }
    *out = 0;
    if (i == lines_ - 1 && line[at] == 0) return true;
  }
  return false;
}

// Gives just the revealed part of the line, whereas LineLength and LineCells cover the whole of
// it.
std::string_view TFormattedText::LineText(int i) const {
  if (i < 0 || i >= lineCount_) return {};
  return std::string_view(&output_[static_cast<size_t>(i) * OutputStride()]);
}

int TFormattedText::LineLength(int i) const {
  return i < 0 || i >= lineCount_ ? 0 : lineLengths_[static_cast<size_t>(i)];
}

std::span<const uint16_t> TFormattedText::LineCells(int i) const {
  if (i < 0 || i >= lineCount_) return {};
  return {LineAt(i), static_cast<size_t>(lineLengths_[static_cast<size_t>(i)])};
}

// Eight bytes for the two sizes and two for each cell: a 16 by 1 text with its 17 cells takes 42.
size_t TFormattedText::DumpSize() const { return static_cast<size_t>(CellCapacity()) * 2 + 8; }

// Only the sizes and raw cells are written; Restore works out the lines again, and how much was
// revealed is not kept.
size_t TFormattedText::Dump(std::span<uint8_t> out) const {
  // This text's own size: a window's dump holds more than its text.
  if (out.size() < TFormattedText::DumpSize()) return 0;
  BoundedWriter w(out);
  w.I32(width_);
  w.I32(lines_);
  for (const uint16_t cell : raw_) w.U16(cell);
  return w.Ok() ? w.Position() : 0;
}

size_t TFormattedText::Restore(TOstrel*, TSoundManager*, TSettings* settings,
                               std::span<const uint8_t> in) {
  BoundedReader r(in);
  const int32_t width = r.I32();
  const int32_t lines = r.I32();
  if (!r.Ok()) return 0;
  // An unallocated text is dumped with zero sizes, so this is a valid dump and not a failure.
  if (width == 0 || lines == 0) {
    Release();
    return r.Position();
  }
  if (width < 1 || width > formatted_text::kMaxWidth || lines < 1 ||
      lines > formatted_text::kMaxLines) {
    return 0;
  }
  const size_t capacity = static_cast<size_t>(lines) * static_cast<size_t>(width + 1);
  // All cells are read before Allocate, so a dump that is cut short leaves the present text
  // untouched.
  const auto bytes = r.Bytes(capacity * 2);
  if (!bytes) return 0;
  std::vector<uint16_t> cells(capacity);
  BoundedReader cellReader(*bytes);
  for (uint16_t& cell : cells) cell = cellReader.U16();
  Allocate(width, lines);
  SetCells(cells);
  // Laid out with the name set now, not the one in use at the dump; the text comes back
  // unrevealed.
  LayoutWithNameText(settings ? settings->GetNameText(0).NarrowView() : std::string_view{});
  return r.Position();
}
