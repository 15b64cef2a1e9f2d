// The text-table parser of duzaz::Tuv<TString>.
#include <cstddef>

#include "foundation/library/array.h"

namespace duzaz::detail {
namespace {

// The pieces of a line between separators, without an empty piece after a separator that
// ends the line. The line is split as UTF-16 when it converts; a line that does not is
// split by its bytes, which is safe only for a separator that cannot be a Shift-JIS trail
// byte (below 0x40); otherwise it stays one piece.
Tu<TString> SplitLine(std::string_view line, char separator) {
  const TString whole(line);
  std::vector<TString> pieces;
  if (whole.WideLength() > 0) {
    const std::u16string_view units = whole.WideView();
    const char16_t mark = static_cast<unsigned char>(separator);
    size_t start = 0;
    for (size_t at; (at = units.find(mark, start)) != std::u16string_view::npos; start = at + 1) {
      pieces.push_back(TString(units.substr(start, at - start)));
    }
    if (start < units.size()) {
      pieces.push_back(TString(units.substr(start)));
    }
  } else if (static_cast<unsigned char>(separator) < 0x40) {
    size_t start = 0;
    for (size_t at; (at = line.find(separator, start)) != std::string_view::npos; start = at + 1) {
      pieces.push_back(TString(line.substr(start, at - start)));
    }
    if (start < line.size()) {
      pieces.push_back(TString(line.substr(start)));
    }
  } else {
    pieces.push_back(whole);
  }
  Tu<TString> fields(static_cast<int>(pieces.size()));
  for (size_t i = 0; i < pieces.size(); ++i) {
    fields[static_cast<int>(i)] = pieces[i].Trim();
  }
  return fields;
}

}  // namespace

std::vector<Tu<TString>> ParseTextTable(std::string_view text, char separator) {
  // Lines are cut at "\n" bytes, which never occur inside a Shift-JIS character, so one
  // damaged line cannot take the others with it.
  std::vector<Tu<TString>> rows;
  size_t empty_lines = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) {
      ++empty_lines;
    } else if (line.front() != '#') {
      rows.push_back(SplitLine(line, separator));
    }
  }
  rows.resize(rows.size() + empty_lines);
  return rows;
}

}  // namespace duzaz::detail
