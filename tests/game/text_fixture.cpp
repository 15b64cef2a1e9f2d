/*
 * Turns test texts into script cells or CP932 and back, so that expectations can be written as
 * readable UTF-8.
 */
#include "game/text_fixture.h"

#include <gtest/gtest.h>

#include "foundation/library/cp932.h"
#include "tools/script_text.h"

namespace game_test {

std::vector<uint16_t> Cells(std::string_view written) {
  auto cells = tools::EncodeTextCells(written);
  // Not fatal: the test is marked failed but goes on with no cells.
  EXPECT_TRUE(cells.has_value()) << written;
  return cells.value_or(std::vector<uint16_t>{});
}

// A failed conversion gives an empty string here and "?" in Utf8, without failing the test.
std::string Sjis(std::string_view utf8) { return duzaz::Utf8ToCp932(utf8).value_or(""); }
std::string Utf8(std::string_view cp932) { return duzaz::Cp932ToUtf8(cp932).value_or("?"); }

std::string LaidOutLines(const TFormattedText& text) {
  std::string joined;
  for (int i = 0; i < text.LineCount(); ++i) {
    // Lines a and b give "a|b".
    if (i > 0) joined += "|";
    joined += tools::WriteTextCells(text.LineCells(i));
  }
  return joined;
}

}  // namespace game_test
