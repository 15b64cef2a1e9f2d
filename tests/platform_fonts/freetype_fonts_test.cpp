// These run against the installed fonts, so they check only what no Japanese face can
// change: ink, relative widths, pitch, and that nothing breaks on any character.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/face_names.h"
#include "platform/fonts.h"
#include "platform/fonts/freetype_fonts.h"

namespace {

using platform::FontRequest;
using platform::Glyph;

// The em height of the largest text cell (32 pixels), drawn at four times its size.
constexpr int kEm = 115;

// Built on the first call and shared by the tests that go through `Open`, so the service is set up
// once per run.
platform::FreetypeFontService& Service() {
  static platform::FreetypeFontService service;
  return service;
}

std::unique_ptr<platform::Font> Open(const std::string& face, int weight = 0) {
  return Service().OpenFont(FontRequest{face, kEm, weight});
}

// Draws the whole glyph just to read its advance.
int Advance(platform::Font& font, char32_t c) { return font.Rasterise(c).advance; }

// Half-width letters of one width, half of a kana's (within the rounding of an odd em).
bool IsFixedPitch(platform::Font& font) {
  // kEm is odd, so a kana advancing 115 has no exact half: letters of 57 or 58 double to 114 or
  // 116, each one off. Hence the tolerance of 1.
  const int half = Advance(font, U'i');
  return half == Advance(font, U'W') && std::abs(2 * half - Advance(font, U'\u3042')) <= 1;
}

// Not the opposite of IsFixedPitch: a face whose letters share one width that is not half a kana's
// is neither.
bool IsProportional(platform::Font& font) { return Advance(font, U'i') < Advance(font, U'W'); }

size_t InkCount(const Glyph& glyph) {
  return std::count_if(glyph.coverage.begin(), glyph.coverage.end(),
                       [](uint8_t c) { return c != 0; });
}

// Every character a CP932 byte pair stands for, converted by the C library's codec.
std::vector<char32_t> Cp932DoubleByteCharacters() {
  iconv_t codec = iconv_open("UTF-32LE", "CP932");
  if (codec == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 codec");
  std::vector<char32_t> characters;
  // The gap from 0xA0 to 0xDF is left out because CP932 uses half-width katakana there as single
  // bytes, which do not start a pair.
  auto isLead = [](int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLead(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      unsigned char out[8] = {};
      char* inPtr = in;
      char* outPtr = reinterpret_cast<char*>(out);
      // iconv moves the pointers and lowers the counts as it converts, so all four are set anew
      // for each pair.
      size_t inLeft = 2, outLeft = sizeof out;
      // Returns the codec to its initial state, so a pair that failed leaves nothing behind for
      // the next one.
      iconv(codec, nullptr, nullptr, nullptr, nullptr);
      // Pairs the codec has no character for end here and are left out of the list.
      if (iconv(codec, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
      // One UTF-32 character is 4 bytes, so 4 of the 8 must remain; a pair that gives none or two
      // is passed over.
      if (sizeof out - outLeft != 4) continue;
      // Put together byte by byte, so the host's byte order does not matter: the pair 82 A0 gives
      // 42 30 00 00, which is U+3042. The top byte is widened first, since shifting it by 24 as an
      // int could reach the sign bit.
      characters.push_back(out[0] | out[1] << 8 | out[2] << 16 | char32_t{out[3]} << 24);
    }
  }
  iconv_close(codec);
  return characters;
}

TEST(FreetypeFonts, ListsJapaneseFacesThatOpenAsThemselves) {
  const std::vector<std::string> faces = Service().ListJapaneseFaces();
  ASSERT_FALSE(faces.empty()) << "no Japanese face installed (scripts/setup installs IPA Gothic)";
  EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
  // Finds every duplicate only because the list is sorted, which puts equal names side by side.
  EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end());
  for (const std::string& face : faces) {
    ASSERT_FALSE(face.empty());
    // Windows puts '@' before the names of vertical faces; none may appear in the list.
    EXPECT_NE(face[0], '@');
    // A name picked from the font menu must give that face back.
    auto font = Open(face);
    // Both sides are folded, so differences in spelling that folding removes do not fail the test.
    EXPECT_EQ(platform::FoldFaceName(font->FamilyName()), platform::FoldFaceName(face));
    EXPECT_TRUE(font->Rasterise(U'\u3042').HasInk()) << face;
  }
}

TEST(FreetypeFonts, WindowsGothicNamesTakeTheirPitch) {
  // Where both kinds are installed, the fixed names must find a fixed face and the
  // proportional names a proportional one.
  bool haveFixed = false, haveProportional = false;
  for (const std::string& face : Service().ListJapaneseFaces()) {
    auto font = Open(face);
    haveFixed = haveFixed || IsFixedPitch(*font);
    haveProportional = haveProportional || IsProportional(*font);
  }
  // With one kind installed, a request for the other can only be answered with the wrong pitch, so
  // there is nothing to test.
  if (!haveFixed || !haveProportional) GTEST_SKIP() << "needs fixed and proportional faces";

  // The second name is the first in its Japanese spelling, with full-width letters and katakana.
  // The empty name asks for the default face, which must be fixed too.
  for (const char* face : {"MS Gothic", "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", ""}) {
    auto font = Open(face);
    EXPECT_TRUE(IsFixedPitch(*font)) << face << " -> " << font->FamilyName();
  }
  for (const char* face : {"MS PGothic", "\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"}) {
    auto font = Open(face);
    EXPECT_TRUE(IsProportional(*font)) << face << " -> " << font->FamilyName();
  }
}

TEST(FreetypeFonts, UnknownAndNonJapaneseFacesAreTheDefaultFace) {
  // Compared with whatever the empty name opens, not with a fixed name, because the default
  // depends on the installed fonts.
  EXPECT_EQ(Open("No Such Face 12345")->FamilyName(), Open("")->FamilyName());
  // Holds whether or not this face is installed: it is either unknown or not Japanese.
  EXPECT_EQ(Open("DejaVu Sans")->FamilyName(), Open("")->FamilyName());
  EXPECT_FALSE(Open("")->FamilyName().empty());
}

TEST(FreetypeFonts, GlyphsHaveInkWithinTheirEmAndWiderCharactersWiderCells) {
  auto font = Open("MS Gothic");
  for (char32_t c : {U'\u3042', U'\u6F22', U'A', U'g'}) {
    const Glyph glyph = font->Rasterise(c);
    SCOPED_TRACE(static_cast<uint32_t>(c));
    ASSERT_TRUE(glyph.HasInk());
    // One byte a pixel with no padding at the end of a row.
    EXPECT_EQ(glyph.coverage.size(), static_cast<size_t>(glyph.width) * glyph.height);
    // Glyphs are pure black and white; a grey edge value would fail here.
    EXPECT_TRUE(std::all_of(glyph.coverage.begin(), glyph.coverage.end(),
                            [](uint8_t v) { return v == 0 || v == 255; }));
    EXPECT_GT(glyph.advance, 0);
    // A quarter em of slack: 115 + 28 = 143 pixels, as faces may draw a little outside their em.
    EXPECT_LE(glyph.width, kEm + kEm / 4);
    EXPECT_LE(glyph.height, kEm + kEm / 4);
    EXPECT_GE(glyph.left, -kEm / 4);
    EXPECT_LE(glyph.top, kEm);
    EXPECT_GT(glyph.top, 0);  // ink above the baseline
  }
  EXPECT_GT(Advance(*font, U'\u3042'), Advance(*font, U'a'));
  EXPECT_GT(font->Rasterise(U'\u3042').width, font->Rasterise(U'i').width);
  auto proportional = Open("MS PGothic");
  EXPECT_GT(Advance(*proportional, U'W'), Advance(*proportional, U'i'));
}

TEST(FreetypeFonts, SpacesAndMissingCharactersKeepTheirAdvanceWithoutInk) {
  auto font = Open("");
  // Two spaces, two private-use characters, a lone surrogate and a number beyond Unicode's last,
  // 0x10FFFF. The last two are written as numbers because a character literal may not name them.
  for (char32_t c :
       {U' ', U'\u3000', U'\uE000', U'\U0010FFFD', char32_t{0xDC00}, char32_t{0x7FFFFFFF}}) {
    const Glyph glyph = font->Rasterise(c);
    SCOPED_TRACE(static_cast<uint32_t>(c));
    EXPECT_FALSE(glyph.HasInk());
    EXPECT_GT(glyph.advance, 0);
  }
}

TEST(FreetypeFonts, BoldRequestsDrawHeavier) {
  const Glyph normal = Open("", platform::kWeightNormal)->Rasterise(U'\u6F22');
  const Glyph bold = Open("", platform::kWeightBold)->Rasterise(U'\u6F22');
  // Bold must add more than a twentieth: 2000 inked pixels call for more than 2100, so a few stray
  // pixels are not enough.
  EXPECT_GT(InkCount(bold), InkCount(normal) + InkCount(normal) / 20);
}

TEST(FreetypeFonts, FontsOutliveTheServiceAndRefuseBadEmHeights) {
  std::unique_ptr<platform::Font> font;
  {
    platform::FreetypeFontService service;
    // This font is used after the inner scope has destroyed its service, so it must keep alive
    // whatever it draws with.
    font = service.OpenFont({"", 24, 0});
    EXPECT_THROW(service.OpenFont({"", 0, 0}), std::invalid_argument);
    // The first height past the limit; together with 0 above it tests both ends of the allowed
    // range.
    EXPECT_THROW(service.OpenFont({"", platform::kMaxEmHeight + 1, 0}), std::invalid_argument);
  }
  EXPECT_TRUE(font->Rasterise(U'\u3042').HasInk());
}

TEST(FreetypeFonts, EveryCp932CharacterRasterisesInBothGothics) {
  const std::vector<char32_t> characters = Cp932DoubleByteCharacters();
  // Guards the loops below, which would prove little if the codec had turned most pairs away.
  ASSERT_GT(characters.size(), 7000u);  // JIS X 0208 alone has 6,879 characters
  auto font = Open("MS Gothic");
  size_t inked = 0;
  for (char32_t c : characters) {
    const Glyph glyph = font->Rasterise(c);
    ASSERT_EQ(glyph.coverage.size(), static_cast<size_t>(glyph.width) * glyph.height);
    ASSERT_GE(glyph.advance, 0);
    if (glyph.HasInk()) ++inked;
  }
  // The user-defined area maps to private use, which no face draws; the rest nearly all.
  EXPECT_GT(inked, characters.size() * 8 / 10);
  auto small = Open("MS PGothic", platform::kWeightBold);
  // No result is checked: the pass is that no character throws or crashes, here with the bold
  // weight and the proportional face.
  for (char32_t c : characters) small->Rasterise(c);
}

}  // namespace
