// Message-window texts: set-up, links, glyph preparation and the dumps of one window and of
// the list of windows.
#include "game/framed_text.h"

#include <limits>

#include "foundation/bounded_reader.h"
#include "graphics/compositor.h"

// Keeps a message window's text, name line and links together, from set-up to save and restore.
// Link lookups turn a line and column into one running character index over the laid-out lines,
// which the link spans are counted in. Dump and Parse walk the same fields in the same order, so a
// change to one needs the same change in the other and in kWindowFields. Restore parses into a
// separate window first and replaces this one only on success.
TAllText gAllText;

namespace {

constexpr int kRevealAll = std::numeric_limits<int>::max();
// Fixed bytes of a window's dump besides its two texts and its links.
constexpr size_t kWindowFields = 25;
constexpr size_t kLinkBytes = 12;
// Each empty text dumps two i32 sizes, 8 bytes. The 25 are five i32 words (20), the read byte (1)
// and the u32 link count (4), so the smallest dump is 41 bytes.
static_assert(TFramedText::kSmallestDump == 8 + 8 + kWindowFields);

}  // namespace

bool TFramedText::Setup(int width, int lines, int layoutRow, int framePosition, int alignment,
                        int textLayer, bool alreadyRead, int reserved) {
  Clear();
  // Either allocation can fail after the other succeeded, so the failure path releases both.
  if (!Allocate(width, lines) || !NameLine.Allocate(width, 1)) {
    Release();
    NameLine.Release();
    return false;
  }
  LayoutRow = layoutRow;
  FramePosition = framePosition;
  Alignment = alignment;
  TextLayer = textLayer;
  AlreadyRead = alreadyRead ? 1 : 0;
  Reserved = reserved;
  return true;
}

void TFramedText::Clear() {
  NameLine.Release();
  Links.clear();
  LayoutRow = -1;
  FramePosition = Alignment = TextLayer = Reserved = 0;
  AlreadyRead = 0;
}

void TFramedText::AddLink(int32_t start, int32_t length, int32_t target) {
  Links.push_back({start, length, target});
}

int TFramedText::LinkIndexAt(int column, int line) const {
  if (column < 0 || line < 0 || line >= LineCount() || column >= LineLength(line)) return -1;
  return LinkIndexOfCharacter(LineStartIndex(line) + column);
}

int64_t TFramedText::LineStartIndex(int line) const {
  int64_t index = 0;
  for (int i = 0; i < line; ++i) index += LineLength(i);
  return index;
}

int TFramedText::LinkIndexOfCharacter(int64_t index) const {
  for (size_t k = 0; k < Links.size(); ++k) {
    const TLink& link = Links[k];
    // The span is half-open: Start 10 and Length 4 hold characters 10 to 13. The sum is made in 64
    // bits so that a large Start and Length cannot overflow. Where spans overlap, the link added
    // first wins.
    if (link.Start <= index && index < int64_t{link.Start} + link.Length) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

int32_t TFramedText::LinkTargetAt(int column, int line) const {
  const int k = LinkIndexAt(column, line);
  return k < 0 ? -1 : Links[static_cast<size_t>(k)].Target;
}

void TFramedText::PrerenderGlyphs(TOstrel& renderer) {
  // LineText gives only revealed characters, so both texts must be fully revealed before their
  // glyphs are prepared.
  NameLine.Reveal(kRevealAll);
  renderer.PrepareText(TextLayer, NameLine.LineText(0));
  renderer.PrepareText(TextLayer, "\x81\x75");  // the opening bracket
  Reveal(kRevealAll);
  for (int i = 0; i < LineCount(); ++i) renderer.PrepareText(TextLayer, LineText(i));
  Reveal(0);
}

size_t TFramedText::DumpSize() const {
  return TFormattedText::DumpSize() + NameLine.DumpSize() + kLinkBytes * Links.size() +
         kWindowFields;
}

size_t TFramedText::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize()) return 0;
  BoundedWriter w(out);
  const size_t text = TFormattedText::Dump(w.Reserve(TFormattedText::DumpSize()));
  const size_t name = NameLine.Dump(w.Reserve(NameLine.DumpSize()));
  w.I32(LayoutRow);
  w.I32(FramePosition);
  w.I32(Alignment);
  w.I32(TextLayer);
  w.U8(AlreadyRead);
  w.U32(static_cast<uint32_t>(Links.size()));
  for (const TLink& link : Links) {
    w.I32(link.Start);
    w.I32(link.Length);
    w.I32(link.Target);
  }
  w.I32(Reserved);
  return w.Ok() && text > 0 && name > 0 ? w.Position() : 0;
}

size_t TFramedText::Parse(TFramedText& out, TSettings* settings, std::span<const uint8_t> in) {
  BoundedReader r(in);
  const size_t text = out.TFormattedText::Restore(nullptr, nullptr, settings, r.Rest());
  if (text == 0 || !r.Skip(text)) return 0;
  const size_t name = out.NameLine.Restore(nullptr, nullptr, settings, r.Rest());
  if (name == 0 || !r.Skip(name)) return 0;
  out.LayoutRow = r.I32();
  out.FramePosition = r.I32();
  out.Alignment = r.I32();
  out.TextLayer = r.I32();
  out.AlreadyRead = r.U8();
  const uint32_t links = r.U32();
  // The count is checked against the bytes left before the resize, so a damaged count cannot ask
  // for a huge allocation: 30 bytes left allow at most 30 / 12 = 2 links.
  if (!r.Ok() || links > r.Remaining() / kLinkBytes) return 0;
  out.Links.resize(links);
  for (TLink& link : out.Links) {
    link.Start = r.I32();
    link.Length = r.I32();
    link.Target = r.I32();
  }
  out.Reserved = r.I32();
  return r.Ok() ? r.Position() : 0;
}

size_t TFramedText::Restore(TOstrel* compositor, TSoundManager*, TSettings* settings,
                            std::span<const uint8_t> in) {
  TFramedText restored;
  const size_t consumed = Parse(restored, settings, in);
  if (consumed == 0) return 0;
  *this = std::move(restored);
  if (compositor) {
    PrerenderGlyphs(*compositor);
  } else {
    // Without a renderer nothing else reveals the name, which PrerenderGlyphs does on the other
    // path.
    NameLine.Reveal(kRevealAll);
  }
  // Must follow PrerenderGlyphs, which ends by hiding the text.
  Reveal(kRevealAll);
  return consumed;
}
