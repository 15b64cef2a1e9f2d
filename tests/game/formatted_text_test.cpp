// Formatted text: the breaking rules, control-cell expansion, the reveal and the dump.
#include "game/formatted_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "game/text_fixture.h"

namespace {

using game_test::Cells;
using game_test::LaidOutLines;
using game_test::Sjis;

// One settings object serves the tests that need no name; those that insert one build their own,
// so this one keeps its starting values.
TSettings& Settings() {
  static TSettings settings(false);
  return settings;
}

// Lays the text out but reveals nothing, so a caller has to call Reveal before LineText returns
// any of it; LaidOutLines and LineLength work without that.
TFormattedText LaidOut(int width, int lines, std::string_view written) {
  TFormattedText text(width, lines);
  text.SetCells(Cells(written));
  text.Layout(Settings());
  return text;
}

// The longest line is counted in cells and includes a hanging mark, so it can be width + 1.
struct BreakCase {
  int width, lines;
  const char* text;
  const char* expected;  // lines joined by "|"
  int count, longest;
};

// In "あいうえ」。お" at width 4 two closing marks follow え, and only one may hang; so え moves down with
// them, giving "あいう" and "え」。お". Text that finds no line left is dropped, as け is in the 4 x 2
// case.
TEST(FormattedText, BreaksLinesByTheJapaneseRules) {
  const BreakCase cases[] = {
      {4, 3, "あいう。えお", "あいう。|えお", 2, 4},
      {4, 3, "あいうえ。お", "あいうえ。|お", 2, 5},  // the one closing mark hangs
      {4, 3, "あいうえ」。お", "あいう|え」。お", 2, 4},
      {4, 3, "あいう「えお", "あいう|「えお", 2, 3},
      {4, 1, "あいう「えお", "あいう「", 1, 4},  // nothing moves down on the last line
      {4, 2, "あいうえおかきく。", "あいうえ|おかきく。", 2, 5},
      {4, 2, "あいうえおかきくけ。", "あいうえ|おかきく", 2, 4},
      {4, 3, "あ\\n\\nい", "あ|い", 2, 1},  // one break, no empty line
      {4, 3, "\\nあ", "あ", 1, 1},
      {4, 3, "あ\\n", "あ", 1, 1},
      {4, 3, "あいうえ", "あいうえ", 1, 4},
      {4, 3, "あーーーーー", "あーーー|ーー", 2, 4},
      {1, 3, "あいう", "あ|い|う", 3, 1},
      {4, 3, "", "", 0, 0},
      {4, 2, "「「「「あ", "「|「「「あ", 2, 4},  // at most W - 1 brackets move down
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.text);
    const TFormattedText text = LaidOut(c.width, c.lines, c.text);
    EXPECT_EQ(LaidOutLines(text), c.expected);
    EXPECT_EQ(text.LineCount(), c.count);
    EXPECT_EQ(text.LongestLine(), c.longest);
  }
}

TEST(FormattedText, AShorterLayoutEmptiesTheOldLines) {
  TFormattedText text(4, 3);
  text.SetCells(Cells("あいうえおかきくけこ"));
  text.Layout(Settings());
  ASSERT_EQ(text.LineCount(), 3);
  text.SetCells(Cells("さ"));
  text.Layout(Settings());
  EXPECT_EQ(text.LineCount(), 1);
  EXPECT_EQ(text.LongestLine(), 1);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(text.LineLength(i), 0);
    EXPECT_EQ(text.LineText(i), "");
    EXPECT_TRUE(text.LineCells(i).empty());
  }
  // A count far past the end is accepted and shows the whole text.
  EXPECT_TRUE(text.Reveal(100));
  EXPECT_EQ(text.LineText(0), Sjis("さ"));
}

TEST(FormattedText, TheBreakingSetsHoldTheirCellsAndNoOthers) {
  const std::string noStart =
      "ぁぃぅぇぉっゃゅょァィゥェォッャュョ、。，．？！」』）〕｝〉］》】＞≫ー～";
  const std::string noEnd = "「『【（〔［｛〈《＜≪￥";
  const std::vector<uint16_t> start = Cells(noStart), end = Cells(noEnd);
  ASSERT_EQ(start.size(), 37u);
  ASSERT_EQ(end.size(), 12u);
  // The four-iterator form of equal compares lengths too, so the table must match in order and
  // hold nothing extra.
  EXPECT_TRUE(std::equal(start.begin(), start.end(), formatted_text::NoLineStartCells().begin(),
                         formatted_text::NoLineStartCells().end()));
  EXPECT_TRUE(std::equal(end.begin(), end.end(), formatted_text::NoLineEndCells().begin(),
                         formatted_text::NoLineEndCells().end()));
  const std::set<uint16_t> inStart(start.begin(), start.end()), inEnd(end.begin(), end.end());
  // The counter is wider than a cell: a 16-bit one would wrap at 0xFFFF and the loop would not
  // end.
  for (uint32_t cell = 0; cell < 0x10000; ++cell) {
    const auto c = static_cast<uint16_t>(cell);
    ASSERT_EQ(formatted_text::IsNoLineStart(c), inStart.count(c) == 1) << std::hex << cell;
    ASSERT_EQ(formatted_text::IsNoLineEnd(c), inEnd.count(c) == 1) << std::hex << cell;
  }
  // Known codes: 。 is 8142, 「 is 8175 (lead low, trail high).
  EXPECT_TRUE(formatted_text::IsNoLineStart(0x4281));
  EXPECT_TRUE(formatted_text::IsNoLineEnd(0x7581));
}

// The name is stored as Shift-JIS bytes and turned into cells during Layout, which is why Layout
// takes the settings. Both \0 and \9 insert it.
TEST(FormattedText, ExpansionReplacesControlCells) {
  TSettings settings(false);
  settings.NameText = duzaz::TString(std::string_view(Sjis("名A")));
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"\\\\1", "￥1"},     {"a\\sb\\Sc", "a　b　c"},       {"\\0と\\9", "名Aと名A"},
      {"あ\\Nい", "あ|い"}, {"あ\\c41い\\c00う", "あいう"},  // codes that stand for nothing are
                                                             // dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TFormattedText text(10, 3);
    text.SetCells(Cells(c.text));
    text.Layout(settings);
    EXPECT_EQ(LaidOutLines(text), c.expected);
  }
  // The full-width space costs a reveal step, a single-byte space does not.
  TFormattedText text(10, 3);
  // Two steps cover あ and the full-width space, leaving い hidden, hence the false.
  text.SetCells(Cells("あ\\sい"));
  text.Layout(settings);
  EXPECT_FALSE(text.Reveal(2));
  EXPECT_EQ(text.LineText(0), Sjis("あ　"));
}

// Two copies of the name need 8 cells but 5 fit, so expansion stops one character into the second
// copy. The 2 x 2 lines then hold 4 of those 5.
TEST(FormattedText, InsertedNamesStopAtTheCapacity) {
  TSettings settings(false);
  settings.NameText = duzaz::TString(std::string_view(Sjis("山田太郎")));
  TFormattedText text(2, 2);  // 6 cells, 5 of them text
  text.SetCells(Cells("\\0\\0"));
  text.Layout(settings);
  EXPECT_EQ(LaidOutLines(text), "山田|太郎");
  EXPECT_TRUE(text.Reveal(4));
}

// A double-byte character keeps its lead byte in the low half of the cell and its trail in the
// high half: 82 A0 becomes 0xA082. A single byte goes in the high half with 0 below, so A is
// 0x4100.
TEST(FormattedText, BytesBecomeCells) {
  TFormattedText text(8, 2);
  text.SetBytes(std::string_view("A\x82\xa0\xb1\xff", 5));
  EXPECT_EQ(std::vector<uint16_t>(text.RawCells().begin(), text.RawCells().end()),
            (std::vector<uint16_t>{0x4100, 0xA082, 0xB100, 0xFF00}));
  // The length is passed explicitly because the literal holds a 0 byte; SetBytes itself stops at
  // that byte.
  text.SetBytes(std::string_view("A\0B", 3));
  EXPECT_EQ(text.RawCells().size(), 1u);
  // A lead byte without its trail ends the text.
  text.SetBytes(std::string_view("AB\x82", 3));
  EXPECT_EQ(text.RawCells().size(), 2u);
  text.SetBytes(std::string_view("A\x82\0B", 4));
  EXPECT_EQ(text.RawCells().size(), 1u);
  // Appending continues after the one cell kept above, 1 + 2 = 3; it does not replace it.
  text.AppendBytes("CD");
  EXPECT_EQ(text.RawCells().size(), 3u);
  // The raw buffer keeps one cell for the ending 0: 2 x 9 - 1 cells of text.
  text.SetBytes(std::string(40, 'x'));
  EXPECT_EQ(text.RawCells().size(), 17u);
}

// Reveal takes a total, not an increment, and returns true once it meets an empty line or has
// filled the last one. Six characters on two of three lines therefore need a seventh step, which
// leaves the count at 6.
TEST(FormattedText, RevealCountsCharactersAndSaysWhenAllShow) {
  // A 2-line text of 6 characters in a 3-line window.
  TFormattedText text = LaidOut(4, 3, "あいうえおか");
  EXPECT_FALSE(text.Reveal(6));
  EXPECT_EQ(text.RevealedCount(), 6);
  EXPECT_TRUE(text.Reveal(7));
  EXPECT_EQ(text.RevealedCount(), 6);
  // A smaller total hides characters again: 4 on the first line leave 1 for the second.
  EXPECT_FALSE(text.Reveal(5));
  EXPECT_EQ(text.LineText(1), Sjis("お"));
  // A text filling every line shows whole at its own count.
  TFormattedText full = LaidOut(2, 2, "あいうえ");
  EXPECT_FALSE(full.Reveal(3));
  EXPECT_TRUE(full.Reveal(4));
  // A single-byte space costs nothing.
  TFormattedText spaced = LaidOut(8, 1, "A B");
  EXPECT_FALSE(spaced.Reveal(1));
  EXPECT_EQ(spaced.LineText(0), "A");
  EXPECT_TRUE(spaced.Reveal(2));
  EXPECT_EQ(spaced.LineText(0), "A B");
  EXPECT_EQ(spaced.RevealedCount(), 2);
  // Layout hides the text again.
  spaced.Layout(Settings());
  EXPECT_EQ(spaced.LineText(0), "");
  EXPECT_EQ(spaced.RevealedCount(), 0);
  // The length counts laid-out cells, the space included, whether or not they are revealed.
  EXPECT_EQ(spaced.LineLength(0), 3);
}

// Both sizes run from 1 to 256; a refused call leaves the text unallocated.
TEST(FormattedText, AllocateRefusesSizesOutsideTheRange) {
  TFormattedText text;
  EXPECT_FALSE(text.Allocate(0, 3));
  EXPECT_FALSE(text.Allocate(257, 3));
  EXPECT_FALSE(text.Allocate(4, -1));
  EXPECT_FALSE(text.IsAllocated());
  text.SetBytes("abc");  // does nothing on a released text
  text.Layout(Settings());
  EXPECT_EQ(text.LineCount(), 0);
  EXPECT_TRUE(text.Allocate(256, 256));
  EXPECT_EQ(text.LineText(-1), "");
  EXPECT_EQ(text.LineText(300), "");
}

// A dump is two 4-byte sizes and then lines x (width + 1) cells of 2 bytes: 8 + 3 x 27 x 2 = 170.
TEST(FormattedText, DumpsAreTheSizesAndTheRawBuffer) {
  TFormattedText text = LaidOut(26, 3, "ab");
  ASSERT_EQ(text.DumpSize(), 170u);  // 26 x 3 text: 81 cells
  // Filled with a nonzero byte so that any byte Dump fails to write shows up in the all-zero check
  // below.
  std::vector<uint8_t> out(170, 0xEE);
  ASSERT_EQ(text.Dump(out), 170u);
  const std::vector<uint8_t> head = {26, 0, 0, 0, 3, 0, 0, 0, 0, 'a', 0, 'b', 0, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 14, out.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(TFormattedText(26, 1).DumpSize(), 62u);
  // One byte too few: Dump reports 0 instead of writing a part.
  std::vector<uint8_t> small(169);
  EXPECT_EQ(text.Dump(small), 0u);

  TFormattedText back;
  ASSERT_EQ(back.Restore(nullptr, nullptr, &Settings(), out), 170u);
  EXPECT_EQ(back.Width(), 26);
  EXPECT_EQ(back.LineLength(0), 2);
  EXPECT_EQ(back.LineText(0), "");  // unrevealed until its owner reveals it
  EXPECT_FALSE(back.Reveal(2));     // one line of three: one more step meets the empty line
  EXPECT_TRUE(back.Reveal(3));
  EXPECT_EQ(back.LineText(0), "ab");

  // An unallocated text dumps as two zero sizes, and restoring those releases a text that was
  // allocated.
  TFormattedText empty;
  EXPECT_EQ(empty.DumpSize(), 8u);
  std::vector<uint8_t> eight(8, 0xEE);
  ASSERT_EQ(empty.Dump(eight), 8u);
  EXPECT_EQ(eight, std::vector<uint8_t>(8, 0));
  EXPECT_EQ(back.Restore(nullptr, nullptr, &Settings(), eight), 8u);
  EXPECT_FALSE(back.IsAllocated());
}

// The cell bytes are given apart from the sizes, so a header can disagree with the data behind it.
std::vector<uint8_t> Header(int32_t width, int32_t lines, size_t cellBytes) {
  std::vector<uint8_t> bytes(8 + cellBytes, 0);
  std::memcpy(bytes.data(), &width, 4);
  std::memcpy(bytes.data() + 4, &lines, 4);
  return bytes;
}

// Each row breaks one rule. Width -1 gives width + 1 = 0 cells, so the data length agrees and the
// range check has to refuse it; the 257-line row likewise carries all its cells. A 4 x 3 text
// needs 30 bytes of cells, and the last row has 29.
TEST(FormattedText, ARefusedRestoreChangesNothing) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"no header", {}},
      {"half a header", {4, 0, 0, 0, 3, 0}},
      {"width -1", Header(-1, 3, 0)},
      {"width 1 << 20", Header(1 << 20, 3, 0)},
      {"lines 257", Header(4, 257, 257 * 5 * 2)},
      {"overflowing sizes", Header(0x7fffffff, 0x7fffffff, 0)},
      {"cells cut short", Header(4, 3, 29)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    TFormattedText text = LaidOut(4, 3, "あいうえお");
    EXPECT_EQ(text.Restore(nullptr, nullptr, &Settings(), r.bytes), 0u);
    EXPECT_EQ(text.Width(), 4);
    EXPECT_EQ(LaidOutLines(text), "あいうえ|お");
  }
}

TEST(FormattedText, RestoreKeepsOnlyTheDumpAndLaysItOutAgain) {
  // A dump followed by more bytes consumes its own length; a text with no 0 cell is cut at
  // the buffer's last cell.
  std::vector<uint8_t> bytes = Header(2, 1, 6);
  // Writes the high byte of all three cells, which leaves no ending 0; the last cell is given up
  // for it and two characters remain.
  for (size_t i = 8; i < 14; i += 2) bytes[i + 1] = 'x';
  bytes.push_back(0xAA);
  TFormattedText text;
  ASSERT_EQ(text.Restore(nullptr, nullptr, nullptr, bytes), 14u);
  EXPECT_EQ(LaidOutLines(text), "xx");
}

}  // namespace
