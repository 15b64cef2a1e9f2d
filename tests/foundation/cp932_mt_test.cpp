/*
 * Four threads convert the same text between CP932 and UTF-16 in both directions, 2000 rounds
 * each, and count the rounds in which a result differs. They share constant inputs and an atomic
 * counter, which is read after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/library/cp932.h"
#include "foundation/library/string.h"

namespace {

// Stream threads convert names too: each thread must get its own converters.
TEST(Cp932ThreadsTest, ConcurrentConversionsAgree) {
  const std::string cp932 = "\x93\xfa\x96\x7b\x8c\xea\x95\x5c\x83\x41";
  const std::u16string utf16 = u"\u65E5\u672C\u8A9E\u8868\u30A2";
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // 81 alone is a lead byte without its trail byte, so it must give nullopt.
        const bool ok = duzaz::Cp932ToUtf16(cp932) == utf16 &&
                        duzaz::Utf16ToCp932(utf16) == cp932 &&
                        duzaz::Cp932ToUtf16("\x81") == std::nullopt &&
                        duzaz::TString(cp932.c_str()).WideView() == utf16;
        if (!ok) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
