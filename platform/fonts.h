// The font service: the installed Japanese faces, and fonts that rasterise one character.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One rasterised character: a coverage bitmap placed against the pen position on the
// baseline, and how far the pen moves. Coverage is one byte a pixel, rows top to bottom,
// 0 no ink and 255 full ink. A character the face cannot draw has an empty bitmap and
// still its advance, so text laid out around it keeps its shape.
struct Glyph {
  int width = 0;    // columns of the bitmap
  int height = 0;   // rows of the bitmap
  int left = 0;     // from the pen position to the first column, rightwards
  int top = 0;      // from the baseline up to the first row
  int advance = 0;  // pen movement in pixels
  std::vector<uint8_t> coverage;

  bool HasInk() const;
};

// Weights on the usual 1..1000 scale; 0 leaves the choice to the face (regular).
inline constexpr int kWeightDontCare = 0;
inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightBold = 700;

// Largest em height a font accepts: the text layers draw at four times cells of at most
// a few dozen pixels, so anything near this is a caller's mistake.
inline constexpr int kMaxEmHeight = 1024;

// What a font is made from. The face is UTF-8 (the engine converts its CP932 names);
// the Windows Gothic names the game's data uses stand for the best installed Japanese
// Gothic of the same pitch, and an empty name means the default face.
struct FontRequest {
  std::string face;
  int emHeight = 0;  // pixels, 1..kMaxEmHeight
  int weight = kWeightDontCare;
};

// A face at one em height and weight. Fonts of one service share their faces, so a font
// is used from the thread that uses its service.
class Font {
 public:
  virtual ~Font() = default;

  // The character given as a Unicode code point; anything that is not a scalar value,
  // or that the face lacks, gives a glyph without ink.
  virtual Glyph Rasterise(char32_t codePoint) = 0;
  // The family the request resolved to (for diagnostics; empty when none could be used).
  virtual std::string_view FamilyName() const = 0;
};

class FontService {
 public:
  virtual ~FontService() = default;

  // The installed faces that can render Japanese: sorted, without duplicates, without
  // empty names or the vertical faces whose names begin with "@".
  virtual std::vector<std::string> ListJapaneseFaces() = 0;
  // Always gives a font; when no face at all can be used its glyphs have no ink. An em
  // height outside 1..kMaxEmHeight throws std::invalid_argument.
  virtual std::unique_ptr<Font> OpenFont(const FontRequest& request) = 0;
};

// True for a Unicode scalar value: a code point that is not a surrogate. Anything else is
// drawn as a glyph without ink.
constexpr bool IsUnicodeScalarValue(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// A face list as ListJapaneseFaces promises it, from the names a backend found.
std::vector<std::string> TidyFaceList(std::vector<std::string> names);

// Throws std::invalid_argument unless the em height is one a font accepts.
void CheckEmHeight(int emHeight);

// Draws a glyph into an 8-bit canvas of width x height bytes (rows top to bottom) with its
// advance centred on centreX and its baseline on row baselineY, as text is drawn centred
// on a reference point. Ink combines with what is there by taking the larger coverage, so
// repeated strikes embolden; whatever falls outside the canvas is cut off. A canvas
// smaller than width x height throws std::invalid_argument.
void StampGlyph(const Glyph& glyph, std::span<uint8_t> canvas, int width, int height, int centreX,
                int baselineY);

}  // namespace platform
