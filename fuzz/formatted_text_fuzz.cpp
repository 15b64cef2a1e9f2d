// Formatted text on arbitrary cells: byte 0 and 1 choose the width and the line count, the
// rest are cells. Every line fits its buffer, the reveal of everything reports the whole
// text shown, and the dump restores to the same lines.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/settings.h"
#include "game/formatted_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSettings settings(false);
  if (size < 2) return 0;
  const int width = data[0] % 40 + 1;
  const int lines = data[1] % 8 + 1;
  std::vector<uint16_t> cells((size - 2) / 2);
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i] = static_cast<uint16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
  }
  TFormattedText text(width, lines);
  text.SetCells(cells);
  text.Layout(settings);
  Check(text.LineCount() <= lines && text.LongestLine() <= width + 1);
  int characters = 0;
  for (int i = 0; i < text.LineCount(); ++i) {
    Check(text.LineLength(i) <= width + 1);
    characters += text.LineLength(i);
  }
  Check(text.Reveal(characters + 1));
  std::vector<uint8_t> dump(text.DumpSize());
  Check(text.Dump(dump) == dump.size());
  TFormattedText back;
  Check(back.Restore(nullptr, nullptr, &settings, dump) == dump.size());
  Check(back.LineCount() == text.LineCount());
  // The same bytes as a dump of their own.
  TFormattedText restored;
  restored.Restore(nullptr, nullptr, &settings, std::span<const uint8_t>(data, size));
  return 0;
}
