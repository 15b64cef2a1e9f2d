#include "foundation/library/string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/library/cp932.h"

namespace {

using duzaz::TString;

// Shift-JIS bytes of characters whose trail byte is an ASCII letter or the backslash.
constexpr const char* kA = "\x83\x41";     // katakana a, trail byte "A"
constexpr const char* kTsu = "\x83\x63";   // katakana tsu, trail byte "c"
constexpr const char* kHyou = "\x95\x5c";  // the kanji for "table", trail byte "\"
constexpr const char* kNihongo = "\x93\xfa\x96\x7b\x8c\xea";

std::string Bytes(const TString& s) { return std::string(s.NarrowView()); }
std::u16string Units(const TString& s) { return std::u16string(s.WideView()); }

TEST(StringTest, DefaultIsEmptyInEveryWay) {
  const TString s;
  EXPECT_STREQ(s.Narrow(), "");
  EXPECT_EQ(s.Wide()[0], u'\0');
  EXPECT_EQ(s.NarrowLength(), 0);
  EXPECT_EQ(s.WideLength(), 0);
  EXPECT_TRUE(s == "");
  EXPECT_TRUE(s == static_cast<const char*>(nullptr));
  EXPECT_TRUE(s == TString(""));
  EXPECT_EQ(s.CharAt(0), 0);
  EXPECT_FALSE(s.IsNumber());
  EXPECT_EQ(s.ToInt(), 0);
  EXPECT_TRUE(TString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(StringTest, ToInt64AndToInt) {
  struct Case {
    const char* text;
    int64_t value;
    int as_int;
  };
  const Case cases[] = {
      {"12ab", 12, 12},
      {"-0x1F", -31, -31},
      {"0xff", 255, 255},
      {"0XfF", 255, 255},
      {"0x", 0, 0},
      {"0xG", 0, 0},
      {" 12", 0, 0},
      {"+7", 7, 7},
      {"-", 0, 0},
      {"x1", 0, 0},
      {"0xffffffff", 4294967295LL, -1},
      {"2147483648", 2147483648LL, INT32_MIN},
      {"-9223372036854775808", INT64_MIN, 0},
      // 2^64 + 5 wraps to 5; 0x1_0000_0000_0000_0003 to 3.
      {"18446744073709551621", 5, 5},
      {"0x10000000000000003", 3, 3},
      {"007", 7, 7},
      {"1.5", 1, 1},
  };
  for (const Case& c : cases) {
    const TString s(c.text);
    EXPECT_EQ(s.ToInt64(), c.value) << c.text;
    EXPECT_EQ(s.ToInt(), c.as_int) << c.text;
  }
  EXPECT_TRUE(TString("-3").IsNumber());
  EXPECT_FALSE(TString("+").IsNumber());
}

TEST(StringTest, FindAndReverseFind) {
  struct Case {
    const char* text;
    const char* needle;
    int from;
    int find;
    int reverse;  // ReverseFind with `from` as the lowest start
  };
  const Case cases[] = {
      {"abcabc", "bc", 0, 1, 4}, {"abcabc", "bc", 2, 4, 4}, {"abcabc", "bc", 5, -1, -1},
      {"aaaa", "aa", 0, 0, 2},                          // overlapping occurrences
      {"aaaa", "aa", 1, 1, 2},   {"abc", "", 0, 0, 3},  // an empty needle matches at `from`
      {"abc", "", 3, 3, 3},      {"abc", "", 4, -1, -1},    {"abc", "abcd", 0, -1, -1},
      {"abc", "abc", 0, 0, 0},   {"abc", "c", 2, 2, 2},     {"", "", 0, 0, 0},
      {"", "a", 0, -1, -1},      {"abc", "a", -3, 0, 0},
  };
  for (const Case& c : cases) {
    const TString s(c.text);
    EXPECT_EQ(s.Find(c.needle, c.from), c.find) << c.text << " / " << c.needle << " @" << c.from;
    EXPECT_EQ(s.ReverseFind(c.needle, c.from), c.reverse)
        << c.text << " / " << c.needle << " @" << c.from;
  }
  // Indices count characters, not bytes.
  const TString mixed(std::string(kNihongo) + "=x");
  EXPECT_EQ(mixed.Find("="), 3);
  EXPECT_EQ(mixed.ReverseFind(TString(kHyou)), -1);
}

TEST(StringTest, MidLeftAndCharAtAtTheEdges) {
  constexpr int kToEnd = INT32_MIN;
  struct Case {
    const char* text;
    int from;
    int count;  // kToEnd: Mid (from)
    const char* expected;
  };
  const Case cases[] = {
      {"abcde", 5, kToEnd, ""}, {"abcde", 7, 2, ""},       {"abc", 1, 100, "bc"},
      {"abc", 0, 0, ""},        {"abc", 0, -4, ""},        {"abc", -2, 2, "ab"},
      {"abcde", 1, 3, "bcd"},   {"abcde", 4, kToEnd, "e"}, {"", 0, 1, ""},
  };
  for (const Case& c : cases) {
    const TString s(c.text);
    const TString mid = c.count == kToEnd ? s.Mid(c.from) : s.Mid(c.from, c.count);
    EXPECT_TRUE(mid == c.expected) << c.text << " " << c.from << " " << c.count;
  }
  const TString s("abc");
  EXPECT_TRUE(s.Left(2) == "ab");
  EXPECT_TRUE(s.Left(9) == "abc");
  EXPECT_EQ(s.CharAt(2), u'c');
  EXPECT_EQ(s.CharAt(3), 0);
  EXPECT_EQ(s.CharAt(-1), 0);
  // Extraction by characters keeps whole Shift-JIS characters.
  EXPECT_EQ(Bytes(TString(kNihongo).Mid(1, 1)), "\x96\x7b");
}

TEST(StringTest, TrimRemovesControlCharactersAndBlanksAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {" \t\r\n", ""},      {"", ""},   {"\x01\x1f a b \x7f\r\n", "a b \x7f"},
      {"\ta  b\t", "a  b"}, {"x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(TString(c.text).Trim() == c.expected) << c.text;
  }
  // A blank beside a double-byte character goes; the character stays whole.
  EXPECT_EQ(Bytes(TString(std::string(" ") + kHyou + "\r").Trim()), kHyou);
}

TEST(StringTest, CompareByUnsignedCodeUnits) {
  EXPECT_EQ(TString("abc").Compare(TString("abcd")), -1);
  EXPECT_EQ(TString("abcd").Compare(TString("abc")), 1);
  EXPECT_EQ(TString("B").Compare(TString("a")), -1);
  EXPECT_EQ(TString("abc").Compare(TString("abc")), 0);
  EXPECT_EQ(TString().Compare(TString("")), 0);
  // U+FF41 (full-width a) is above every ASCII unit, though it would be negative as i16.
  EXPECT_EQ(TString(u"\uFF41").Compare(TString("z")), 1);
  EXPECT_TRUE(TString("a") != TString("b"));
}

TEST(StringTest, CaseChangesTouchOnlyAsciiLetters) {
  TString s(u"\uFF41b");
  s.MakeUpper();
  EXPECT_EQ(Units(s), u"\uFF41B");
  EXPECT_EQ(Units(TString("MiXeD 1").ToLower()), u"mixed 1");
  EXPECT_EQ(Units(TString("MiXeD 1").ToUpper()), u"MIXED 1");
}

TEST(StringTest, CaseChangesAndSlashesKeepShiftJisTrailBytes) {
  const std::string text = std::string(kA) + "a" + kTsu + "B" + kHyou + "\\";
  TString upper(text);
  upper.MakeUpper();
  EXPECT_EQ(Bytes(upper), std::string(kA) + "A" + kTsu + "B" + kHyou + "\\");
  TString lower(text);
  lower.MakeLower();
  EXPECT_EQ(Bytes(lower), std::string(kA) + "a" + kTsu + "b" + kHyou + "\\");
  TString path(std::string("dir\\") + kHyou + "\\file");
  path.ToForwardSlashes();
  EXPECT_EQ(Bytes(path), std::string("dir/") + kHyou + "/file");
  EXPECT_EQ(Units(path), u"dir/\u8868/file");
}

TEST(StringTest, Cp932RoundTrip) {
  const TString from_bytes(kNihongo);
  EXPECT_EQ(Units(from_bytes), u"\u65E5\u672C\u8A9E");
  const TString from_units(u"\u65E5\u672C\u8A9E");
  EXPECT_EQ(Bytes(from_units), kNihongo);
  EXPECT_TRUE(from_bytes == from_units);
  // Byte equality with a C string of the same Shift-JIS bytes.
  EXPECT_TRUE(from_units == kNihongo);
  // Half-width katakana and the CP932 extensions (circled one, NEC row 13).
  const TString extras("\xb1\x87\x40");
  EXPECT_EQ(Units(extras), u"\uFF71\u2460");
  EXPECT_EQ(duzaz::Cp932ToUtf8(kNihongo), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  EXPECT_EQ(duzaz::Utf8ToCp932("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), kNihongo);
}

TEST(StringTest, CodecRefusesWhatIsNotText) {
  EXPECT_EQ(duzaz::Cp932ToUtf16("abc\x81"), std::nullopt);  // lead byte at the end
  EXPECT_EQ(duzaz::Cp932ToUtf16("\x80"), std::nullopt);     // not a CP932 byte
  EXPECT_EQ(duzaz::Cp932ToUtf8("\x81\x20"), std::nullopt);  // lead byte, no trail byte
  EXPECT_EQ(duzaz::Utf8ToCp932("\xE6\x97"), std::nullopt);  // cut UTF-8
  EXPECT_EQ(duzaz::Utf8ToCp932("\xC3\xA9"), std::nullopt);  // e acute: not in CP932
  EXPECT_EQ(duzaz::Utf16ToCp932(u"\xD800"), std::nullopt);  // lone surrogate
  EXPECT_EQ(duzaz::Cp932ToUtf16(""), std::u16string());
}

TEST(StringTest, UnconvertibleStringKeepsTheFormItWasGiven) {
  const TString broken("abc\x81");
  EXPECT_TRUE(broken.ConversionFailed());
  EXPECT_EQ(Bytes(broken), "abc\x81");
  EXPECT_EQ(broken.WideLength(), 0);

  const TString copy(broken);
  EXPECT_EQ(Bytes(copy), "abc\x81");
  TString assigned("x");
  assigned = broken;
  EXPECT_EQ(Bytes(assigned), "abc\x81");
  EXPECT_TRUE(assigned == broken);

  // Two different unconvertible names are told apart by their bytes.
  EXPECT_FALSE(TString("abc\x81") == TString("abd\x81"));
  EXPECT_FALSE(TString("abc\x81") == TString());
  EXPECT_NE(TString("abc\x81").Compare(TString("abd\x81")), 0);

  // Edits that work on characters leave such a string as it is.
  TString edited(broken);
  edited.MakeUpper();
  edited.ToForwardSlashes();
  EXPECT_EQ(Bytes(edited), "abc\x81");
  EXPECT_EQ(Bytes(TString(" \x80 ").Trim()), "\x80");

  const TString no_bytes(u"\xD800x");
  EXPECT_TRUE(no_bytes.ConversionFailed());
  EXPECT_EQ(no_bytes.NarrowLength(), 0);
  EXPECT_FALSE(no_bytes == TString(u"\xD801x"));
}

TEST(StringTest, AppendJoinsBothFormsAndKeepsReservedBuffers) {
  TString s("abc", 3, 10);
  const char* narrow = s.Narrow();
  const char16_t* wide = s.Wide();
  s += TString("de");
  EXPECT_EQ(s.Narrow(), narrow);
  EXPECT_EQ(s.Wide(), wide);
  EXPECT_EQ(Bytes(s), "abcde");
  EXPECT_EQ(Units(s), u"abcde");

  EXPECT_EQ(Bytes(TString("a") + TString(kHyou)), std::string("a") + kHyou);
  EXPECT_EQ(Units(TString("a") + TString(kHyou)), u"a\u8868");
  TString n("n=");
  n.AppendInt(-42);
  EXPECT_TRUE(n == "n=-42");
  EXPECT_TRUE(TString::FromInt(INT32_MIN) == "-2147483648");
}

TEST(StringTest, OwnTextMayBeAssignedAndAppended) {
  TString s(std::string(kHyou) + "x");
  s += s;
  EXPECT_EQ(Bytes(s), std::string(kHyou) + "x" + kHyou + "x");
  EXPECT_EQ(Units(s), u"\u8868x\u8868x");
  s.AssignNarrow(s.NarrowView().substr(2));
  EXPECT_EQ(Units(s), u"x\u8868x");
  s.AssignWide(s.WideView().substr(1), 8);
  EXPECT_EQ(Bytes(s), std::string(kHyou) + "x");
  const char16_t* wide = s.Wide();
  s += TString("abc");  // within the reserved room
  EXPECT_EQ(s.Wide(), wide);
  s = s;
  EXPECT_EQ(Bytes(s), std::string(kHyou) + "xabc");
}

TEST(StringTest, AppendKeepsUnconvertedBytes) {
  TString s("abc");
  s += TString("\x81");  // a lead byte alone: no UTF-16 form
  EXPECT_EQ(Bytes(s), "abc\x81");
  EXPECT_EQ(s.WideLength(), 0);
  s += TString("\x40");  // its trail byte: the joined bytes are the ideographic space
  EXPECT_EQ(Bytes(s), "abc\x81\x40");
  EXPECT_EQ(Units(s), u"abc\u3000");
  EXPECT_EQ(Bytes(TString() + TString("\x80")), "\x80");
}

}  // namespace
