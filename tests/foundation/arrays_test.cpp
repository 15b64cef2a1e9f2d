#include "foundation/library/array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using duzaz::TString;
using duzaz::Tu;
using duzaz::Tuv;
using Rows = std::vector<std::vector<std::string>>;

// The table's fields as byte strings, row by row.
Rows Fields(const Tuv<TString>& table) {
  Rows rows;
  for (int r = 0; r < table.RowCount(); ++r) {
    std::vector<std::string>& row = rows.emplace_back();
    for (const TString& field : table.Row(r)) {
      row.emplace_back(field.NarrowView());
    }
  }
  return rows;
}

TEST(ArraysTest, TuOwnsCopiesAndMovesItsElements) {
  Tu<int> numbers{1, 2, 3};
  EXPECT_EQ(numbers.Count(), 3);
  Tu<int> copy(numbers);
  copy[0] = 9;
  EXPECT_EQ(numbers[0], 1);
  Tu<int> moved(std::move(copy));
  EXPECT_EQ(moved.Count(), 3);
  EXPECT_EQ(moved[0], 9);
  EXPECT_EQ(copy.Count(), 0);  // NOLINT: the moved-from array is empty
  moved.Allocate(0);
  EXPECT_EQ(moved.Count(), 0);
  EXPECT_TRUE(moved.Items().empty());
  Tu<TString> strings(2);
  EXPECT_TRUE(strings[1].IsEmpty());
}

TEST(ArraysTest, TuvRowsAndFieldCounts) {
  Tuv<int> table;
  EXPECT_TRUE(table.Resize(2));
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.FieldCount(0), 0);
  table.Row(1).Allocate(4);
  EXPECT_EQ(table.FieldCount(1), 4);
  EXPECT_EQ(table.FieldCount(2), 0);
  EXPECT_EQ(table.FieldCount(-1), 0);
  table.AppendRow(Tu<int>{7, 8});
  EXPECT_EQ(table.RowCount(), 3);
  EXPECT_EQ(table.Row(2)[1], 8);
  EXPECT_FALSE(table.Resize(-1));
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_TRUE(table.Resize(0));
  table.Clear();
  EXPECT_EQ(table.RowCount(), 0);
}

TEST(ArraysTest, ParseSplitsLinesIntoTrimmedFields) {
  struct Case {
    std::string text;
    Rows rows;
  };
  const std::string hyou = "\x95\x5c";
  const Case cases[] = {
      {"", {}},
      {"# only\n#comments=1\n", {}},
      {"a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1\n\nb=2\n", {{"a", "1"}, {"b", "2"}, {}}},
      {"\n\n", {{}, {}}},
      {"key=", {{"key"}}},
      {"key", {{"key"}}},
      {"key= ", {{"key", ""}}},
      {"key=\r", {{"key", ""}}},
      {"key=a=b", {{"key", "a", "b"}}},
      {"a==", {{"a", ""}}},
      {"=", {{""}}},
      {"=v", {{"", "v"}}},
      {"\r", {{""}}},
      {" #x=1", {{"#x", "1"}}},
      {"  k \t=  v w \r\n# c\nlast=x", {{"k", "v w"}, {"last", "x"}}},
      // Shift-JIS values keep their bytes; the trail byte 0x5C is no separator.
      {"name=" + hyou + "\n" + hyou + "=" + hyou, {{"name", hyou}, {hyou, hyou}}},
      // A line that is not CP932 is split by its bytes and spoils no other line.
      {"a=1\n\x81=\x80\nb=2", {{"a", "1"}, {"\x81", "\x80"}, {"b", "2"}}},
  };
  for (const Case& c : cases) {
    Tuv<TString> table;
    table.Resize(5);
    table.Parse(c.text, '=');
    EXPECT_EQ(Fields(table), c.rows) << c.text;
  }
}

TEST(ArraysTest, ParseWithAnotherSeparator) {
  Tuv<TString> table;
  table.Parse("a,b,,c\n", ',');
  EXPECT_EQ(Fields(table), (Rows{{"a", "b", "", "c"}}));
  // A separator that can be a trail byte never splits a line of unconvertible bytes.
  table.Parse("\x80@\x83@", '@');
  EXPECT_EQ(Fields(table), (Rows{{"\x80@\x83@"}}));
}

}  // namespace
