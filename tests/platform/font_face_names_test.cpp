/*
 * Checks the helpers that font services share for face names and sizes: recognising the Windows
 * Gothic names with their pitch, folding a name so that different writings compare equal, tidying
 * a face list and checking an em height.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/face_names.h"
#include "platform/fonts.h"

namespace {

using platform::FacePitch;

TEST(WindowsGothicPitch, KnowsTheGothicNamesInEveryWriting) {
  struct Case {
    const char* face;
    std::optional<FacePitch> pitch;
  };
  // An empty name counts as fixed pitch. A name must match as a whole: an extra word, as in "MS
  // Gothic Bold", gives no pitch.
  const Case cases[] = {
      {"", FacePitch::kFixed},
      {"MS Gothic", FacePitch::kFixed},
      {"ms gothic", FacePitch::kFixed},
      {"MSGothic", FacePitch::kFixed},
      {"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", FacePitch::kFixed},       // ＭＳ ゴシック
      {"\uFF2D\uFF33\u3000\u30B4\u30B7\u30C3\u30AF", FacePitch::kFixed},  // ideographic space
      {"MS \u30B4\u30B7\u30C3\u30AF", FacePitch::kFixed},                 // half-width MS
      {"MS PGothic", FacePitch::kProportional},
      {"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", FacePitch::kProportional},  // ＭＳ Ｐゴシック
      {"MS UI Gothic", FacePitch::kProportional},
      {"IPAGothic", std::nullopt},
      {"MS Mincho", std::nullopt},
      {"MS Gothic Bold", std::nullopt},
      {"\uFF2D\uFF33 \u660E\u671D", std::nullopt},  // ＭＳ 明朝
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::WindowsGothicPitch(c.face), c.pitch) << c.face;
  }
}

TEST(FoldFaceName, FoldsWidthCaseAndSpacesAndKeepsEverythingElse) {
  // Full-width Latin letters become lower-case ASCII and the space goes, while the katakana stay
  // as they are.
  EXPECT_EQ(platform::FoldFaceName("\uFF29\uFF30\uFF21 \uFF30\u30B4"), "ipap\u30B4");
  EXPECT_EQ(platform::FoldFaceName("Noto Sans CJK JP"), "notosanscjkjp");
  // Malformed UTF-8 and four-byte sequences pass through byte for byte.
  EXPECT_EQ(platform::FoldFaceName("A\xFF\x80z"), "a\xFF\x80z");
  EXPECT_EQ(platform::FoldFaceName("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  // 0xE3 opens a three-byte sequence, so the folding must not read past the two bytes present.
  EXPECT_EQ(platform::FoldFaceName("\xE3\x82"), "\xE3\x82");  // cut short
}

TEST(TidyFaceList, SortsDropsDuplicatesEmptyAndVerticalFaces) {
  // A lone "@" is dropped like any vertical face. "IPAGothic" sorts before "IPAPGothic" because G
  // comes before P.
  const std::vector<std::string> tidy = platform::TidyFaceList(
      {"IPAPGothic", "@IPAGothic", "", "IPAGothic", "IPAPGothic", "@", "Box"});
  EXPECT_EQ(tidy, (std::vector<std::string>{"Box", "IPAGothic", "IPAPGothic"}));
  EXPECT_TRUE(platform::TidyFaceList({"@MS Gothic", "@MS PGothic"}).empty());
}

// Both ends of the range, 1 and kMaxEmHeight, are accepted.
TEST(CheckEmHeight, AcceptsOnlyTheUsableRange) {
  EXPECT_THROW(platform::CheckEmHeight(0), std::invalid_argument);
  EXPECT_THROW(platform::CheckEmHeight(-86), std::invalid_argument);
  EXPECT_THROW(platform::CheckEmHeight(platform::kMaxEmHeight + 1), std::invalid_argument);
  EXPECT_NO_THROW(platform::CheckEmHeight(1));
  EXPECT_NO_THROW(platform::CheckEmHeight(platform::kMaxEmHeight));
}

}  // namespace
