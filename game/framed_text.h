// TFramedText, one message window's text with its speaker name, layout row and link spans,
// and TAllText (gAllText), the windows shown now, newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "game/formatted_text.h"

class TFramedText : public TFormattedText {
 public:
  // A clickable span: characters counted over the laid-out lines, and the call target.
  struct TLink {
    int32_t Start = 0;
    int32_t Length = 0;
    int32_t Target = 0;
    friend bool operator==(const TLink&, const TLink&) = default;
  };

  // The smallest window dump: two empty texts, the fixed fields and no link.
  static constexpr size_t kSmallestDump = 8 + 8 + 25;

  TFramedText() = default;
  TFramedText(TFramedText&&) noexcept = default;
  TFramedText& operator=(TFramedText&&) noexcept = default;
  ~TFramedText() override = default;

  // The text (width x lines) and the one-line name of the same width, and the members.
  // False, with nothing allocated, for sizes the text refuses.
  bool Setup(int width, int lines, int layoutRow, int framePosition, int alignment, int textLayer,
             bool alreadyRead, int reserved);
  // Releases the name line, drops the links and resets the members.
  void Clear();
  void AddLink(int32_t start, int32_t length, int32_t target);
  // The link under character (column, line) of the laid-out text, or -1.
  int LinkIndexAt(int column, int line) const;
  int32_t LinkTargetAt(int column, int line) const;
  // The link that holds character `index` of the laid-out text (counted over the lines),
  // or -1; and where line `line` starts in that count.
  int LinkIndexOfCharacter(int64_t index) const;
  int64_t LineStartIndex(int line) const;
  // Rasterises in the window's text layer the name, the opening bracket and every text
  // line; the name stays revealed and the text hidden.
  void PrerenderGlyphs(TOstrel& renderer);

  TFormattedText NameLine;
  int32_t LayoutRow = -1;
  int32_t FramePosition = 0;  // index into the row's frame positions
  int32_t Alignment = 0;      // bit 0 centres each line, bit 1 the block of lines
  int32_t TextLayer = 0;
  uint8_t AlreadyRead = 0;
  int32_t Reserved = 0;
  std::vector<TLink> Links;

  // The text's dump, the name's dump, row, frame position, alignment, layer, the read
  // byte, u32 link count, the links, and the reserved word.
  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // Reads the whole dump before anything changes (a refused one changes nothing), lays
  // both texts out again, prepares the glyphs and reveals the whole text.
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

 private:
  // The dump read into a fresh window; 0 when refused.
  static size_t Parse(TFramedText& out, TSettings* settings, std::span<const uint8_t> in);
};

// The message windows shown now; a new window goes in front (index 0), drawing walks from
// the last index to the first so the newest lies on top. Dumped as an i32 window count,
// then each window's dump from index 0 on; a restore builds the windows aside and replaces
// the list only when every one read.
class TAllText : public TSavableList<TFramedText, TFramedText::kSmallestDump> {};

// The program's windows: saved as record "sTEX".
extern TAllText gAllText;
inline constexpr char kAllTextTag[] = "sTEX";
