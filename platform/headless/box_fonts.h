// The headless font service: every character is a solid box whose size follows the em.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts.h"

namespace platform {

// Deterministic glyphs for tests, so layout and caching do not depend on installed fonts.
// For an em height E a glyph is a box of full coverage, E rows high, from E - E / 8 above
// the baseline to E / 8 below it, starting at the pen position and as wide as its
// advance: E for a full-width character, E / 2 for a half-width one (ASCII, U+00A5,
// U+203E and the half-width katakana U+FF61..U+FF9F). Control characters, spaces
// (U+0020, U+3000), values that are not Unicode scalar values and characters marked
// missing have no ink and keep their advance. Weight is recorded and otherwise ignored.
//
// A font resolves to its requested face when that face is listed, else to the first
// listed face; with no faces listed nothing resolves and no glyph has ink. Fonts take a
// copy of the rules when they are opened.
class BoxFontService final : public FontService {
 public:
  explicit BoxFontService(std::vector<std::string> faces = {"Box Gothic", "Box PGothic"});

  std::vector<std::string> ListJapaneseFaces() override;
  std::unique_ptr<Font> OpenFont(const FontRequest& request) override;

  void SetFaces(std::vector<std::string> faces) { faces_ = std::move(faces); }
  // The character draws nothing but keeps its advance, as one the face lacks.
  void MarkMissing(char32_t codePoint) { rules_.missing.insert(codePoint); }
  // The character's box and advance become eighths / 8 of the em.
  void SetWidthInEighths(char32_t codePoint, int eighths) { rules_.eighths[codePoint] = eighths; }
  // Every request made so far, in order.
  const std::vector<FontRequest>& Requests() const { return requests_; }

  struct Rules {
    std::set<char32_t> missing;
    std::map<char32_t, int> eighths;
  };

 private:
  std::vector<std::string> faces_;
  Rules rules_;
  std::vector<FontRequest> requests_;
};

// Whether the boxes treat a character as half-width.
bool IsBoxHalfWidth(char32_t codePoint);

}  // namespace platform
