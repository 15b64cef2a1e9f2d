/*
 * Builds solid box glyphs whose shape follows from the em height and the service's rules. OpenFont
 * settles the face and copies the rules into a new font, so later calls to MarkMissing or
 * SetWidthInEighths reach only fonts opened afterwards. Rasterise takes the advance first and then
 * decides whether there is ink, which is why blank characters still move the pen.
 */
#include "platform/headless/box_fonts.h"

#include <algorithm>

namespace platform {
namespace {

bool DrawsNothing(char32_t c) {
  return !IsUnicodeScalarValue(c) || c < 0x20 || (c >= 0x7F && c < 0xA0) || c == U' ' ||
         c == U'\u3000';
}

class BoxFont final : public Font {
 public:
  BoxFont(std::string family, int emHeight, BoxFontService::Rules rules)
      : family_(std::move(family)), em_(emHeight), rules_(std::move(rules)) {}

  Glyph Rasterise(char32_t codePoint) override {
    Glyph glyph;
    glyph.advance = Advance(codePoint);
    // An empty family means that no face was resolved at open, so the font measures text but draws
    // none of it.
    if (family_.empty() || DrawsNothing(codePoint) || rules_.missing.contains(codePoint)) {
      return glyph;
    }
    glyph.width = glyph.advance;
    glyph.height = em_;
    // For an em of 20 the top is 20 - 2 = 18, which leaves 2 rows below the baseline.
    glyph.top = em_ - em_ / 8;
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * glyph.height, 255);
    return glyph;
  }

  std::string_view FamilyName() const override { return family_; }

 private:
  int Advance(char32_t codePoint) const {
    // A scripted width wins over the half-width rule. With an em of 16, 6 eighths give 12; the
    // product is taken in 64 bits and clamped to between 0 and 8 ems, so a negative width becomes
    // 0.
    if (const auto it = rules_.eighths.find(codePoint); it != rules_.eighths.end()) {
      return static_cast<int>(std::clamp<int64_t>(int64_t{em_} * it->second / 8, 0, 8 * em_));
    }
    return IsBoxHalfWidth(codePoint) ? em_ / 2 : em_;
  }

  std::string family_;
  int em_;
  BoxFontService::Rules rules_;
};

}  // namespace

bool IsBoxHalfWidth(char32_t c) {
  return c < 0x80 || c == 0xA5 || c == 0x203E || (c >= 0xFF61 && c <= 0xFF9F);
}

BoxFontService::BoxFontService(std::vector<std::string> faces) : faces_(std::move(faces)) {}

std::vector<std::string> BoxFontService::ListJapaneseFaces() { return TidyFaceList(faces_); }

std::unique_ptr<Font> BoxFontService::OpenFont(const FontRequest& request) {
  CheckEmHeight(request.emHeight);
  requests_.push_back(request);
  // The face is matched against the tidied list, the same one callers are shown, not against the
  // raw names in faces_.
  const std::vector<std::string> faces = ListJapaneseFaces();
  std::string family;
  if (std::find(faces.begin(), faces.end(), request.face) != faces.end()) {
    family = request.face;
  } else if (!faces.empty()) {
    family = faces.front();
  }
  return std::make_unique<BoxFont>(std::move(family), request.emHeight, rules_);
}

}  // namespace platform
