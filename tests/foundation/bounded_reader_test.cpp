/*
 * Checks that little-endian fields and NUL-terminated names come out of a byte span in order, and
 * that a read which does not fit makes the reader fail for good. The tests give literal bytes to a
 * BoundedReader and compare the values, then Ok and often the position; the writer test sends its
 * own output back through a reader. Reads move one shared position, so the order of calls is part
 * of what is checked.
 */
#include "foundation/bounded_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(BoundedReader, ReadsLittleEndianFieldsAndNames) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00,
                                           0x00, 0x80, 0x3F, 'a',  'b',  0x00, 0xFF, 0xFF};
  BoundedReader r(bytes);
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.U32(), 0x12345678u);
  EXPECT_EQ(r.F32(), 1.0f);  // 00 00 80 3F
  // The cap leaves out the NUL but the read consumes it: 3 bytes go, which leaves FF FF for I16.
  EXPECT_EQ(r.Name(2), "ab");
  EXPECT_EQ(r.I16(), -1);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.Position(), bytes.size());
}

TEST(BoundedReader, FailureSticksAndReadsNothingPastTheEnd) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  BoundedReader r(bytes);
  EXPECT_EQ(r.U32(), 0x04030201u);
  EXPECT_EQ(r.U32(), 0u);  // one byte left: fails
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(r.Byte());  // the byte that was left is not handed out any more
  EXPECT_EQ(r.Remaining(), 0u);
  // The position stays where the last good read ended, so after a failure Position and Remaining
  // (4 + 0) no longer add up to the 5 bytes.
  EXPECT_EQ(r.Position(), 4u);
}

TEST(BoundedReader, NamesNeedTheirNulWithinTheCap) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::size_t cap;
    bool ok;
  };
  const Case cases[] = {
      {{'a', 'b', 'c', 0}, 3, true},   // exactly the cap
      {{'a', 'b', 'c', 0}, 2, false},  // one over
      {{'a', 'b', 'c'}, 8, false},     // the span ends first
      {{0}, 0, true},                  // empty name
      {{}, 4, false},
  };
  for (const auto& c : cases) {
    BoundedReader r(c.bytes);
    EXPECT_EQ(r.Name(c.cap).has_value(), c.ok) << c.bytes.size() << " " << c.cap;
    EXPECT_EQ(r.Ok(), c.ok);
  }
}

TEST(BoundedReader, SubReaderCoversExactlyItsBytes) {
  const std::vector<std::uint8_t> bytes = {2, 0, 0, 0, 7, 8, 9};
  BoundedReader r(bytes);
  // U32 runs first and gives the length 2, so sub holds 7 and 8 and r goes on at 9.
  BoundedReader sub = r.Sub(r.U32());
  EXPECT_EQ(sub.U16(), 0x0807);
  EXPECT_EQ(sub.U8(), 0);  // past the nested dump: fails there only
  EXPECT_FALSE(sub.Ok());
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.U8(), 9);

  BoundedReader short_reader(bytes);
  BoundedReader too_long = short_reader.Sub(100);
  EXPECT_FALSE(too_long.Ok());
  EXPECT_FALSE(short_reader.Ok());
}

TEST(BoundedWriter, WritesWhatTheReaderReads) {
  // Room for 2 + 4 + 3 + 8 bytes: U16, I32, "xy" with its NUL, F64.
  std::array<std::uint8_t, 17> out{};
  BoundedWriter w(out);
  w.U16(0x1234);
  w.I32(-2);
  w.Name("xy");
  w.F64(0.5);
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(w.Position(), 17u);
  const std::array<std::uint8_t, 9> head = {0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 'x', 'y', 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
  w.U8(1);  // the span is full
  EXPECT_FALSE(w.Ok());
  EXPECT_EQ(w.Position(), 17u);
  BoundedReader r(out);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.Name(8), "xy");
  EXPECT_EQ(r.F64(), 0.5);
}

}  // namespace
