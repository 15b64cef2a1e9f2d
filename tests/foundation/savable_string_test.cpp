/*
 * Checks how TSavableString writes itself to bytes and reads itself back. Dump and Restore both
 * return the bytes used, the closing NUL included, and 0 means refused with nothing changed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/savable.h"

namespace {

TEST(SavableString, DumpsItsShiftJisBytesAndANul) {
  // Two double-byte characters ("あい"): 4 bytes and the NUL.
  const TSavableString text("\x82\xa0\x82\xa2");
  EXPECT_EQ(text.DumpSize(), 5u);
  std::vector<uint8_t> out(5, 0xEE);
  EXPECT_EQ(text.Dump(out), 5u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x82, 0xa0, 0x82, 0xa2, 0x00}));
  EXPECT_EQ(text.WideView(), u"\u3042\u3044");
}

TEST(SavableString, DumpRefusesAShortBuffer) {
  const TSavableString text("abc");
  // Three bytes hold the text but not its NUL, so nothing is written, not even a part.
  std::vector<uint8_t> out(3, 0xEE);
  EXPECT_EQ(text.Dump(out), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>(3, 0xEE)));
}

TEST(SavableString, RestoresUpToTheFirstNul) {
  const std::vector<uint8_t> in = {'b', 'g', '0', '1', 0, 'x', 'y', 0};
  TSavableString text("old");
  EXPECT_EQ(text.Restore(nullptr, nullptr, nullptr, in), 5u);
  EXPECT_EQ(text.NarrowView(), "bg01");
  // Starts at the NUL: an empty text takes 1 byte, which tells it apart from a refusal.
  EXPECT_EQ(text.Restore(nullptr, nullptr, nullptr, std::span(in).subspan(4)), 1u);
  EXPECT_TRUE(text.IsEmpty());
}

TEST(SavableString, RefusesTextWithoutItsNul) {
  TSavableString text("old");
  const std::vector<uint8_t> in = {'a', 'b'};
  EXPECT_EQ(text.Restore(nullptr, nullptr, nullptr, in), 0u);
  EXPECT_EQ(text.Restore(nullptr, nullptr, nullptr, {}), 0u);
  std::vector<uint8_t> long_text(TSavableString::kMaxBytes + 1, 'a');
  long_text.push_back(0);
  EXPECT_EQ(text.Restore(nullptr, nullptr, nullptr, long_text), 0u);
  EXPECT_EQ(text.NarrowView(), "old");
  // One byte less leaves exactly kMaxBytes before the NUL, so the limit does not count the NUL.
  long_text.erase(long_text.begin());
  EXPECT_EQ(text.Restore(nullptr, nullptr, nullptr, long_text), TSavableString::kMaxBytes + 1);
}

}  // namespace
