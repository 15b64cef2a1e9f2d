/*
 * Checks a font service that draws characters as solid boxes, so text can be measured without
 * installed fonts. A request with a face, em height and weight opens a font, and that font turns
 * code points into glyphs whose size follows from the em alone. The service also lists its faces,
 * records the requests and lets a test mark characters missing or resize them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/fonts.h"
#include "platform/headless/box_fonts.h"

namespace {

using platform::BoxFontService;
using platform::FontRequest;
using platform::Glyph;

// The em height a 24-pixel text cell draws at: four times the cell, 0.9 of it.
constexpr int kEm = 86;

// Also true for an empty bitmap, so callers check the coverage size first.
bool AllInk(const Glyph& glyph) {
  return std::all_of(glyph.coverage.begin(), glyph.coverage.end(),
                     [](uint8_t c) { return c == 255; });
}

TEST(BoxFonts, BoxesFollowTheEmByCharacterWidth) {
  BoxFontService service;
  auto font = service.OpenFont({"", kEm, platform::kWeightDontCare});
  struct Case {
    char32_t codePoint;
    int advance;
    bool ink;
  };
  // Full-width characters advance the whole em, 86, and half-width ones half of it, 43. Blank
  // characters and values that are no valid code point, such as a surrogate, have no ink but still
  // advance.
  const Case cases[] = {
      {U'\u3042', 86, true},  // あ
      {U'\u4E9C', 86, true},  // 亜
      {U'\uFF21', 86, true},  // full-width Ａ
      {U'A', 43, true},
      {U'\u00A5', 43, true},  // yen sign
      {U'\u203E', 43, true},  // overline
      {U'\uFF71', 43, true},  // half-width katakana ｱ
      {U'\uFF9F', 43, true},
      {U' ', 43, false},
      {U'\u3000', 86, false},  // ideographic space
      {U'\n', 43, false},
      {U'\uE000', 86, true},  // private use: a box like any other
      {char32_t{0xD800}, 86, false},
      {char32_t{0x110000}, 86, false},
  };
  for (const Case& c : cases) {
    const Glyph glyph = font->Rasterise(c.codePoint);
    // Puts the code point into the message of a failed check, since the cases share one loop.
    SCOPED_TRACE(static_cast<uint32_t>(c.codePoint));
    EXPECT_EQ(glyph.advance, c.advance);
    EXPECT_EQ(glyph.HasInk(), c.ink);
    if (c.ink) {
      EXPECT_EQ(glyph.width, c.advance);
      EXPECT_EQ(glyph.height, 86);
      EXPECT_EQ(glyph.left, 0);
      // The division drops 10.75 to 10, so the box has 76 rows above the baseline and 10 below.
      EXPECT_EQ(glyph.top, 86 - 10);  // 10 = 86 / 8 rows below the baseline
      EXPECT_EQ(glyph.coverage.size(), static_cast<size_t>(glyph.width) * 86);
      EXPECT_TRUE(AllInk(glyph));
    } else {
      // The product lets either side be zero, as both mean there is nothing to draw.
      EXPECT_EQ(glyph.width * glyph.height, 0);
    }
  }
}

// A font keeps the settings in force when it was opened, so the order of the calls on the service
// matters here.
TEST(BoxFonts, MissingAndResizedCharactersApplyToFontsOpenedAfterwards) {
  BoxFontService service;
  auto before = service.OpenFont({"", 16, 0});
  service.MarkMissing(U'\u3042');
  service.SetWidthInEighths(U'W', 7);
  auto after = service.OpenFont({"", 16, 0});

  EXPECT_TRUE(before->Rasterise(U'\u3042').HasInk());
  EXPECT_EQ(before->Rasterise(U'W').advance, 8);

  const Glyph missing = after->Rasterise(U'\u3042');
  EXPECT_FALSE(missing.HasInk());
  EXPECT_EQ(missing.advance, 16);
  const Glyph wide = after->Rasterise(U'W');
  // 7 eighths of a 16-pixel em are 14, where the usual half-width advance is 8.
  EXPECT_EQ(wide.advance, 14);
  EXPECT_EQ(wide.width, 14);
}

TEST(BoxFonts, ResolvesListedFacesAndRecordsEveryRequest) {
  // Given out of order and with a vertical face, marked by the leading @, to show that the list
  // comes back sorted and without it.
  BoxFontService service({"Box PGothic", "@Box Gothic", "Box Gothic"});
  EXPECT_EQ(service.ListJapaneseFaces(), (std::vector<std::string>{"Box Gothic", "Box PGothic"}));
  EXPECT_EQ(service.OpenFont({"Box PGothic", 32, 0})->FamilyName(), "Box PGothic");
  // This face is not in the list, so the font falls back to a listed one.
  EXPECT_EQ(service.OpenFont({"MS Gothic", 32, platform::kWeightBold})->FamilyName(), "Box Gothic");
  EXPECT_EQ(service.OpenFont({"", 28, 0})->FamilyName(), "Box Gothic");
  ASSERT_EQ(service.Requests().size(), 3u);
  // The record holds the name that was asked for, not the face it resolved to.
  EXPECT_EQ(service.Requests()[1].face, "MS Gothic");
  EXPECT_EQ(service.Requests()[1].emHeight, 32);
  EXPECT_EQ(service.Requests()[1].weight, platform::kWeightBold);
}

TEST(BoxFonts, WithoutFacesNothingHasInkButAdvancesStay) {
  // The single face is vertical and gets dropped, which leaves the service with none.
  BoxFontService service({"@Vertical Only"});
  EXPECT_TRUE(service.ListJapaneseFaces().empty());
  auto font = service.OpenFont({"MS Gothic", 20, 0});
  EXPECT_TRUE(font->FamilyName().empty());
  const Glyph glyph = font->Rasterise(U'\u3042');
  EXPECT_FALSE(glyph.HasInk());
  EXPECT_EQ(glyph.advance, 20);
}

TEST(BoxFonts, RefusesEmHeightsOutOfRange) {
  BoxFontService service;
  EXPECT_THROW(service.OpenFont({"", 0, 0}), std::invalid_argument);
  EXPECT_THROW(service.OpenFont({"", platform::kMaxEmHeight + 1, 0}), std::invalid_argument);
  // A refused height leaves no record.
  EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
